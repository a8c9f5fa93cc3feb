#pragma once
// Disk arrival and removal notifications: a window registered for the disk interface class gets
// WM_DEVICECHANGE when the machine announces a disk (win/machine/device_events.h).
#include "win/devices.h"
#include "win/window.h"

#include <cstddef>

namespace win {

using HDEVNOTIFY = void*;

constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0x0;
constexpr DWORD DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 0x4;
constexpr DWORD ERROR_INVALID_DATA = 13;

inline constexpr GUID GUID_DEVINTERFACE_DISK{
    0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

struct DEV_BROADCAST_HDR {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};

/// The filter a window registers with, and the record WM_DEVICECHANGE's lParam points to (its
/// name runs past the structure, dbcc_size covering it).
struct DEV_BROADCAST_DEVICEINTERFACE_A {
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    char dbcc_name[1];
};
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_devicetype) == 4);
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_classguid) == 12);
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) == 28);
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) == 32);

/// Registers window `recipient` for the interface class of `filter` (a
/// DEV_BROADCAST_DEVICEINTERFACE_A; DEVICE_NOTIFY_ALL_INTERFACE_CLASSES: any class). Only window
/// recipients: null with ERROR_INVALID_PARAMETER for other flags, ERROR_INVALID_DATA for a
/// filter of another type or size, ERROR_INVALID_WINDOW_HANDLE for a stale window. Announcements
/// made before the registration are not delivered.
HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, const void* filter, DWORD flags);
/// FALSE with ERROR_INVALID_HANDLE for a registration that does not exist.
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

} // namespace win
