/*
 * Checks the program's embedded resources and module loading against the test machine. A binary
 * resource must equal the built engine library, and strings and the version record are read from
 * the running module. Language packs load as modules, and kernel32's exports follow the machine
 * profile.
 */
#include "support/TestMachine.h"
#include "win/modules.h"
#include "win/paths.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(Resources, EngineLibraryIsCarriedAsBin139) {
    win::HRSRC res = win::FindResourceA(nullptr, 139, win::RT_BIN);
    ASSERT_NE(res, nullptr);
    std::string built = qzutest::ReadHostFile(QZU_BINARY_DIR "/engine/engine.dll");
    // Sizes are compared first and asserted, so the memcmp below never reads past the end of
    // either buffer.
    ASSERT_EQ(win::SizeofResource(nullptr, res), built.size());
    EXPECT_EQ(
        std::memcmp(win::LockResource(win::LoadResource(nullptr, res)), built.data(), built.size()),
        0);
    // A neighbouring identifier is absent: the lookup gives null and sets the resource-not-found
    // error.
    EXPECT_EQ(win::FindResourceA(nullptr, 138, win::RT_BIN), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(Resources, StringTableAndVersionRecord) {
    qzutest::TestMachine machine;
    std::string text;
    EXPECT_GT(win::LoadStringA(nullptr, 1075, text), 0);
    EXPECT_EQ(text, "ZOD Urizavu");
    // An identifier with no string gives a length of 0.
    EXPECT_EQ(win::LoadStringA(nullptr, 65000, text), 0);
    std::string file;
    ASSERT_GT(win::GetModuleFileNameA(nullptr, file, win::MAX_PATH), 0u);
    // rfind with position 0 is a prefix test: the module's path must start on drive Z.
    EXPECT_EQ(file.rfind("Z:\\", 0), 0u);
    win::DWORD handle = 0;
    // The handle filled in by the size query is passed on to GetFileVersionInfoA, which fills a
    // block of that size.
    win::DWORD size = win::GetFileVersionInfoSizeA(file, &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(win::GetFileVersionInfoA(file, handle, size, block.data()));
    void* value = nullptr;
    unsigned length = 0;
    ASSERT_TRUE(win::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    EXPECT_EQ(static_cast<const win::WORD*>(value)[0], 0x0409);
    ASSERT_TRUE(win::VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\ProductVersion",
                                    &value, &length));
    EXPECT_STREQ(static_cast<const char*>(value), QZU_PRODUCT_VERSION);
    // The record carries no string block under this name, so the query fails.
    EXPECT_FALSE(win::VerQueryValueA(block.data(), "\\StringFileInfo\\04070000\\ProductVersion",
                                     &value, &length));
}

TEST(Modules, LoadsLanguagePacksAndRefusesNonModules) {
    qzutest::TestMachine machine;
    std::string folder = win::FromHostPath(QZU_PROGRAM_DIR);
    win::HMODULE english = win::LoadLibraryA(folder + "\\english.dll");
    ASSERT_NE(english, nullptr);
    std::string text;
    EXPECT_GT(win::LoadStringA(english, 1075, text), 0);
    EXPECT_TRUE(win::FreeLibrary(english));
    EXPECT_EQ(win::LoadLibraryA(folder + "\\absent.dll"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);
    // A file that exists but holds plain text is refused, just as a missing one is.
    qzutest::WriteHostFile(machine.Host("C:\\fake.dll"), "not a module");
    EXPECT_EQ(win::LoadLibraryA("C:\\fake.dll"), nullptr);
}

TEST(Modules, SystemExportsFollowTheMachine) {
    auto profile = qzutest::BaseProfile();
    // With the machine lacking native system info, kernel32 hides that export while another export
    // still resolves.
    profile["windows"]["has_native_system_info"] = false;
    qzutest::TestMachine machine(profile);
    win::HMODULE kernel32 = win::GetModuleHandleA("kernel32");
    EXPECT_EQ(win::GetProcAddress(kernel32, "GetNativeSystemInfo"), nullptr);
    EXPECT_NE(win::GetProcAddress(kernel32, "IsWow64Process"), nullptr);
}

} // namespace
