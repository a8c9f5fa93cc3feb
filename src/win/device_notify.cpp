/*
 * Sends disk arrival and removal messages to registered windows by watching the machine's state
 * folder with inotify. Registration and removal run on the window thread through
 * CallOnWindowThread, so the registration map and the watch globals are used only there. The first
 * registration starts the watch and records the event list's current size. Removing the last
 * registration, by handle or by window, stops the watch. A change to the list file schedules
 * ReadAnnouncements, which gets records from machine::ReadDeviceChanges and sends each one as
 * WM_DEVICECHANGE to every matching window.
 */
#include "win/device_notify.h"

#include "win/debug.h"
#include "win/machine/device_events.h"
#include "win/machine/machine.h"
#include "win/messages.h"
#include "win/window_internal.h"
#include "win/window_thread.h"

#include <cstring>
#include <glib-unix.h>
#include <map>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win {
namespace {

// One window's filter. When allClasses is set by DEVICE_NOTIFY_ALL_INTERFACE_CLASSES, classGuid is
// not consulted.
struct Registration {
    HWND window = nullptr;
    GUID classGuid{};
    bool allClasses = false;
};

// Window thread only: the registrations and the watch on the machine's list.
std::map<uintptr_t, Registration> g_registrations;
// Handles start at 0xD000 and step by 4, so a handle is never the null value that
// RegisterDeviceNotificationA returns on failure.
uintptr_t g_nextRegistration = 0xD000;
guint g_watchSource = 0; // inotify on state/, in the window thread's loop
int g_watchFd = -1;
std::string g_listPath;
// The list file's size when the watch started, or 0 if it did not exist; it is passed with
// g_listPath to ReadDeviceChanges.
uint64_t g_offset = 0;

bool SameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Builds one variable-length record: the bytes up to dbcc_name plus the name and its terminating
// zero, with dbcc_size covering the whole buffer. For example, a 10-byte name gives 28 + 11 = 39
// bytes. The class reported is always the disk interface class.
void Deliver(const machine::DeviceChangeRecord& record) {
    std::vector<char> buffer(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) +
                             record.interfaceName.size() + 1);
    auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(buffer.data());
    broadcast->dbcc_size = static_cast<DWORD>(buffer.size());
    broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    broadcast->dbcc_reserved = 0;
    broadcast->dbcc_classguid = GUID_DEVINTERFACE_DISK;
    std::memcpy(broadcast->dbcc_name, record.interfaceName.c_str(),
                record.interfaceName.size() + 1);
    WPARAM event = record.change == machine::DeviceChange::Arrival ? DBT_DEVICEARRIVAL
                                                                   : DBT_DEVICEREMOVECOMPLETE;
    std::vector<HWND> windows; // a handler may register or unregister
    for (auto& [id, r] : g_registrations)
        if (r.allClasses || SameGuid(r.classGuid, GUID_DEVINTERFACE_DISK))
            windows.push_back(r.window);
    // lParam points into `buffer`, which is freed when Deliver returns.
    for (HWND hwnd : windows)
        SendMessageA(hwnd, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(broadcast));
}

// Reading errors are traced to standard error and skipped; the records that were read are still
// delivered, in order.
void ReadAnnouncements() {
    std::vector<std::string> errors;
    auto records = machine::ReadDeviceChanges(g_listPath, g_offset, errors);
    for (const std::string& e : errors)
        OutputDebugStringA(("win: device notification skipped: " + e + "\n").c_str());
    for (const auto& record : records)
        Deliver(record);
}

// Walks the variable-length inotify events, each a header followed by len bytes of name. Only a
// change to the device events file counts; other files in the folder are ignored. The reading of
// the list is handed to RunWhenNoPageWait rather than done here.
gboolean OnStateChanged(gint fd, GIOCondition, gpointer) {
    alignas(inotify_event) char buffer[4096];
    bool listChanged = false;
    // The descriptor is nonblocking, so this loop drains every pending event and stops when read
    // returns 0 or fails.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            if (event->len && std::strcmp(event->name, machine::kDeviceEventsFile) == 0)
                listChanged = true;
            p += sizeof(inotify_event) + event->len;
        }
    }
    if (listChanged)
        detail::RunWhenNoPageWait(ReadAnnouncements);
    return G_SOURCE_CONTINUE;
}

// Repeated calls reuse a running watch. The folder is watched rather than the file, so that the
// file being created or renamed into place (IN_CREATE, IN_MOVED_TO) is seen as well as writes to
// it.
bool StartWatch() {
    if (g_watchSource)
        return true;
    g_listPath = machine::Current()->StatePath(machine::kDeviceEventsFile);
    struct stat st {};
    // If the file does not exist yet, the offset is 0, so a file created later is read from its
    // start.
    g_offset = ::stat(g_listPath.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    g_watchFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    std::string folder = g_listPath.substr(0, g_listPath.find_last_of('/'));
    if (g_watchFd < 0 ||
        ::inotify_add_watch(g_watchFd, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0) {
        if (g_watchFd >= 0)
            ::close(g_watchFd);
        g_watchFd = -1;
        return false;
    }
    g_watchSource = g_unix_fd_add(g_watchFd, G_IO_IN, OnStateChanged, nullptr);
    return true;
}

// Tears the watch down only when no registration is left and a watch is actually running.
void StopWatchWhenUnused() {
    if (!g_registrations.empty() || !g_watchSource)
        return;
    g_source_remove(g_watchSource);
    ::close(g_watchFd);
    g_watchSource = 0;
    g_watchFd = -1;
}

} // namespace

namespace detail {
// Drops every registration whose window is hwnd, then stops the watch if none remain.
void ForgetDeviceNotifications(HWND hwnd) {
    std::erase_if(g_registrations, [hwnd](const auto& r) { return r.second.window == hwnd; });
    StopWatchWhenUnused();
}
} // namespace detail

// Validates and inserts on the window thread. The lambda returns the new handle, or 0 with the
// reason left in `error`, which becomes the last error after the call. Checks run in order: flags,
// filter type and size, window, then starting the watch.
HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, const void* filter, DWORD flags) {
    DWORD error = ERROR_SUCCESS;
    auto id = detail::CallOnWindowThread(
        nullptr,
        [&]() -> LRESULT {
            auto* f = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(filter);
            // Flags may only be DEVICE_NOTIFY_WINDOW_HANDLE (0), optionally with the all-classes
            // bit. For example, 0x4 passes and 0x1 fails.
            if ((flags & ~DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != DEVICE_NOTIFY_WINDOW_HANDLE) {
                error = ERROR_INVALID_PARAMETER;
                return 0;
            }
            if (!f || f->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
                f->dbcc_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_A)) {
                error = ERROR_INVALID_DATA;
                return 0;
            }
            if (!IsWindow(recipient) || recipient == GetDesktopWindow()) {
                error = ERROR_INVALID_WINDOW_HANDLE;
                return 0;
            }
            // When the inotify setup fails, the call reports ERROR_NOT_SUPPORTED and no
            // registration is stored.
            if (!StartWatch()) {
                error = ERROR_NOT_SUPPORTED;
                return 0;
            }
            uintptr_t handle = g_nextRegistration;
            g_nextRegistration += 4;
            g_registrations[handle] = {recipient, f->dbcc_classguid,
                                       (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0};
            return static_cast<LRESULT>(handle);
        },
        0);
    SetLastError(error);
    return reinterpret_cast<HDEVNOTIFY>(id);
}

// Erases the registration by handle on the window thread. An unknown or already removed handle
// erases nothing and gives FALSE with ERROR_INVALID_HANDLE.
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) {
    BOOL done = static_cast<BOOL>(detail::CallOnWindowThread(
        nullptr,
        [notification]() -> LRESULT {
            if (!g_registrations.erase(reinterpret_cast<uintptr_t>(notification)))
                return 0;
            StopWatchWhenUnused();
            return 1;
        },
        0));
    SetLastError(done ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
    return done;
}

} // namespace win
