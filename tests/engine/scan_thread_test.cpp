// The scan thread with the engine library loaded from the work folder, as the program runs it.
#include "engine/Engine.h"
#include "engine_test_support.h"
#include "support/SlowEngine.h"
#include "win/handles.h"
#include "win/system.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace enginetest;
using qzutest::TestMachine;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The second row has an empty from-revision. The tests still expect the 512GB drive at R0100000 to
// count as updatable.
const std::vector<std::string> kRows = {
    ProfileRow("Qelvari QX500 256GB", "R0100000", "R0200000", "R0200000.flu"),
    ProfileRow("Qelvari QX500 512GB", "", "R0200000", "R0200000.flu"),
};

// Prepares the program on `machine` and returns the engine loaded from the work folder.
void Prepare(TestMachine& machine, Engine& engine) {
    // Folders come first because SetProgramFolders creates the work folder that the profile, the
    // image and the engine copy are written into.
    SetProgramFolders();
    WriteUpdateProfile(kWorkFolder, kRows);
    qzutest::WriteHostFile(machine.Host(kWorkFolder + "update.flu"), "image");
    ASSERT_TRUE(engine.LoadEngine(EngineInWorkFolder()));
}

// Waits until the running scan has counted `total` drives (the scanning message is then up).
bool WaitForTotal(int total) {
    // The loop makes 3000 polls with a 1 ms sleep each. The 99 planted by callers ensures that
    // reaching the total means the running scan stored its inventory.
    for (int i = 0; i < 3000; ++i) {
        if (g_UpdaterInfo.m_iTotalDevices == total)
            return true;
        win::Sleep(1);
    }
    return false;
}

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

TEST(ScanThread, ScansOnItsOwnThreadAndKeepsTheMessageUp) {
    TestMachine machine(ProfileWithDrives({Drive("Qelvari QX500 256GB", "A", "R0100000", 0),
                                           Drive("Fabrikam FX1 1TB", "B", "FX1.04", 1),
                                           Drive("Qelvari QX500 512GB", "C", "R0100000", 2)}));
    Engine engine;
    Prepare(machine, engine);
    // The marker 99 lets WaitForTotal tell when this scan has stored its results. Selection 2
    // checks that a supported choice is kept.
    g_UpdaterInfo.m_iTotalDevices = 99;
    g_UpdaterInfo.m_iDeviceSelected = 2;

    auto start = Clock::now();
    ASSERT_TRUE(engine.runDeviceScanThread());
    ASSERT_TRUE(WaitForTotal(3));
    EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_SCANNING);
    EXPECT_EQ(engine.mScanThreadRunning, 1);
    // Waiting on the thread handle returns once the scan, including its message time, has ended.
    ASSERT_EQ(win::WaitForSingleObject(engine.mScanThread, 15000), win::WAIT_OBJECT_0);

    EXPECT_GE(MillisecondsSince(start), 4000) << "the scanning message stays at least 4 s";
    EXPECT_EQ(engine.mScanThreadRunning, 0);
    EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_NONE);
    EXPECT_EQ(g_UpdaterInfo.m_iTotalDevices, 3);
    EXPECT_EQ(g_UpdaterInfo.m_iUpdatableDevices, 2);
    EXPECT_EQ(g_UpdaterInfo.m_haveGPTPartition, 1);
    EXPECT_EQ(g_UpdaterInfo.m_iDeviceSelected, 2) << "still supported: stays selected";
    const int supported[] = {1, 0, 1}, systemDisk[] = {1, 0, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_UpdaterInfo.m_arrDevices[i].m_rec.supported, supported[i]) << i;
        EXPECT_EQ(g_UpdaterInfo.m_arrDevices[i].m_bIsSystemDisk, systemDisk[i]) << i;
    }
    engine.ReleaseEngine();
}

TEST(ScanThread, ASecondRequestIsQueuedAndRunsAfterTheFirst) {
    // Drive B is listed first, so record 0 is the unsupported drive. That lets the final selection
    // show how the first supported record is chosen.
    nlohmann::json profile = ProfileWithDrives({Drive("Fabrikam FX1 1TB", "B", "FX1.04", 1),
                                                Drive("Qelvari QX500 256GB", "A", "R0100000", 0)});
    TestMachine machine(profile);
    Engine engine;
    Prepare(machine, engine);
    g_UpdaterInfo.m_iTotalDevices = 99;
    g_UpdaterInfo.m_iDeviceSelected = 0;

    auto start = Clock::now();
    ASSERT_TRUE(engine.runDeviceScanThread());
    win::HANDLE first = engine.mScanThread;
    ASSERT_TRUE(WaitForTotal(2));
    // A drive arrives while the first scan still shows its message.
    profile["drives"].push_back(Drive("Qelvari QX500 512GB", "C", "R0100000", 2));
    // Rewriting machine.json makes the next scan see three drives, so the count of 3 proves the
    // second scan ran.
    qzutest::WriteHostFile(machine.folder + "/machine.json", profile.dump());

    auto asked = Clock::now();
    // The second request returns at once and leaves the handle unchanged. A total still at 2 shows
    // it has not run yet.
    ASSERT_TRUE(engine.runDeviceScanThread());
    EXPECT_LT(MillisecondsSince(asked), 500) << "the caller (the window thread) never waits";
    EXPECT_EQ(engine.mScanThread, first);
    EXPECT_EQ(g_UpdaterInfo.m_iTotalDevices, 2) << "the second scan waits for the first";
    ASSERT_EQ(win::WaitForSingleObject(first, 20000), win::WAIT_OBJECT_0);

    // Eight seconds is two scans, each holding its message for at least 4 s.
    EXPECT_GE(MillisecondsSince(start), 8000) << "one scan after the other";
    EXPECT_EQ(g_UpdaterInfo.m_iTotalDevices, 3);
    EXPECT_EQ(g_UpdaterInfo.m_iUpdatableDevices, 2);
    // Record 0 is unsupported, so the selection of 0 moves to record 1, the first supported one.
    EXPECT_EQ(g_UpdaterInfo.m_iDeviceSelected, 1) << "drive 0 is not offered: the first that is";
    EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_NONE);

    // Once the queue is done, a request starts a thread of its own again.
    ASSERT_TRUE(engine.runDeviceScanThread());
    // The queued scan has already run, so this request creates a new thread.
    EXPECT_NE(engine.mScanThread, first);
    EXPECT_EQ(win::WaitForSingleObject(first, 0), win::WAIT_FAILED) << "the old handle is closed";
    EXPECT_EQ(win::WaitForSingleObject(engine.mScanThread, 15000), win::WAIT_OBJECT_0);
    engine.ReleaseEngine();
}

TEST(ScanThread, StopCutsTheScanShortAndWaitsForIt) {
    struct Case {
        const char* name;
        int readPauseMs;       // each record read of the engine takes this long
        bool stopInsideEngine; // stop while a read is in the engine, else during the message
        int totalAfter;        // what the inventory counts once stopped
    };
    // In the first case, the stop lands while the first 300 ms read is inside the engine, so
    // nothing is stored. In the second, reads take no time, and the stop comes after the total of
    // 4 was stored.
    const Case cases[] = {
        {"inside the engine: the inventory stays as it was", 300, true, 99},
        {"during the scanning message: the scan is stored, no drive chosen", 0, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine(ProfileWithDrives({Drive("Qelvari QX500 256GB", "A", "R0100000", 0),
                                               Drive("Qelvari QX500 512GB", "B", "R0100000", 1),
                                               Drive("Qelvari QX500 256GB", "C", "R0100000", 2),
                                               Drive("Qelvari QX500 512GB", "D", "R0100000", 3)}));
        Engine engine;
        Prepare(machine, engine);
        qzutest::SlowDownRecordReads(engine, c.readPauseMs);
        g_UpdaterInfo.m_iTotalDevices = 99;
        g_UpdaterInfo.m_iDeviceSelected = 7;

        ASSERT_TRUE(engine.runDeviceScanThread());
        // The queued request must be dropped by the stop as well.
        ASSERT_TRUE(engine.runDeviceScanThread()) << "queued behind the running scan";
        if (c.stopInsideEngine) {
            // This spins until the first slowed read has entered the engine.
            while (qzutest::SlowRecordReads::begun == 0)
                win::Sleep(1);
        } else {
            ASSERT_TRUE(WaitForTotal(4));
        }
        auto asked = Clock::now();
        // StopScans must return within a second, although the message alone would last 4 s.
        engine.StopScans();
        EXPECT_LT(MillisecondsSince(asked), 1000) << "the 4 s message wait is cut short";

        EXPECT_EQ(win::WaitForSingleObject(engine.mScanThread, 0), win::WAIT_OBJECT_0)
            << "the thread has ended when StopScans returns";
        // Equal counts show that StopScans waited for the read in progress to leave the engine.
        EXPECT_EQ(qzutest::SlowRecordReads::begun, qzutest::SlowRecordReads::ended)
            << "no read is left inside the engine";
        EXPECT_EQ(g_UpdaterInfo.m_iTotalDevices, c.totalAfter);
        EXPECT_EQ(g_UpdaterInfo.m_iDeviceSelected, 7) << "the window steps are skipped";
        EXPECT_EQ(engine.mScanThreadRunning, 0);
        EXPECT_FALSE(engine.runDeviceScanThread()) << "no scan starts once stopped";
        engine.ReleaseEngine();
    }
}

TEST(ScanThread, AnUpdateWaitsForTheScanAndHoldsTheNextOne) {
    TestMachine machine(ProfileWithDrives({Drive("Qelvari QX500 256GB", "A", "R0100000", 0)}));
    Engine engine;
    Prepare(machine, engine);
    g_UpdaterInfo.m_iTotalDevices = 99;

    auto start = Clock::now();
    ASSERT_TRUE(engine.runDeviceScanThread());
    win::HANDLE first = engine.mScanThread;
    ASSERT_TRUE(WaitForTotal(1));
    std::atomic<long long> begunAfter{-1};
    // On another thread, BeginUpdate blocks while the scan runs. The time it took to return is
    // recorded.
    std::thread update([&] {
        if (engine.BeginUpdate())
            begunAfter = MillisecondsSince(start);
    });
    update.join();
    // Four seconds is the scan's minimum message time, so the update began only after the scan
    // ended.
    EXPECT_GE(begunAfter, 4000) << "the update began once the scan was done";
    EXPECT_EQ(win::WaitForSingleObject(first, 0), win::WAIT_OBJECT_0);

    // The request returns true, but it is held for as long as the update runs.
    ASSERT_TRUE(engine.runDeviceScanThread()) << "asked for during the update";
    EXPECT_EQ(engine.mScanThread, first) << "no scan starts while the update runs";
    engine.EndUpdate();
    // EndUpdate starts the held scan, so a new thread handle appears.
    EXPECT_NE(engine.mScanThread, first) << "the update's end starts the held scan";
    EXPECT_EQ(win::WaitForSingleObject(engine.mScanThread, 15000), win::WAIT_OBJECT_0);
    engine.ReleaseEngine();
}

TEST(ScanThread, StopReleasesAnUpdateWaitingForTheScan) {
    TestMachine machine(ProfileWithDrives({Drive("Qelvari QX500 256GB", "A", "R0100000", 0)}));
    Engine engine;
    Prepare(machine, engine);
    ASSERT_TRUE(engine.runDeviceScanThread());
    std::atomic<int> begun{-1};
    // BeginUpdate blocks behind the running scan. StopScans must release it with false, not with a
    // late true.
    std::thread update([&] { begun = engine.BeginUpdate() ? 1 : 0; });
    ASSERT_TRUE(WaitForTotal(1));
    auto asked = Clock::now();
    engine.StopScans();
    update.join();
    // Within one second, the stop ended the scan and the waiting update returned.
    EXPECT_LT(MillisecondsSince(asked), 1000);
    EXPECT_EQ(begun, 0) << "the program ends: the update must not begin";
    engine.ReleaseEngine();
}

} // namespace
