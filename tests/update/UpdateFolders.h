#pragma once
// A test machine with the work folder and the program folder the profile lookups read.
#include "core/UpdaterInfo.h"
#include "support/TestMachine.h"

#include <gtest/gtest.h>
#include <string>

class UpdateFolders : public ::testing::Test {
  protected:
    static constexpr const char* kTmp = "C:\\Temp\\QelvariZODUrizavu\\";
    static constexpr const char* kExe = "C:\\prog\\";

    void SetUp() override {
        m_launchType = g_UpdaterInfo.launch_type;
        m_tmp = g_UpdaterInfo.m_strTmpPath;
        m_exe = g_UpdaterInfo.m_strExeFolder;
        g_UpdaterInfo.launch_type = LAUNCH_NORMAL;
        g_UpdaterInfo.m_strTmpPath = kTmp;
        g_UpdaterInfo.m_strExeFolder = kExe;
    }
    void TearDown() override {
        g_UpdaterInfo.launch_type = m_launchType;
        g_UpdaterInfo.m_strTmpPath = m_tmp;
        g_UpdaterInfo.m_strExeFolder = m_exe;
    }

    /// Writes a file by its Windows path on the machine.
    void Write(const std::string& winPath, const std::string& content) {
        qzutest::WriteHostFile(machine.Host(winPath), content);
    }

    qzutest::TestMachine machine;

  private:
    int m_launchType = LAUNCH_NORMAL;
    std::string m_tmp;
    std::string m_exe;
};
