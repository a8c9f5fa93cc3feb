#pragma once
// A simulated machine in a temporary folder, made current for the test's lifetime.
#include "support/ProgramRun.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qzutest {

/// A small Windows 7 x64 workstation profile: administrator, IE 11, C: on a GPT disk 0 with an
/// EFI partition, TEMP on C:. Tests change what they need before building the machine.
nlohmann::json BaseProfile();

class TestMachine {
  public:
    explicit TestMachine(const nlohmann::json& profile = BaseProfile());
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    std::string folder;
    /// Host path of a Windows path on this machine.
    std::string Host(const std::string& winPath) const;
    /// Records of the machine's event log.
    std::vector<nlohmann::json> Events() const;
    /// Its records of one kind.
    std::vector<nlohmann::json> Events(const std::string& kind) const;
    /// Texts of the message boxes recorded so far.
    std::vector<std::string> MessageBoxTexts() const;

  private:
    std::string m_oldVariable;
    bool m_hadVariable = false;
};

/// A fresh empty temporary folder, removed by the destructor.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    std::string path;
};

/// Writes `content` to a host file (folders created).
void WriteHostFile(const std::string& path, const std::string& content);
/// Reads a host file whole; empty when missing.
std::string ReadHostFile(const std::string& path);
bool HostExists(const std::string& path);

} // namespace qzutest
