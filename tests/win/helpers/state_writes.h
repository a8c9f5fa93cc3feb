#pragma once
// Changes of machine state that the machine-state tests make from several processes and threads
// at once, each writer with its own tag.
#include "win/machine/drive_firmware.h"
#include "win/machine/registry_store.h"

#include <string>

namespace qzutest {

inline const char* const kWrittenKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Qelvari\\Written";

/// Value `<tag><i>` = "text <tag><i>" and drive `<tag><i>` running "R<i>", for i below `count`,
/// each as its own read-change-save. False at the first change that is not saved.
inline bool WriteValuesAndDrives(const std::string& tag, int count) {
    for (int i = 0; i < count; ++i) {
        std::string name = tag + std::to_string(i);
        if (!win::machine::registry::SetValue(kWrittenKey, name, {1, "text " + name + '\0'}))
            return false;
        bool saved = win::machine::ChangeDriveFirmware([&](win::machine::DriveFirmwareState& s) {
            s[name].revision = "R" + std::to_string(i);
        });
        if (!saved)
            return false;
    }
    return true;
}

} // namespace qzutest
