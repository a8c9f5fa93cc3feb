// The online check's thread against a real HTTPS server for the vendor's name: what the window is
// asked to show for each result, one thread for repeated requests, another drive cancelling the
// running check, the user's cancel, and the end of the program.
#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"
#include "net/HttpTransfer.h"
#include "support/Traced.h"
#include "support/VendorIndex.h"
#include "update/ListDownloads.h"
#include "update/UpdateUtility.h"
#include "util/DebugTrace.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// The work folder placed in the global settings. The downloaded index lands here, on the machine's
// host side.
constexpr const char* kWork = "C:\\Temp\\QelvariZODUrizavu\\";
// Drive 0 has newer firmware listed, drive 1 none.
const char* const kModels[] = {"Qelvari QX100 128GB", "Qelvari QX200 256GB"};
// Both drives report this revision, and the served pages decide the outcome. QX100's page lists it
// as its dependency, while QX200's lists R0090000, so drive 0 gets newer firmware and drive 1
// none.
constexpr const char* kRevision = "R0100000";
// Maps each model family to the path of its firmware page on the local server.
constexpr const char* kIndex =
    "<lista_devices><lista_device model=\"QX100\"><url>p/qx100.xml</url></lista_device>"
    "<lista_device model=\"QX200\"><url>p/qx200.xml</url></lista_device></lista_devices>";

// What the window was asked to show, with the message number set at that moment.
struct Shown {
    int page;
    bool message;
    int messageType;
    // Defaulted equality and PrintTo let EXPECT_EQ compare whole lists of Shown and print them
    // readably.
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
    *os << "{page " << s.page << (s.message ? ", message " : ", no message ") << s.messageType
        << "}";
}

// Polls done every 2 ms until it holds or the limit passes. It then checks once more, so a
// condition met right at the deadline still counts.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(2ms))
        if (done())
            return true;
    return done();
}

class CheckThread : public ::testing::Test {
  protected:
    // The member initialisers have already built the server, the vendor index and the trickling
    // server. The pages are registered before Start, and UseMachine needs both servers' ports.
    CheckThread() {
        server.Serve("/p/qx100.xml", "<ffu><model>Qelvari QX100 128GB</model><fwversion>R0300000"
                                     "</fwversion><dependency model=\"QX100\">R0100000</dependency>"
                                     "</ffu>");
        server.Serve("/p/qx200.xml", "<ffu><model>Qelvari QX200 256GB</model><fwversion>R0300000"
                                     "</fwversion><dependency model=\"QX200\">R0090000</dependency>"
                                     "</ffu>");
        server.Start();
        UseMachine(true);
        // The work folder, main URL and drive records are global. They are saved here and restored
        // in the destructor.
        m_tmp = g_UpdaterInfo.m_strTmpPath;
        m_url = g_UpdaterInfo.m_strMainUrl;
        g_UpdaterInfo.m_strTmpPath = kWork;
        g_UpdaterInfo.m_strMainUrl = "https://www.qelvari.example/";
        g_UpdaterInfo.m_Message_Type = MSG_NONE;
        // The drive records change under the inventory lock. Each drive gets its model from
        // kModels, the revision kRevision and a reset update state, so IsNew reads -1 until a
        // check decides.
        auto lock = LockInventory();
        for (int i = 0; i < 2; ++i) {
            CDevice& device = g_UpdaterInfo.m_arrDevices[i];
            m_records[i] = device.m_rec;
            std::strcpy(device.m_rec.model, kModels[i]);
            std::strcpy(device.m_rec.revision, kRevision);
            device.m_firmware_update.ResetForScan();
        }
        // The check calls this from its own thread, so the list is guarded by a mutex. The message
        // type is read at the moment of the call, which ties each message to its page.
        check.m_onShowResult = [this](int page, bool message) {
            std::lock_guard lock(m_shownMutex);
            m_shown.push_back({page, message, g_UpdaterInfo.m_Message_Type});
        };
    }

    ~CheckThread() override {
        // This must run before the wait below, because a transfer held by HoldNext is still
        // waiting on the server.
        server.Release();
        // A transfer given up on ends once the server answers; none may outlive the machine.
        EXPECT_TRUE(WaitUntil([] { return RunningDownloadWorkers() == 0; }));
        g_UpdaterInfo.m_strTmpPath = m_tmp;
        g_UpdaterInfo.m_strMainUrl = m_url;
        g_UpdaterInfo.m_Message_Type = MSG_NONE;
        auto lock = LockInventory();
        for (int i = 0; i < 2; ++i) {
            g_UpdaterInfo.m_arrDevices[i].m_rec = m_records[i];
            g_UpdaterInfo.m_arrDevices[i].m_firmware_update.ResetForScan();
        }
    }

    // A machine that reaches the server and trusts it; offline when `online` is false. Plain
    // HTTP for the vendor's name leads to the trickling server.
    void UseMachine(bool online) {
        // The old machine is dropped before the new one is built. The profile sends the vendor's
        // HTTPS port to the local server and port 80 to the trickling server.
        machine.reset();
        nlohmann::json profile = qzutest::OnlineProfile(
            {{"www.qelvari.example:443", server.port}, {"www.qelvari.example:80", trickle.port}});
        profile["internet"] = online;
        machine = std::make_unique<qzutest::TestMachine>(profile);
        qzutest::TrustTestAuthority(*machine);
        // Creates the work folder on the machine's host side so the index download has somewhere
        // to land.
        std::filesystem::create_directories(machine->Host(kWork));
    }

    // Starts a check as the page does and waits until its thread has ended.
    void CheckAndWait(int showErrors, int page, int device) {
        check.CheckFirmwareUpdate(showErrors, page, device);
        // The check runs on its own thread. IsThreadRunning reaching 0 marks its end, within
        // WaitUntil's 10 seconds.
        EXPECT_TRUE(WaitUntil([this] { return check.IsThreadRunning() == 0; }));
    }

    std::vector<Shown> TakeShown() {
        std::lock_guard lock(m_shownMutex);
        // Returns the pages shown so far and leaves an empty list for the next case.
        return std::exchange(m_shown, {});
    }

    // 1 when newer firmware was found, 0 when none was found, and -1 when no check has decided
    // since the last reset.
    int IsNew(int device) { return g_UpdaterInfo.m_arrDevices[device].m_firmware_update.m_bIsNew; }

    /// Each check downloads the index afresh.
    void ForgetIndex() {
        // Without this, a later check could find the index already downloaded and make no request.
        // The waits on index.Requests() would then time out.
        std::filesystem::remove(machine->Host(kWork + std::string(kIndexDownload)));
    }

    // The server presents the test certificate, which TrustTestAuthority makes the machine accept.
    qzutest::LocalServer server{&qzutest::TestCertificates::Get().server};
    qzutest::VendorIndex index{server, kIndex};
    // Ten seconds for a whole answer, a byte every 250 ms.
    qzutest::TrickleServer trickle{0, 40, 250ms};
    std::unique_ptr<qzutest::TestMachine> machine;
    // The object under test. Its thread outlives each call to CheckFirmwareUpdate.
    UpdateUtility check;

  private:
    std::string m_tmp, m_url;
    DriveRecord m_records[2];
    std::mutex m_shownMutex;
    std::vector<Shown> m_shown;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character past each hit, so overlapping occurrences are counted as
    // well.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(CheckThread, TheWindowShowsTheResult) {
    struct Case {
        const char* name;
        bool online;
        bool indexMissing;
        int device, showErrors;
        std::vector<Shown> shown;
        int isNew;
        int indexRequests;
    };
    // Page 6 is the page asked for. A failure sends the window to page 5 with a message, but only
    // when showErrors is 1; otherwise nothing is shown and the message stays MSG_NONE. Offline,
    // the index is never requested. A 404 on the index leaves the drive at -1.
    const Case cases[] = {
        {"newer firmware listed", true, false, 0, 1, {{6, false, MSG_NONE}}, 1, 1},
        {"none listed", true, false, 1, 1, {{6, false, MSG_NONE}}, 0, 1},
        {"the server has no lists", true, true, 0, 1, {{5, true, MSG_SERVER_INFO_FAILED}}, -1, 1},
        {"the server has no lists, errors not shown", true, true, 0, 0, {}, -1, 1},
        {"no Internet", false, false, 0, 1, {{5, true, MSG_NO_INTERNET}}, -1, 0},
        {"no Internet, errors not shown", false, false, 0, 0, {}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseMachine(c.online);
        // 0 lets the index be served normally, and 404 makes the request for it fail.
        index.FailWith(c.indexMissing ? 404 : 0);
        // Requests are counted as a difference, because the server's counter runs across all
        // cases.
        int requests = index.Requests();
        g_UpdaterInfo.m_Message_Type = MSG_NONE;
        // Each case starts at -1, so a result left from the previous case cannot pass for this
        // one.
        g_UpdaterInfo.m_arrDevices[c.device].m_firmware_update.ResetForScan();
        CheckAndWait(c.showErrors, 6, c.device);
        EXPECT_EQ(TakeShown(), c.shown);
        EXPECT_EQ(IsNew(c.device), c.isNew);
        EXPECT_EQ(index.Requests() - requests, c.indexRequests);
        if (c.shown.empty()) {
            EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_NONE);
        }
    }
}

TEST_F(CheckThread, TheSameDriveAgainOnlyChangesThePage) {
    // Keeps the first index request unanswered, so the next call arrives while the thread is still
    // busy with drive 0.
    index.HoldNext(1);
    std::string trace = qzutest::Traced([&] {
        check.CheckFirmwareUpdate(1, 6, 0);
        // Once the request has reached the server, the thread is known to be running.
        ASSERT_TRUE(WaitUntil([&] { return index.Requests() == 1; }));
        // The same drive again, now for page 7. The running thread is reused and traced as already
        // existing, and no second index request is made. The single result shows on page 7, the
        // page of the latest call.
        check.CheckFirmwareUpdate(1, 7, 0);
        // Answers the held request, so the check can finish with drive 0 found newer.
        server.Release();
        EXPECT_TRUE(WaitUntil([this] { return check.IsThreadRunning() == 0; }));
    });
    EXPECT_EQ(TakeShown(), (std::vector<Shown>{{7, false, MSG_NONE}}));
    EXPECT_EQ(index.Requests(), 1);
    EXPECT_EQ(Count(trace, "start thread check_fw_update\n"), 1u) << trace;
    EXPECT_EQ(Count(trace, "already exist thread\n"), 1u) << trace;
    EXPECT_EQ(IsNew(0), 1);
}

TEST_F(CheckThread, AnotherDriveCancelsTheRunningCheckAndFollowsIt) {
    index.HoldNext(1);
    std::string trace = qzutest::Traced([&] {
        check.CheckFirmwareUpdate(1, 6, 0);
        ASSERT_TRUE(WaitUntil([&] { return index.Requests() == 1; }));
        // A different drive while drive 0 is held. The running check is cancelled, and the same
        // thread stays busy and goes on to drive 1, requesting the index a second time. Drive 0
        // stays at -1, and drive 1 ends at 0.
        check.CheckFirmwareUpdate(1, 6, 1);
        EXPECT_EQ(check.IsThreadRunning(), 1);
        EXPECT_TRUE(WaitUntil([this] { return check.IsThreadRunning() == 0; }));
    });
    // Only the second drive's result reaches the window.
    EXPECT_EQ(TakeShown(), (std::vector<Shown>{{6, false, MSG_NONE}}));
    EXPECT_EQ(IsNew(0), -1);
    EXPECT_EQ(IsNew(1), 0);
    EXPECT_EQ(index.Requests(), 2);
    EXPECT_EQ(Count(trace, "start thread check_fw_update\n"), 1u) << trace;
    EXPECT_NE(trace.find("call DownloadFirmwareCancel()\n"), std::string::npos) << trace;
}

TEST_F(CheckThread, TheUsersCancelGoesHomeWithoutAMessage) {
    struct Case {
        const char* name;
        bool another; // a second drive's check waits behind the first when the user cancels it
    };
    for (const Case& c : {Case{"the running check", false}, Case{"a waiting check", true}}) {
        SCOPED_TRACE(c.name);
        ForgetIndex();
        // The count expected once the first check's index request has arrived. ForgetIndex makes
        // sure that request is actually made.
        int requests = index.Requests() + 1;
        index.HoldNext(1);
        check.CheckFirmwareUpdate(1, 6, 0);
        ASSERT_TRUE(WaitUntil([&] { return index.Requests() == requests; }));
        int cancelled = 0;
        // In the second case, drive 1's check is queued behind drive 0, and the cancel is then
        // passed 1, the drive of the waiting check.
        if (c.another) {
            check.CheckFirmwareUpdate(1, 6, 1);
            cancelled = 1;
        }
        // The thread must end while the server still holds the request, so the cancel does not
        // wait for the transfer. The window returns to page 5 without a message, and the waiting
        // check never requests the index.
        check.DownloadFirmwareCancel(cancelled);
        EXPECT_TRUE(WaitUntil([this] { return check.IsThreadRunning() == 0; }));
        server.Release();
        EXPECT_EQ(TakeShown(), (std::vector<Shown>{{5, false, MSG_NONE}}));
        EXPECT_EQ(IsNew(cancelled), -1);
        EXPECT_EQ(index.Requests(), requests);
        // Waiting for the released transfer's worker keeps it from running into the next case.
        EXPECT_TRUE(WaitUntil([] { return RunningDownloadWorkers() == 0; }));
    }
}

TEST_F(CheckThread, NoCancelIsLostBeforeTheCheckStarts) {
    // The server trickles: only a cancel that reaches the check ends it early.
    g_UpdaterInfo.m_strMainUrl = "http://www.qelvari.example/";
    struct Case {
        const char* name;
        std::function<void()> cancel;
        std::vector<Shown> shown;
    };
    // The user's cancel returns the window to page 5 without a message, while stopping for the
    // program's end shows nothing. The end case comes last because, after StopChecks, this object
    // starts no further checks.
    const Case cases[] = {
        {"the user's cancel", [this] { check.DownloadFirmwareCancel(0); }, {{5, false, MSG_NONE}}},
        {"the program's end", [this] { check.StopChecks(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetIndex();
        auto start = std::chrono::steady_clock::now();
        // At once after the request: the thread may not have started the check yet.
        check.CheckFirmwareUpdate(1, 6, 0);
        c.cancel();
        // The 20-second wait lets a lost cancel, which runs the full trickle, end anyway. The case
        // then fails on the time check below instead of leaving the thread running.
        EXPECT_TRUE(WaitUntil([this] { return check.IsThreadRunning() == 0; }, 20s));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
        EXPECT_EQ(TakeShown(), c.shown);
        EXPECT_EQ(IsNew(0), -1);
        EXPECT_TRUE(WaitUntil([] { return RunningDownloadWorkers() == 0; }));
    }
}

TEST_F(CheckThread, TheProgramsEndStopsTheCheck) {
    index.HoldNext(1);
    check.CheckFirmwareUpdate(1, 6, 0);
    ASSERT_TRUE(WaitUntil([&] { return index.Requests() == 1; }));
    auto start = std::chrono::steady_clock::now();
    // StopChecks returns with the thread ended, within 5 seconds, while the index request is still
    // held. Release in the destructor ends that transfer.
    check.StopChecks();
    // The transfer is given up after its grace period; the server still holds it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(check.IsThreadRunning(), 0);
    // Once stopped, a new request starts no thread and only traces why. No page is shown and no
    // further index request is made.
    std::string trace = qzutest::Traced([&] { check.CheckFirmwareUpdate(1, 6, 0); });
    EXPECT_EQ(check.IsThreadRunning(), 0);
    EXPECT_NE(trace.find("UpdateUtility--CheckFirmwareUpdate: the program ends; no check starts\n"),
              std::string::npos)
        << trace;
    EXPECT_TRUE(TakeShown().empty());
    EXPECT_EQ(index.Requests(), 1);
}

} // namespace
