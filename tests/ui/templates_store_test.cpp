// The template store reads the HTML resources of a module: a small module of fixture templates.
#include "builders_fixture.h"
#include "ui/Templates.h"
#include "util/DebugTrace.h"
#include "win/modules.h"
#include "win/paths.h"

namespace {

// Loads the fixture template module before each test and frees it afterwards. `module` stays
// nullptr until SetUp loads it.
class TemplateStore : public buildertest::BuilderTest {
  protected:
    void SetUp() override {
        BuilderTest::SetUp();
        // A fatal failure here stops the test before its body runs with no module.
        module = win::LoadLibraryA(win::FromHostPath(QZU_TEST_TEMPLATES_MODULE));
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override {
        // The module is freed first, before the base fixture's teardown, which reverses the order
        // of SetUp.
        win::FreeLibrary(module);
        BuilderTest::TearDown();
    }
    win::HMODULE module = nullptr;
};

const std::string kHeader = qzutest::ReadHostFile(QZU_TEST_DATA "/templates/header.html");
const std::string kMain = qzutest::ReadHostFile(QZU_TEST_DATA "/templates/main.html");
const std::string kLarge = qzutest::ReadHostFile(QZU_TEST_DATA "/templates/message-large.html");

// Both fields are set to "stale" before each pass. The menu has no resource in the module, so its
// field must come back empty. The main page and the snapshot receive the main template only in
// debug mode.
TEST_F(TemplateStore, TakesEachResourceWholeAndThePageCopyOnlyInDebugMode) {
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug mode" : "normal");
        g_UpdaterInfo.m_strHtmlMenu = "stale";
        g_UpdaterInfo.m_strHtmlMain = "stale";
        DebugSnapshot fresh;
        SetDebugMode(debug);
        LoadTemplates(fresh, module);
        // Debug mode is turned off at once, so the checks and the next pass start in normal mode.
        SetDebugMode(false);

        ASSERT_FALSE(kHeader.empty());
        EXPECT_EQ(g_UpdaterInfo.m_strHtmlHeader, kHeader); // no newline at its end, UTF-8 inside
        EXPECT_EQ(g_UpdaterInfo.m_strHtmlMessageLarge, kLarge);
        EXPECT_EQ(g_UpdaterInfo.m_strHtmlMenu, "") << "a missing template reads as empty";
        EXPECT_EQ(g_UpdaterInfo.m_strHtmlMain, debug ? kMain : "");
        EXPECT_EQ(fresh.Text(), debug ? kMain : "");
    }
}

} // namespace
