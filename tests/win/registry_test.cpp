// The registry's Windows calls over the machine's key tree.
#include "support/TestMachine.h"
#include "win/machine/registry_store.h"
#include "win/registry.h"

#include <gtest/gtest.h>

namespace {

using win::LONG;

// Which open a Step makes and which call, if any, follows it.
enum class Op { Open, OpenToWrite, Create, Set, Query, Delete };

// One call; Set, Query and Delete first open `subKey` (to write, or to read for Query).
struct Step {
    Op op;
    win::HKEY root;
    std::string subKey;
    // The result of the whole step: the open's error if it failed, otherwise the following call's
    // result.
    LONG expected;
    // Value name used by Set, Query and Delete.
    std::string value = "v";
};

// Opens, or creates, with the rights the op needs. Open, OpenToWrite and Create stop there; Set,
// Query and Delete then act on `value`.
LONG RunStep(const Step& s) {
    win::HKEY key = nullptr;
    LONG rc = 0;
    switch (s.op) {
    case Op::Open:
    case Op::Query:
        rc = win::RegOpenKeyExA(s.root, s.subKey, 0, win::KEY_READ, &key);
        break;
    case Op::OpenToWrite:
    case Op::Set:
    case Op::Delete:
        rc = win::RegOpenKeyExA(s.root, s.subKey, 0, win::KEY_WRITE, &key);
        break;
    case Op::Create:
        rc = win::RegCreateKeyExA(s.root, s.subKey, win::KEY_WRITE, &key);
        break;
    }
    // Nothing was opened, so the error returns without RegCloseKey.
    if (rc != win::ERROR_SUCCESS)
        return rc;
    if (s.op == Op::Set) {
        // 5 bytes: "data" and its terminator, stored as REG_SZ.
        rc = win::RegSetValueExA(key, s.value, win::REG_SZ,
                                 reinterpret_cast<const win::BYTE*>("data"), 5);
    } else if (s.op == Op::Query) {
        // 16 zeroed bytes, with `size` giving the room in; the content is checked only on success.
        char data[16] = {};
        win::DWORD size = sizeof data;
        rc =
            win::RegQueryValueExA(key, s.value, nullptr, reinterpret_cast<win::BYTE*>(data), &size);
        if (rc == win::ERROR_SUCCESS) {
            EXPECT_STREQ(data, "data");
        }
    } else if (s.op == Op::Delete) {
        rc = win::RegDeleteValueA(key, s.value);
    }
    win::RegCloseKey(key);
    return rc;
}

// Each case gets a fresh machine with its own administrator flag, so steps share state within a
// case but not across cases.
TEST(RegistryTree, KeysFormATreeWithWindowsResults) {
    const auto HKLM = win::HKEY_LOCAL_MACHINE;
    const auto HKCU = win::HKEY_CURRENT_USER;
    const LONG ok = win::ERROR_SUCCESS, missing = win::ERROR_FILE_NOT_FOUND;
    // The machine holds "SOFTWARE\Microsoft\Internet Explorer" and "...\CurrentVersion\RunOnce".
    struct Case {
        const char* name;
        bool administrator;
        std::vector<Step> steps;
    };
    // Value names match without case: "V" finds the "v" set earlier. A key that exists only as the
    // parent of stored keys can still hold values. A leading or doubled backslash is an empty
    // name, so "\SOFTWARE" is missing. Deleting a value that is absent gives ERROR_FILE_NOT_FOUND.
    const std::vector<Case> cases = {
        {"a key with keys below it exists",
         true,
         {{Op::Open, HKLM, "SOFTWARE", ok},
          {Op::Open, HKLM, "SOFTWARE\\Microsoft", ok},
          {Op::Open, HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", ok}}},
        {"names compare without case, one trailing backslash is ignored",
         true,
         {{Op::Open, HKLM, "software\\MICROSOFT\\internet explorer", ok},
          {Op::Open, HKLM, "SOFTWARE\\Microsoft\\", ok},
          {Op::Query, HKLM, "Software\\Microsoft\\Internet Explorer", missing, "V"}}},
        {"a name that only begins like a key is another key",
         true,
         {{Op::Open, HKLM, "SOFTWARE\\Micro", missing},
          {Op::Open, HKLM, "SOFTWARE\\Microsoft\\Internet", missing},
          {Op::Open, HKLM, "SOFTWARE\\Nobody", missing}}},
        {"an empty name inside the path is no key",
         true,
         {{Op::Open, HKLM, "\\SOFTWARE", missing},
          {Op::Open, HKLM, "SOFTWARE\\\\Microsoft", missing},
          {Op::Create, HKLM, "SOFTWARE\\\\New", win::ERROR_INVALID_PARAMETER}}},
        {"an empty sub-key opens the root, even of an empty hive",
         true,
         {{Op::Open, HKLM, "", ok}, {Op::Open, HKCU, "", ok}, {Op::Query, HKLM, "", missing}}},
        {"creating a key creates its parents",
         true,
         {{Op::Open, HKLM, "SOFTWARE\\Qelvari", missing},
          {Op::Create, HKLM, "SOFTWARE\\Qelvari\\Updater\\Deep", ok},
          {Op::Open, HKLM, "SOFTWARE\\Qelvari", ok},
          {Op::Open, HKLM, "software\\qelvari\\updater", ok},
          {Op::Create, HKLM, "SOFTWARE\\Qelvari", ok},
          {Op::Create, HKCU, "Software\\Mine\\", ok},
          {Op::Open, HKCU, "Software\\Mine", ok}}},
        {"values of a parent that was never stored",
         true,
         {{Op::Set, HKLM, "SOFTWARE\\Microsoft", ok},
          {Op::Query, HKLM, "software\\microsoft", ok, "V"},
          {Op::Open, HKLM, "SOFTWARE\\Microsoft\\Internet Explorer", ok}}},
        {"deleting a value, then deleting it again",
         true,
         {{Op::Delete, HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", missing},
          {Op::Set, HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", ok},
          {Op::Delete, HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", ok, "V"},
          {Op::Delete, HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", missing},
          {Op::Delete, HKLM, "SOFTWARE\\Microsoft", missing}}},
        {"a user writes only under HKEY_CURRENT_USER",
         false,
         {{Op::Open, HKLM, "SOFTWARE\\Microsoft", ok},
          {Op::OpenToWrite, HKLM, "SOFTWARE\\Microsoft", win::ERROR_ACCESS_DENIED},
          {Op::Create, HKLM, "SOFTWARE\\Qelvari", win::ERROR_ACCESS_DENIED},
          {Op::Open, HKLM, "SOFTWARE\\Qelvari", missing},
          {Op::Create, HKCU, "Software\\Qelvari", ok},
          {Op::Set, HKCU, "Software\\Qelvari", ok},
          {Op::Query, HKCU, "Software\\Qelvari", ok}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = qzutest::BaseProfile();
        // A non-administrator opens HKEY_LOCAL_MACHINE for reading only, and writes only under
        // HKEY_CURRENT_USER.
        profile["user"]["administrator"] = c.administrator;
        qzutest::TestMachine machine(profile);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // Steps are numbered from 1 in the trace.
            SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + c.steps[i].subKey);
            EXPECT_EQ(RunStep(c.steps[i]), c.steps[i].expected);
        }
    }
}

// Typed as "software\MICROSOFT\Qelvari", the key is stored with the existing spelling
// "SOFTWARE\Microsoft" above it, while the new part keeps "Qelvari" as typed.
TEST(RegistryTree, ANewKeyTakesTheSpellingOfTheKeysAboveIt) {
    qzutest::TestMachine machine;
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, "software\\MICROSOFT\\Qelvari",
                                   win::KEY_WRITE, &key),
              win::ERROR_SUCCESS);
    win::RegCloseKey(key);
    // Full stored key names with their hive, read from the machine's folder. count checks for the
    // exact spelling.
    auto keys = win::machine::registry::All(machine.folder);
    EXPECT_TRUE(keys.count("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Qelvari"));
}

} // namespace
