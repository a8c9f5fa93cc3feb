// "Check for Updates" on the program's own page, against a local HTTPS server that the demo
// machine reaches under the vendor's name: the verdict for each demo drive, the failures as
// messages, the user's cancel, and requests made while a check runs.
#include "core/UpdaterInfo.h"
#include "net/HttpTransfer.h"
#include "support/ProgramWindow.h"
#include "support/VendorIndex.h"
#include "ui/CGuiDriver.h"
#include "update/ListDownloads.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

constexpr const char* kCheckButton = ".fwOnlineCheck a.flatButtonG";
constexpr const char* kCancelButton = ".fwOnlineCheck a.flatButtonR";
// A version a hostile server might offer: it must reach the page as text.
constexpr const char* kHostileVersion = "R03<img src=x onerror=\"window.pwned=1\">";

// A property file offering `version` to drives of `family` at `revision`.
std::string PropertyFile(const std::string& model, const std::string& version,
                         const std::string& family, const std::string& revision) {
    std::string text; // the version as XML text: the reader gives it back as written here
    for (char c : version)
        text += c == '<' ? "&lt;" : c == '&' ? "&amp;" : std::string(1, c);
    return "<ffu><model>" + model + "</model><fwversion>" + text +
           "</fwversion><dependency model=\"" + family + "\">" + revision + "</dependency></ffu>";
}

constexpr const char* kDevices = "QelvariZODUrizavu/config/devices/";

// The vendor's lists for the demo drives: newer firmware for the QX500 256GB at R0100000, none
// for the QX500 512GB at R0200000, and a hostile version for the QX300.
class VendorSite {
  public:
    VendorSite() {
        server.Serve("/" + Path("qx500_256.xml"),
                     PropertyFile("Qelvari QX500 256GB", "R0300000", "QX500", "R0100000"));
        server.Serve("/" + Path("qx500_512.xml"),
                     PropertyFile("Qelvari QX500 512GB", "R0300000", "QX500", "R0100000"));
        server.Serve("/" + Path("qx300.xml"),
                     PropertyFile("Qelvari QX300 128GB", kHostileVersion, "QX300", "R0100000"));
        server.Start();
    }

    /// The demo machine, led to this server and trusting its authority; offline when `online`
    /// is false.
    nlohmann::json Profile(bool online = true) const {
        nlohmann::json profile = qzutest::DemoMachineProfile();
        nlohmann::json network = qzutest::OnlineProfile({{"www.qelvari.example:443", server.port}});
        profile["network"] = network["network"];
        profile["internet"] = online;
        return profile;
    }

    qzutest::LocalServer server{&qzutest::TestCertificates::Get().server};
    qzutest::VendorIndex index{server, Index()};

  private:
    static std::string Path(const std::string& file) { return kDevices + file; }
    static std::string Index() {
        std::string xml = "<lista_devices>";
        for (auto [family, file] : {std::pair{"QX500 256GB", "qx500_256.xml"},
                                    {"QX500 512GB", "qx500_512.xml"},
                                    {"QX300", "qx300.xml"}})
            xml += "<lista_device model=\"" + std::string(family) + "\"><url>" + Path(file) +
                   "</url></lista_device>";
        return xml + "</lista_devices>";
    }
};

// The index a check downloaded stays for the run; a case that needs the server again drops it.
void ForgetIndex(qzutest::ProgramWindow& window) {
    std::filesystem::remove(
        window.machine.Host(std::string(qzutest::ProgramWindow::kWorkFolder) + kIndexDownload));
}

int Page() {
    return t_GuiMainWnd->m_Progress_Info;
}

bool CheckIdle() {
    return g_UpdaterInfo.m_updateCheck.IsThreadRunning() == 0;
}

// Window thread.
bool MessageShownNow() {
    return qzutest::PageValue(
               t_GuiMainWnd->m_hWndHost,
               "getComputedStyle(document.getElementById('MessageLayer')).visibility") ==
           "\"visible\"";
}

bool MessageShown(qzutest::PageDriver& page) {
    bool shown = false;
    page.OnWindowThread([&] { shown = MessageShownNow(); });
    return shown;
}

// Lets the server answer what it holds, and waits until every transfer it held has ended.
void ReleaseServer(VendorSite& site, qzutest::PageDriver& page) {
    site.server.Release();
    EXPECT_TRUE(page.WaitFor([] { return RunningDownloadWorkers() == 0; }));
}

bool SelectDrive(qzutest::PageDriver& page, int index) {
    return page.Click("a.driveUnselected[href*='DeviceSelected(" + std::to_string(index) + ")']");
}

TEST(OnlineCheck, ShowsWhatTheServerListsForEachDrive) {
    VendorSite site;
    qzutest::ProgramWindow window(site.Profile());
    qzutest::TrustTestAuthority(window.machine);
    window.Run([&](qzutest::PageDriver& page) {
        struct Case {
            int drive;
            std::string verdict;
            std::string newVersion; // the summary's new firmware row, empty when it has none
        };
        const Case cases[] = {
            {0, "A new firmware version R0300000 is available for your SSD.", "R0300000"},
            {1, "Latest firmware is installed.", ""},
            {2, "A new firmware version " + std::string(kHostileVersion) + " is available",
             kHostileVersion},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.drive);
            if (c.drive != 0) {
                EXPECT_TRUE(SelectDrive(page, c.drive));
            }
            EXPECT_TRUE(page.WaitFor([] { return Page() == 5; }));
            EXPECT_EQ(page.Text(kCheckButton), "Check for Updates");
            EXPECT_TRUE(page.Click(kCheckButton));
            EXPECT_TRUE(page.WaitFor([] { return Page() == 6 && CheckIdle(); }));
            EXPECT_TRUE(page.WaitForText(c.verdict)) << page.Text("#ContentsLayer");
            EXPECT_EQ(page.Text(".summaryNewFirmware"), c.newVersion);
            EXPECT_EQ(page.Text(kCheckButton), "Check for Updates") << "asked again from here";
            EXPECT_FALSE(MessageShown(page));
            if (c.drive == 0)
                page.Screenshot("online-check-newer");
        }
        EXPECT_EQ(page.Value("typeof window.pwned"), "\"undefined\"");
        EXPECT_EQ(page.Value("document.querySelectorAll('#ContentsLayer img').length"), "0");

        // Back on the home page the offer is the release's image, which is what Update sends;
        // the server's newer version stays with the check's verdict.
        EXPECT_TRUE(SelectDrive(page, 0));
        page.Run("external.NavHome()");
        EXPECT_TRUE(page.WaitFor([] { return Page() == 5; }));
        EXPECT_TRUE(page.WaitForText("A new firmware version R0200000 is available"));
        EXPECT_EQ(page.Text(".summaryNewFirmware"), "R0200000");
    });
    // The index came once and served every drive.
    EXPECT_EQ(site.index.Requests(), 1);
}

TEST(OnlineCheck, ServerFailureShowsItsMessageAndCancelGoesHome) {
    VendorSite site;
    qzutest::ProgramWindow window(site.Profile());
    qzutest::TrustTestAuthority(window.machine);
    window.Run([&](qzutest::PageDriver& page) {
        site.index.FailWith(500);
        EXPECT_TRUE(page.Click(kCheckButton));
        EXPECT_TRUE(page.WaitFor(
            [] { return g_UpdaterInfo.m_Message_Type == MSG_SERVER_INFO_FAILED && CheckIdle(); }));
        EXPECT_TRUE(page.WaitForText("Cannot get the information from the server."));
        EXPECT_TRUE(MessageShown(page));
        EXPECT_EQ(Page(), 5);
        EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_SERVER_INFO_FAILED);
        page.Screenshot("online-check-server-failure");
        EXPECT_TRUE(page.Click("#MessageLayer a.flatButtonG"));
        EXPECT_TRUE(page.WaitFor([] { return !MessageShownNow(); }));

        // The user cancels while the server keeps the index back.
        site.index.FailWith(0);
        ForgetIndex(window);
        site.index.HoldNext(1);
        EXPECT_TRUE(page.Click(kCheckButton));
        EXPECT_TRUE(page.WaitFor([&] { return Page() == 8 && site.index.Requests() == 2; }));
        EXPECT_TRUE(page.WaitForText("Please wait..."));
        page.Screenshot("online-check-running");
        EXPECT_TRUE(page.Click(kCancelButton));
        EXPECT_TRUE(page.WaitFor([] { return CheckIdle(); }, 10));
        EXPECT_EQ(Page(), 5);
        EXPECT_FALSE(MessageShown(page));
        EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_NONE);
        EXPECT_EQ(page.Text(kCheckButton), "Check for Updates");
        ReleaseServer(site, page);
    });
}

TEST(OnlineCheck, NoInternetShowsItsMessage) {
    VendorSite site;
    qzutest::ProgramWindow window(site.Profile(false));
    window.Run([&](qzutest::PageDriver& page) {
        EXPECT_TRUE(page.Click(kCheckButton));
        EXPECT_TRUE(page.WaitFor(
            [] { return g_UpdaterInfo.m_Message_Type == MSG_NO_INTERNET && CheckIdle(); }));
        EXPECT_TRUE(page.WaitForText("Cannot connect to the Internet."));
        EXPECT_TRUE(MessageShown(page));
        EXPECT_EQ(Page(), 5);
        EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_NO_INTERNET);
        page.Screenshot("online-check-no-internet");
    });
    EXPECT_TRUE(site.server.Seen().empty());
}

TEST(OnlineCheck, RequestsWhileACheckRuns) {
    VendorSite site;
    qzutest::ProgramWindow window(site.Profile());
    qzutest::TrustTestAuthority(window.machine);
    window.Run([&](qzutest::PageDriver& page) {
        // Another drive: the running check is cancelled and the new drive's check follows.
        site.index.HoldNext(1);
        EXPECT_TRUE(page.Click(kCheckButton));
        EXPECT_TRUE(page.WaitFor([&] { return site.index.Requests() == 1; }));
        EXPECT_TRUE(SelectDrive(page, 1));
        EXPECT_TRUE(page.WaitFor([] { return Page() == 5; }));
        EXPECT_TRUE(page.Click(kCheckButton));
        EXPECT_TRUE(page.WaitFor([] { return Page() == 6 && CheckIdle(); }, 10));
        EXPECT_TRUE(page.WaitForText("Latest firmware is installed."));
        EXPECT_EQ(page.Text(".driveSelected"), "Qelvari QX500 512GB");
        EXPECT_EQ(g_UpdaterInfo.m_arrDevices[0].m_firmware_update.m_bIsNew, -1)
            << "the first drive's check never finished";
        EXPECT_EQ(site.index.Requests(), 2);
        ReleaseServer(site, page);

        // The same drive twice: one check, and the later page is the one shown.
        ForgetIndex(window);
        site.index.HoldNext(1);
        EXPECT_TRUE(page.Click(kCheckButton));
        EXPECT_TRUE(page.WaitFor([&] { return site.index.Requests() == 3; }));
        page.Run("external.CheckForFirmwareUpdates()");
        page.OnWindowThread([] { g_UpdaterInfo.m_updateCheck.CheckFirmwareUpdate(1, 7, 1); });
        ReleaseServer(site, page);
        EXPECT_TRUE(page.WaitFor([] { return Page() == 7 && CheckIdle(); }));
        EXPECT_TRUE(page.WaitForText("Latest firmware is installed."));
        EXPECT_EQ(site.index.Requests(), 3);
    });
}

} // namespace
