/*
 * Reads, writes and deletes registry values through the win registry wrappers. Each function opens
 * its key, does one operation and closes the key before it returns, so no handle outlives a call.
 * Failures come back as an empty string or a nonzero code, never as an error detail.
 */
#include "util/Registry.h"

#include "util/DebugTrace.h"

#include <vector>

namespace {
const char* const kModule = "DriverUtility";
const char* const kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
} // namespace

std::string RegGetStringValueFromKey(win::HKEY root, const std::string& subKey,
                                     const std::string& name) {
    const char* op = "RegGetStringValueFromKey";
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExA(root, subKey, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
        return "";
    win::DWORD size = 0;
    // With no buffer, this first query only reports the value's size in bytes. For "abc" stored
    // with its terminating zero, size becomes 4.
    if (win::RegQueryValueExA(key, name, nullptr, nullptr, &size) != win::ERROR_SUCCESS) {
        DebugTrace("%s--%s: Key does not exist in CURRENT_USER: %s\n", kModule, op, name.c_str());
        win::RegCloseKey(key);
        DebugTrace("%s--%s: Key %s = %s\n", kModule, op, name.c_str(), "");
        return "";
    }
    // One byte more than reported, so a value stored without its zero still ends.
    std::vector<char> buffer(size + 1, '\0');
    // The second query fills the buffer and may lower size. The buffer's extra byte stays zero
    // either way.
    if (win::RegQueryValueExA(key, name, nullptr, reinterpret_cast<win::BYTE*>(buffer.data()),
                              &size) != win::ERROR_SUCCESS) {
        win::RegCloseKey(key);
        return "";
    }
    // Copies up to the first zero byte, so a value with an embedded zero is cut short there.
    std::string value(buffer.data());
    win::RegCloseKey(key);
    DebugTrace("%s--%s: Key %s = %s\n", kModule, op, name.c_str(), value.c_str());
    return value;
}

int SetRunOnceCommand(const std::string& name, const std::string& commandLine) {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, kRunOnceKey, 0, win::KEY_WRITE, &key) !=
        win::ERROR_SUCCESS)
        return 110;
    // The size counts the terminating zero, as a REG_SZ value carries it. "C:\a.exe" has 8
    // characters and is written as 9 bytes.
    auto size = static_cast<win::DWORD>(commandLine.size() + 1);
    if (win::RegSetValueExA(key, name, win::REG_SZ,
                            reinterpret_cast<const win::BYTE*>(commandLine.c_str()),
                            size) != win::ERROR_SUCCESS) {
        win::RegCloseKey(key);
        return 1;
    }
    win::RegCloseKey(key);
    return 0;
}

int RegRemoveStringKey(win::HKEY root, const std::string& subKey, const std::string& name) {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExA(root, subKey, 0, win::KEY_WRITE, &key) != win::ERROR_SUCCESS)
        return 1;
    // The result is kept so the key can be closed before the outcome is mapped to 0 or 1.
    win::LONG rc = win::RegDeleteValueA(key, name);
    win::RegCloseKey(key);
    return rc == win::ERROR_SUCCESS ? 0 : 1;
}
