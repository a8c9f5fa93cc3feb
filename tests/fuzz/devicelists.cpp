// Fuzzes the device-list readers: the input is read as an index and as a property file.
#include "update/DeviceLists.h"
#include "update/FirmwareUpdate.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const char* const kModels[] = {"Qelvari QX100 128GB", "qelvari qx100 128gb", ""};
    for (const char* model : kModels) {
        // A text without the root lists nothing; every URL listed is a non-empty text.
        std::vector<std::string> urls{"kept"};
        bool hasRoot = ReadDevicesListaText(input, model, urls);
        if (urls.empty() || urls.front() != "kept" || (!hasRoot && urls.size() != 1))
            std::abort();
        for (size_t i = 1; i < urls.size(); ++i)
            if (urls[i].empty())
                std::abort();

        // A file that applies leaves a usable mode, names and paired dependency lists; one that
        // does not leaves the version on offer as it was.
        FirmwareUpdate update;
        update.m_strNewFwVersion = "R0200000";
        int applies = ReadDeviceListaText(input, model, "fuzz.xml", update);
        if (applies != 0 && applies != 1)
            std::abort();
        if (applies &&
            (update.fwMode.empty() || update.m_strBzImage.empty() || update.m_strIsoFile.empty() ||
             update.m_strNewFwVersion.empty() ||
             update.m_arrDependencyModels.size() != update.m_arrDependencyRevisions.size()))
            std::abort();
        if (!applies && update.m_strNewFwVersion != "R0200000")
            std::abort();
    }
    return 0;
}
