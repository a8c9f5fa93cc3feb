// Every culture's pages fit the fixed 800 x 600 window: the language page, the home page, the
// menu, a long drive list, the messages, the power cycle's result and the about page are measured
// for anything cut or scrolled sideways, and saved as <build>/screenshots/lang-<culture>-<page>.png
// for a look.
#include "ProgramPage.h"
#include "language_pages.h"

#include "core/Constants.h"
#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using qzutest::EngineDrive;

// Eight listed drives (the release updates these models) and a foreign one that is not listed.
nlohmann::json EightDriveMachine() {
    nlohmann::json p = qzutest::DemoMachineProfile();
    p["drives"].push_back(EngineDrive("Qelvari QX500 1TB", "QX5D20000111", "R0110000", 4));
    p["drives"].push_back(EngineDrive("Qelvari QX700 960GB", "QX7E21000222", "R0150000", 5));
    p["drives"].push_back(EngineDrive("Qelvari QX300 256GB", "QX3F18000333", "R0200000", 6));
    p["drives"].push_back(EngineDrive("Qelvari QX700 480GB", "QX7G21000444", "R0100000", 7));
    p["drives"].push_back(EngineDrive("Qelvari QX500 512GB", "QX5H22000555", "R0110000", 8));
    return p;
}

// Boxes whose content must fit them: the header and menu, the drive panel, the page contents,
// the language choices, the message card and every button.
constexpr const char* kMeasured =
    "#HeaderTitle, .menu > ul > li > a, .lastMenu, .lastMenu li a, #DevicesLayer, .driveTable, "
    ".selectDrive, #ContentsLayer, #CultureLayer, .cultureTop td > span, .fwUpdatePanel, "
    ".summaryTable td, .buttonTabs, .buttonTabsSelected, .messageCard, .messageButtonLayer, "
    ".flatButtonG, .flatButtonR, .flatButtonDisable";

// What does not fit as the page is shown: a box whose content is wider than it (cut, or
// scrolled sideways), a message that needs a scroll bar, a page wider than the window, the
// header's title running under the menu.
std::vector<std::string> Overflow(qzutest::PageDriver& page) {
    std::string script = R"((function (selectors) {
        var faults = [];
        function shown(e) {
            return e.getClientRects().length > 0 && getComputedStyle(e).visibility == "visible";
        }
        function name(e) {
            return (e.id ? "#" + e.id : e.tagName.toLowerCase() + "." + e.className) + " \"" +
                   e.innerText.trim().slice(0, 60) + "\"";
        }
        document.querySelectorAll(selectors).forEach(function (e) {
            if (shown(e) && e.scrollWidth > e.clientWidth + 1)
                faults.push(name(e) + " needs " + e.scrollWidth + " px of " + e.clientWidth);
        });
        document.querySelectorAll(".messageCard").forEach(function (e) {
            if (shown(e) && e.scrollHeight > e.clientHeight + 1)
                faults.push(name(e) + " needs " + e.scrollHeight + " px high of " + e.clientHeight);
        });
        if (document.body.scrollWidth > 800)
            faults.push("the page is " + document.body.scrollWidth + " px wide");
        var title = document.getElementById("HeaderTitle");
        var menu = document.querySelector(".menu > ul > li > a");
        if (title && menu && shown(title) && shown(menu) &&
            title.getBoundingClientRect().right > menu.getBoundingClientRect().left + 1)
            faults.push(name(title) + " runs under the menu " + name(menu));
        return faults;
    })()" + nlohmann::json(kMeasured).dump() +
                         ")";
    nlohmann::json faults = nlohmann::json::parse(page.Value(script), nullptr, false);
    if (!faults.is_array())
        return {"the page could not be measured"};
    return faults.get<std::vector<std::string>>();
}

void ExpectFits(qzutest::PageDriver& page) {
    for (const std::string& fault : Overflow(page))
        ADD_FAILURE() << fault;
}

// Measures the page as `view` shows it and saves its picture.
void ExpectFitsAndSave(qzutest::PageDriver& page, const std::string& culture,
                       const std::string& view) {
    SCOPED_TRACE(view);
    ExpectFits(page);
    EXPECT_TRUE(page.Screenshot("lang-" + culture + "-" + view));
}

void ShowMessage(qzutest::PageDriver& page, int number) {
    page.OnWindowThread([number] {
        g_UpdaterInfo.m_Message_Type = number;
        t_GuiMainWnd->ShowMessage(1);
    });
}

// The outcome of an update as its worker shows it: page 15 with the outcome in m_Message_Type.
void ShowResult(qzutest::PageDriver& page, int outcome) {
    page.OnWindowThread([outcome] {
        g_UpdaterInfo.m_Message_Type = outcome;
        t_GuiMainWnd->m_Progress_Info = 15;
        t_GuiMainWnd->ShowFirmwareDownload(1);
    });
}

// Every layout of the message layer (m_Message_Type); the data-loss warning, last, is the
// message on the picture.
constexpr int kDataLossWarning = 5;
constexpr int kMessages[] = {
    MSG_PLEASE_WAIT_CANCEL, MSG_SCANNING,    MSG_RESTART_PREPARED, 16, 18, 36, 37, 38, 39,
    MSG_UPDATE_FAILED,      kDataLossWarning};

TEST(LanguageLayout, EveryCulturesPagesFitTheWindow) {
    qzutest::ProgramWindow window(EightDriveMachine());
    const std::vector<qzutest::CulturePack> packs = qzutest::CulturePacks();
    window.Run([&](qzutest::PageDriver& page) {
        for (const qzutest::CulturePack& pack : packs) {
            SCOPED_TRACE(pack.name);
            qzutest::ChooseCulture(page, pack.langId);
            ExpectFitsAndSave(page, pack.name, "language");

            EXPECT_TRUE(page.Click(".okCultureLayer a"));
            // The updatable drive, unless it is still the selected one.
            page.Click("a.driveUnselected[href*='DeviceSelected(0)']");
            EXPECT_TRUE(page.Visible(".fwAction a")) << "the home page offers the update";
            ExpectFitsAndSave(page, pack.name, "home");

            // Held open by its own style: the pointer or the keyboard focus would open it, but
            // the focus needs the window to be the active one, which a parallel test may take.
            page.Run("document.querySelector('.lastMenu').style.display = 'block'");
            EXPECT_TRUE(page.Visible(".lastMenu"));
            ExpectFitsAndSave(page, pack.name, "menu");
            page.Run("document.querySelector('.lastMenu').style.display = ''");

            // The password-locked drive, with its notice.
            EXPECT_TRUE(page.Click("a.driveUnselected[href*='DeviceSelected(2)']"));
            EXPECT_EQ(page.Value("document.querySelectorAll('#DevicesLayer tr').length"), "9");
            ExpectFitsAndSave(page, pack.name, "drives");

            for (int number : kMessages) {
                SCOPED_TRACE("message " + std::to_string(number));
                ShowMessage(page, number);
                EXPECT_TRUE(page.Visible(".messageCard"));
                ExpectFits(page);
            }
            EXPECT_TRUE(page.Screenshot("lang-" + pack.name + "-message"));
            EXPECT_TRUE(page.Click(".messageButtonLayer a[href*=\"toggleBox\"]"));

            // The longest result, the power cycle's, which quotes the system's restart command
            // in the language's own marks.
            ShowResult(page, MSG_OLD_REVISION);
            EXPECT_TRUE(page.Visible(".messageCard"));
            EXPECT_NE(pagetest::TextOf(page, "#MessageLayer")
                          .find(pagetest::PlainText(page, pack.texts.at(4055))),
                      std::string::npos);
            ExpectFitsAndSave(page, pack.name, "power-cycle");
            EXPECT_TRUE(page.Click(".messageButtonLayer a[href*=\"toggleBox\"]"));

            EXPECT_TRUE(page.Click(".lastMenu a"));
            EXPECT_TRUE(page.Visible(".aboutTable"));
            ExpectFitsAndSave(page, pack.name, "about");
            EXPECT_TRUE(page.Click("#goBackHome"));
        }
    });
}

} // namespace
