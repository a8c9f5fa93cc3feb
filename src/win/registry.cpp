/*
 * Registry keys are heap RegKey records holding the key's full path, while the four roots are
 * static records that are never freed. Open joins the root and sub-key into that path, checks
 * write rights against the machine's profile and asks the machine's registry store whether the key
 * exists, creating it when asked. The value calls pass the handle's path straight to the store, so
 * a handle caches no data and stays valid as values change. Writes need a handle opened with write
 * access, and RegCloseKey frees only non-root handles.
 */
#include "win/registry.h"

#include "win/machine/machine.h"
#include "win/machine/registry_store.h"

#include <cstring>

namespace win {

// The path begins with a root's name. `predefined` marks the static roots that RegCloseKey must
// not delete. `writable` records whether the open asked for write access.
struct RegKey {
    std::string path;
    bool predefined = false;
    bool writable = false;
};

namespace {
// Marked predefined, so RegCloseKey leaves these objects alone.
RegKey g_classesRoot{"HKEY_CLASSES_ROOT", true, true};
RegKey g_currentUser{"HKEY_CURRENT_USER", true, true};
RegKey g_localMachine{"HKEY_LOCAL_MACHINE", true, true};
RegKey g_users{"HKEY_USERS", true, true};

// Set-value (0x0002) or create-sub-key (0x0004) counts as a write: KEY_WRITE (0x20006) and
// KEY_ALL_ACCESS (0xF003F) have both bits, KEY_READ (0x20019) has neither.
bool WantsWrite(DWORD access) {
    return (access & (KEY_SET_VALUE | 0x0004 /*create sub key*/)) != 0;
}

// A prefix test at position 0: "HKEY_CURRENT_USER\Software" passes for anyone,
// "HKEY_LOCAL_MACHINE\Software" only for an administrator.
bool MayWrite(const std::string& path) {
    // Only administrators write outside their own hive.
    return path.rfind("HKEY_CURRENT_USER", 0) == 0 || machine::Current()->profile.administrator;
}

LONG Open(HKEY root, const std::string& subKey, DWORD access, bool create, HKEY* result) {
    if (!root || !result)
        return ERROR_INVALID_HANDLE;
    // Only one trailing backslash is dropped: "Software\" opens "Software", but "Software\\" keeps
    // one and fails the check below.
    std::string sub = subKey;
    if (!sub.empty() && sub.back() == '\\')
        sub.pop_back();
    // A key name is never empty: no such key can exist, and none can be made.
    if (!sub.empty() &&
        (sub.front() == '\\' || sub.back() == '\\' || sub.find("\\\\") != std::string::npos))
        return create ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND;
    // HKEY_CURRENT_USER with "Software\Qzu" gives "HKEY_CURRENT_USER\Software\Qzu". An empty
    // sub-key reopens the root's own path as a new, closable handle.
    std::string path = sub.empty() ? root->path : root->path + "\\" + sub;
    // This is checked before existence, so a write request outside the user's hive is denied even
    // for a key that is missing.
    if (WantsWrite(access) && !MayWrite(path))
        return ERROR_ACCESS_DENIED;
    if (!machine::registry::KeyExists(path)) {
        if (!create)
            return ERROR_FILE_NOT_FOUND;
        // Checked again because a create with read-only access skipped the check above, and making
        // a key is a write.
        if (!MayWrite(path))
            return ERROR_ACCESS_DENIED;
        if (!machine::registry::CreateKey(path))
            return ERROR_WRITE_FAULT;
    }
    *result = new RegKey{path, false, WantsWrite(access)};
    return ERROR_SUCCESS;
}

} // namespace

HKEY const HKEY_CLASSES_ROOT = &g_classesRoot;
HKEY const HKEY_CURRENT_USER = &g_currentUser;
HKEY const HKEY_LOCAL_MACHINE = &g_localMachine;
HKEY const HKEY_USERS = &g_users;

LONG RegOpenKeyExA(HKEY root, const std::string& subKey, DWORD, DWORD access, HKEY* result) {
    return Open(root, subKey, access, false, result);
}

LONG RegCreateKeyExA(HKEY root, const std::string& subKey, DWORD access, HKEY* result) {
    return Open(root, subKey, access, true, result);
}

LONG RegQueryValueExA(HKEY key, const std::string& name, DWORD* type, BYTE* data, DWORD* size) {
    if (!key)
        return ERROR_INVALID_HANDLE;
    auto value = machine::registry::GetValue(key->path, name);
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    // The type is reported even when the buffer turns out too small.
    if (type)
        *type = value->type;
    DWORD needed = static_cast<DWORD>(value->data.size());
    if (!data) {
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    if (!size)
        return ERROR_INVALID_PARAMETER;
    // For a 10-byte value and a 4-byte buffer, `*size` becomes 10, ERROR_MORE_DATA is returned and
    // nothing is copied.
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value->data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const std::string& name, DWORD type, const BYTE* data, DWORD size) {
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!key->writable)
        return ERROR_ACCESS_DENIED;
    // A null `data` stores an empty value, whatever `size` says.
    machine::RegValue v{type, std::string(reinterpret_cast<const char*>(data), data ? size : 0)};
    return machine::registry::SetValue(key->path, name, v) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegDeleteValueA(HKEY key, const std::string& name) {
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!key->writable)
        return ERROR_ACCESS_DENIED;
    // Unchanged means the key had no such value; Failed falls through to ERROR_WRITE_FAULT.
    switch (machine::registry::DeleteValue(key->path, name)) {
    case machine::StateChange::Saved:
        return ERROR_SUCCESS;
    case machine::StateChange::Unchanged:
        return ERROR_FILE_NOT_FOUND;
    case machine::StateChange::Failed:
        break;
    }
    return ERROR_WRITE_FAULT;
}

LONG RegCloseKey(HKEY key) {
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!key->predefined)
        delete key;
    return ERROR_SUCCESS;
}

} // namespace win
