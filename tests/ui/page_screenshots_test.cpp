// Pictures of every page and message box in English and French, saved as
// <build>/screenshots/<language>-<scene>.png for a person to look at; each scene is also checked
// for what a user would notice at 800 x 600 (see pagetest::LayoutFaults).
#include "ProgramPage.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"

#include <gtest/gtest.h>

namespace {

using qzutest::EngineDrive;
using qzutest::PageDriver;

// Walk prefixes each scene's name with the language code, so one Scene yields two screenshots,
// such as en-about.png and fr-about.png.
struct Scene {
    std::string name;
    std::function<void(PageDriver&)> show;
};

// Each drive scene goes home first and then selects the drive at this index, so every verdict is
// drawn from the same starting page; the index counts positions in the machine's drive list.
Scene Drive(const std::string& name, int index) {
    return {name, [index](PageDriver& page) {
                page.Run("external.NavHome(); external.DeviceSelected(" + std::to_string(index) +
                         ")");
            }};
}

// Message(0, 1) is named "message-0-alone" and drawn on page 1; any other page keeps the plain
// "message-<number>" name and draws over page 5 by default.
Scene Message(int number, int page = 5) {
    return {"message-" + std::to_string(number) + (page == 1 ? "-alone" : ""),
            [number, page](PageDriver&) { pagetest::DrawPage(page, number); }};
}

// Every scene in English, then the same in French.
void Walk(PageDriver& page, const std::vector<Scene>& scenes) {
    // English runs first, so the French screenshots need only one language change between them.
    for (const char* language : {"en", "fr"}) {
        if (std::string(language) == "fr") {
            page.Run("external.NavCulture()");
            // ASSERT stops the walk here, so a failed change takes no French pictures that would
            // still show English text.
            ASSERT_TRUE(pagetest::ChooseLanguage(page, pagetest::kFrench));
        }
        for (const Scene& scene : scenes) {
            std::string name = std::string(language) + "-" + scene.name;
            SCOPED_TRACE(name);
            scene.show(page);
            EXPECT_TRUE(page.Screenshot(name));
            // LayoutFaults lists what it finds, so an empty vector means the scene passed.
            EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});
        }
        // Page 5 is drawn after each language's scenes, so the switch to French starts from that
        // page rather than from the last scene.
        pagetest::DrawPage(5);
    }
}

// The demo's drives and a drive for each other verdict of the home page.
nlohmann::json EveryVerdict() {
    // The two drives go in at position 3, so the demo's first three drives keep indices 0 to 2,
    // the locked drive takes 3 and the drive without in-system update takes 4, matching the Drive
    // scenes below.
    nlohmann::json drives = qzutest::DemoMachineProfile()["drives"];
    nlohmann::json locked = EngineDrive("Qelvari QX500 512GB", "QX5B19000999", "R0100000", 4);
    locked["password_enabled"] = true;
    nlohmann::json noInSystem = EngineDrive("Qelvari QX500 1TB", "QX5D20000001", "R0110000", 5);
    noInSystem["in_system_update"] = false;
    drives.insert(drives.begin() + 3, {locked, noInSystem});
    return pagetest::MachineWith(drives);
}

TEST(PageScreenshots, EveryPageAndMessage) {
    qzutest::ProgramWindow window(EveryVerdict());
    std::vector<Scene> scenes = {
        Drive("home-new-firmware", 0),
        Drive("home-up-to-date", 1),
        Drive("home-password-listed", 2),
        Drive("home-password-not-listed", 3),
        Drive("home-no-in-system-update", 4),
        {"menu-open",
         [](PageDriver& page) {
             // Only focus is given to the first top-level menu link, with no click, so the
             // screenshot shows the page in its focused state.
             page.Run("external.NavHome()");
             page.Value("document.querySelector('.menu > ul > li > a').focus()");
         }},
        {"about", [](PageDriver& page) { page.Run("NavAbout()"); }},
        {"language", [](PageDriver& page) { page.Run("NavHome(); external.NavCulture()"); }},
        {"licence",
         [](PageDriver& page) {
             // The screenshot is taken only after m_Progress_Info reaches 17; if it never does,
             // the EXPECT records a failure but the walk still takes the picture.
             EXPECT_TRUE(pagetest::RunUntil(page, "external.ShowEula()",
                                            [] { return t_GuiMainWnd->m_Progress_Info == 17; }));
         }},
        Message(1),
        Message(2),
        Message(5),
        Message(10),
        Message(16),
        Message(18),
        Message(36),
        Message(37),
        Message(38),
        Message(39),
        Message(21),
        Message(0, 1),
    };
    window.Run([&](PageDriver& page) { Walk(page, scenes); });
}

TEST(PageScreenshots, HomePageWithoutAnUpdatableDrive) {
    qzutest::ProgramWindow window(pagetest::MachineWith(
        nlohmann::json::array({EngineDrive("Fabrikam FX1 1TB", "FB00000042", "FX1.04", 0)})));
    // Even a single scene goes through both languages, giving en-home-no-drive and
    // fr-home-no-drive.
    window.Run([&](PageDriver& page) {
        Walk(page, {{"home-no-drive", [](PageDriver& page) { page.Run("external.NavHome()"); }}});
    });
}

} // namespace
