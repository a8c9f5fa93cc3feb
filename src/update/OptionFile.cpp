#include "update/OptionFile.h"

#include "core/UpdaterInfo.h"
#include "update/FirmwareUpdate.h"
#include "update/ProfileFields.h"
#include "util/DebugTrace.h"
#include "util/Files.h"

int IsOptionSetText(std::string_view text, const std::string& tag, const std::string& model,
                    const std::string& revision) {
    bool inSection = false;
    ProfileLine line;
    while (TakeProfileLine(text, line)) {
        if (line.text.size() < 2 || line.text.starts_with(';'))
            continue;
        // The head of an over-long tag line still holds the whole tag; judging it keeps the rows
        // below it out of the section before.
        if (line.text.starts_with('[')) {
            inSection = line.text.starts_with(tag);
            continue;
        }
        if (!inSection || !line.whole)
            continue;
        std::vector<std::string> fields = SplitProfileFields(line.text);
        for (const std::string& field : fields)
            DebugTrace("Resulting token: %s\n", field.c_str());
        const std::string& rowModel = ProfileField(fields, 1);
        if (!rowModel.empty() && rowModel == model && ProfileField(fields, 2) == revision)
            return 1;
    }
    return 0;
}

int FirmwareUpdate::IsOptionSet(const std::string& tag, const std::string& model,
                                const std::string& revision) {
    std::string path = g_UpdaterInfo.ReleaseFolder() + "QelUpdater.cfg";
    DebugTrace("CFG path = %s\r\n", path.c_str());
    // A missing file reads as no text: no option applies.
    return IsOptionSetText(ReadFileToString(path), tag, model, revision);
}
