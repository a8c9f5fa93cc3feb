// The inventory lock against a scan that takes seconds: readers wait for no engine call and see
// the old inventory or the new one, never one half filled.
#include "engine/Engine.h"
#include "engine/Inventory.h"
#include "engine_test_support.h"
#include "support/SlowEngine.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

using namespace enginetest;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// LockInventory must not be held for the whole of DeviceScan. A reader's view of the total count
// must be either the 99 planted below or the final 5, never a value from a scan that has not
// finished.
TEST(InventoryLock, ReadersNeverWaitForTheScan) {
    std::vector<nlohmann::json> drives;
    for (int i = 0; i < 5; ++i)
        drives.push_back(Drive("Qelvari QX500 256GB", "S" + std::to_string(i), "R0100000", i));
    qzutest::TestMachine machine(ProfileWithDrives(drives));
    SetProgramFolders();
    WriteUpdateProfile(kWorkFolder,
                       {ProfileRow("Qelvari QX500 256GB", "R0100000", "R0200000", "R.flu")});
    qzutest::WriteHostFile(machine.Host(kWorkFolder + "update.flu"), "image");
    Engine engine;
    ASSERT_TRUE(engine.LoadEngine(EngineInWorkFolder()));
    // At 300 ms for each record read, the five drives keep the scan busy for at least 1500 ms.
    // That gives the reader loop below hundreds of samples.
    qzutest::SlowDownRecordReads(engine, 300);
    {
        // The marker 99 is written under the lock. Any total other than 99 or 5 then means the
        // scan published its records partway through.
        auto lock = LockInventory();
        g_UpdaterInfo.m_iTotalDevices = 99;
    }

    std::atomic<bool> done{false};
    auto started = Clock::now();
    std::thread scan([&] {
        engine.DeviceScan();
        done = true;
    });
    Clock::duration longestWait{};
    std::set<int> totalsSeen;
    // The loop polls every 5 ms until the scan thread finishes. Each pass times how long taking
    // the lock took and records the total it saw. A 200 ms limit is shorter than one 300 ms read,
    // so a reader held across even one read fails the wait check.
    while (!done) {
        auto asked = Clock::now();
        {
            auto lock = LockInventory();
            totalsSeen.insert(g_UpdaterInfo.m_iTotalDevices);
        }
        longestWait = std::max(longestWait, Clock::now() - asked);
        std::this_thread::sleep_for(milliseconds(5));
    }
    scan.join();
    auto scanTook = std::chrono::duration_cast<milliseconds>(Clock::now() - started).count();
    auto waited = std::chrono::duration_cast<milliseconds>(longestWait).count();

    EXPECT_GE(scanTook, 1500) << "five reads of 300 ms";
    EXPECT_LT(waited, 200) << "a reader waited for the scan";
    EXPECT_EQ(totalsSeen.count(99), 1u) << "the old inventory while the scan runs";
    // Once the two allowed values are removed, anything left is a total that was neither the old
    // nor the new inventory.
    totalsSeen.erase(99);
    totalsSeen.erase(5);
    EXPECT_TRUE(totalsSeen.empty()) << "an inventory half filled was seen";
    EXPECT_EQ(g_UpdaterInfo.m_iTotalDevices, 5);
    EXPECT_EQ(g_UpdaterInfo.m_iUpdatableDevices, 5);
    engine.ReleaseEngine();
}

} // namespace
