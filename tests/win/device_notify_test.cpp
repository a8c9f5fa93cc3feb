// Disks announced by the machine reach the windows registered for the disk interface class.
#include "support/TestMachine.h"
#include "support/WindowTestSupport.h"
#include "win/device_notify.h"
#include "win/machine/device_events.h"
#include "win/machine/machine.h"
#include "win/messages.h"
#include "win/system.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using win::machine::DeviceChange;

// One WM_DEVICECHANGE as the window procedure saw it: the window, the event, and the record's type
// and name.
struct Delivered {
    win::HWND window;
    win::WPARAM event;
    win::DWORD type;
    std::string name;
};
// The window procedure writes through this pointer. The test points it at its own vector before
// any window exists and clears it at the end.
std::vector<Delivered>* g_delivered = nullptr; // window thread

// Other messages get the default handling. The second device message posts quit with 0, which is
// how the test learns both arrived.
win::LRESULT Proc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message != win::WM_DEVICECHANGE)
        return win::DefWindowProcA(hwnd, message, wParam, lParam);
    auto* record = reinterpret_cast<const win::DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
    g_delivered->push_back({hwnd, wParam, record->dbcc_devicetype, record->dbcc_name});
    if (g_delivered->size() == 2)
        win::PostQuitMessage(0);
    return 0;
}

// The filter asks for disk interfaces. Its size, device type and class all have to be right, or
// registration is refused.
win::DEV_BROADCAST_DEVICEINTERFACE_A DiskFilter() {
    win::DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = win::DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = win::GUID_DEVINTERFACE_DISK;
    return filter;
}

TEST(DeviceNotifications, AnnouncedDisksReachRegisteredWindowsOnly) {
    qzutest::TestMachine machine;
    std::vector<Delivered> delivered;
    g_delivered = &delivered;
    // An announcement made before registering is old news.
    ASSERT_TRUE(win::machine::AnnounceDeviceChange(DeviceChange::Arrival, "\\\\?\\IDE#old"));
    win::HWND listening = win::CreateWindowExA(0, "l", 0, 0, 0, 1, 1, nullptr, &Proc, nullptr);
    // Both windows share Proc, but only "listening" registers. Any message for "other" would show
    // up in delivered with its handle.
    win::HWND other = win::CreateWindowExA(0, "o", 0, 0, 0, 1, 1, nullptr, &Proc, nullptr);
    ASSERT_NE(listening, nullptr) << "a display is needed (xvfb-run)";
    auto filter = DiskFilter();
    win::HDEVNOTIFY registration =
        win::RegisterDeviceNotificationA(listening, &filter, win::DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE(registration, nullptr);
    const std::string arrived =
        "\\\\?\\IDE#DiskQelvari_ZOD#4&1&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
    const std::string removed =
        "\\\\?\\USBSTOR#Disk&Ven_Stick#1&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
    std::thread tool([&] {
        win::machine::AnnounceDeviceChange(DeviceChange::Arrival, arrived);
        win::machine::AnnounceDeviceChange(DeviceChange::Removal, removed);
    });
    std::atomic<bool> finished{false};
    // Polls in 50 ms steps for up to 20000 ms. If the announcements have not ended the loop by
    // then, it posts quit with 1 so the loop check fails instead of hanging.
    std::thread watchdog([&] {
        for (int waited = 0; waited < 20000 && !finished; waited += 50)
            win::Sleep(50);
        if (!finished)
            win::PostQuitMessage(1);
    });
    EXPECT_EQ(qzutest::RunMessageLoop(), 0) << "both announcements arrive in time";
    finished = true;
    watchdog.join();
    tool.join();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].window, listening);
    EXPECT_EQ(delivered[0].event, win::DBT_DEVICEARRIVAL);
    EXPECT_EQ(delivered[0].type, win::DBT_DEVTYP_DEVICEINTERFACE);
    EXPECT_EQ(delivered[0].name, arrived);
    EXPECT_EQ(delivered[1].window, listening);
    EXPECT_EQ(delivered[1].event, win::DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(delivered[1].name, removed);
    EXPECT_TRUE(win::UnregisterDeviceNotification(registration));
    // A second unregister of the same handle fails and sets ERROR_INVALID_HANDLE.
    EXPECT_FALSE(win::UnregisterDeviceNotification(registration));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    win::DestroyWindow(listening);
    win::DestroyWindow(other);
    // Cleared so that no later message can write into this test's vector after it is gone.
    g_delivered = nullptr;
}

TEST(DeviceNotifications, RegistrationRefusesWhatItCannotServe) {
    qzutest::TestMachine machine;
    win::HWND window = win::CreateWindowExA(0, "w", 0, 0, 0, 1, 1, nullptr, &Proc, nullptr);
    ASSERT_NE(window, nullptr) << "a display is needed (xvfb-run)";
    auto good = DiskFilter();
    auto otherType = good;
    otherType.dbcc_devicetype = 2;
    auto shortFilter = good;
    // A size of 12 is smaller than the filter structure.
    shortFilter.dbcc_size = 12;
    win::HWND gone = win::CreateWindowExA(0, "g", 0, 0, 0, 1, 1, nullptr, &Proc, nullptr);
    // Destroyed at once, so the handle names no window any more.
    win::DestroyWindow(gone);
    struct Case {
        const char* name;
        win::HANDLE recipient;
        const void* filter;
        win::DWORD flags;
        win::DWORD error;
    } cases[] = {
        {"service recipient", window, &good, 1, win::ERROR_INVALID_PARAMETER},
        {"no filter", window, nullptr, 0, win::ERROR_INVALID_DATA},
        {"filter of another type", window, &otherType, 0, win::ERROR_INVALID_DATA},
        {"filter too short", window, &shortFilter, 0, win::ERROR_INVALID_DATA},
        {"window gone", gone, &good, 0, win::ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(win::RegisterDeviceNotificationA(c.recipient, c.filter, c.flags), nullptr);
        EXPECT_EQ(win::GetLastError(), c.error);
    }
    win::DestroyWindow(window);
}

TEST(DeviceNotifications, ListReaderTakesWholeRecordsAndNamesDamagedOnes) {
    qzutest::TempFolder folder;
    std::string list = folder.path + "/device-events.jsonl";
    // Each line is one JSON record. The file holds two good records, a line that is not JSON, an
    // unknown change "sideways", and a last line with no line break.
    qzutest::WriteHostFile(list, "{\"change\":\"arrival\",\"name\":\"A\"}\n"
                                 "not json\n"
                                 "{\"change\":\"sideways\",\"name\":\"B\"}\n"
                                 "{\"change\":\"removal\",\"name\":\"C\"}\n"
                                 "{\"change\":\"arrival\",\"na");
    uint64_t offset = 0;
    std::vector<std::string> errors;
    auto records = win::machine::ReadDeviceChanges(list, offset, errors);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].interfaceName, "A");
    EXPECT_EQ(records[0].change, DeviceChange::Arrival);
    EXPECT_EQ(records[1].interfaceName, "C");
    EXPECT_EQ(records[1].change, DeviceChange::Removal);
    // Both the non-JSON line and the unknown change are reported. The unfinished last line is
    // neither read nor reported.
    ASSERT_EQ(errors.size(), 2u);
    // The first record plus its line break is 32 bytes, so the damaged line starts at byte 32.
    EXPECT_NE(errors[0].find(list + ": damaged record at byte 32"), std::string::npos) << errors[0];
    // The unfinished line is read once it is whole.
    std::string whole = qzutest::ReadHostFile(list) + "me\":\"D\"}\n";
    qzutest::WriteHostFile(list, whole);
    // Reading resumes at the saved offset, which stopped before the unfinished line. Now that the
    // line is complete, only D is returned, and the offset reaches the end of the file.
    records = win::machine::ReadDeviceChanges(list, offset, errors);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].interfaceName, "D");
    EXPECT_EQ(offset, whole.size());
}

} // namespace
