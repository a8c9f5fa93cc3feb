/*
 * Sets up simulated Windows machines and host-file helpers for tests. TestMachine makes a
 * temporary folder and has win::machine::Create build the machine there from the profile. It then
 * points the machine variable at that folder and opens it. Its destructor restores the variable's
 * earlier value, or unsets it, and deletes the folder. Event records are read back from the folder
 * and filtered by their "kind" field. TempFolder is a bare temporary folder, removed the same way.
 */
#include "support/TestMachine.h"

#include "win/machine/host_file.h"
#include "win/machine/machine.h"
#include "win/paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace qzutest {

// Each call parses the literal again, so every test gets its own copy to edit.
nlohmann::json BaseProfile() {
    return nlohmann::json::parse(R"json({
      "name": "test",
      "windows": { "major": 6, "minor": 1, "build": 7601, "product_type": 1,
                   "architecture": "x64", "wow64": true, "windows_directory": "C:\\Windows" },
      "user": { "name": "tester", "administrator": true },
      "environment": { "TEMP": "C:\\Temp", "SystemDrive": "C:" },
      "registry": {
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer": { "svcVersion": "11.0.9600.1", "Version": "9.11.9600.1" },
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce": {}
      },
      "disks": [
        { "number": 0, "style": "gpt", "sectors": 500118192, "partitions": [
          { "kind": "efi", "filesystem": "FAT32", "sectors": 204800, "folder": "volumes/esp" },
          { "kind": "basic", "filesystem": "NTFS", "sectors": 499000000, "letter": "C", "folder": "volumes/C" }
        ]}
      ]
    })json");
}

TempFolder::TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer.
    std::string tmpl = (fs::temp_directory_path() / "qzu-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    path = made;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // Owner permissions are added back to every directory so that remove_all can enter and delete
    // folders a test locked. Errors go to ec, so the destructor never throws, and symlinks are
    // skipped so targets outside the folder keep their permissions.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& entry :
         fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

TestMachine::TestMachine(const nlohmann::json& profile) {
    std::string tmpl = (fs::temp_directory_path() / "qzu-machine-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    folder = made;
    // The earlier value is kept so the destructor can put it back rather than leaving this
    // machine's folder set.
    if (const char* old = std::getenv(win::machine::kMachineVariable)) {
        m_hadVariable = true;
        m_oldVariable = old;
    }
    std::string err = win::machine::Create(folder, profile.dump(2));
    if (!err.empty())
        throw std::runtime_error("test machine: " + err);
    ::setenv(win::machine::kMachineVariable, folder.c_str(), 1);
    // Open runs only after the variable names the newly created folder.
    err = win::machine::Open();
    if (!err.empty())
        throw std::runtime_error("test machine: " + err);
}

TestMachine::~TestMachine() {
    if (m_hadVariable)
        ::setenv(win::machine::kMachineVariable, m_oldVariable.c_str(), 1);
    else
        ::unsetenv(win::machine::kMachineVariable);
    std::error_code ec;
    for (auto& entry : fs::recursive_directory_iterator(
             folder, fs::directory_options::skip_permission_denied, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(folder, ec);
}

// Delegates to win::ToHostPath, which is given no folder, so the mapping follows whatever machine
// is current.
std::string TestMachine::Host(const std::string& winPath) const {
    return win::ToHostPath(winPath);
}

std::vector<nlohmann::json> TestMachine::Events() const {
    return win::machine::ReadEvents(folder);
}

std::vector<nlohmann::json> TestMachine::Events(const std::string& kind) const {
    std::vector<nlohmann::json> events = Events();
    // A record without "kind" counts as kind "", so it is dropped unless "" is asked for.
    std::erase_if(events, [&](const nlohmann::json& e) { return e.value("kind", "") != kind; });
    return events;
}

std::vector<std::string> TestMachine::MessageBoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& e : Events("messagebox"))
        texts.push_back(e.value("text", ""));
    return texts;
}

void WriteHostFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode writes the bytes unchanged; a failed open is not reported.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string ReadHostFile(const std::string& path) {
    // A missing file and an empty one both read as "".
    return win::machine::ReadHostFile(path).value_or("");
}

bool HostExists(const std::string& path) {
    return fs::exists(path);
}

} // namespace qzutest
