#pragma once
// Names and numbers every subsystem shares; nothing here depends on a subsystem.

/// Caption of the program's own message boxes.
inline constexpr const char* kProgramCaption = "Qelvari ZOD Urizavu";

/// The vendor download server's base address, built in.
inline constexpr const char* kVendorServer = "https://www.qelvari.example/";

/// How the program was started.
enum LaunchType { LAUNCH_CLEANUP = 0, LAUNCH_NORMAL = 1, LAUNCH_HELP = 2, LAUNCH_TEST = 4 };

/// Message numbers the message layer shows (m_Message_Type).
enum MessageType {
    MSG_NONE = 0,
    MSG_PLEASE_WAIT_CANCEL = 1,
    MSG_SCANNING = 2,
    MSG_RESTART_PREPARED = 10,
    MSG_OLD_REVISION = 12,
    MSG_UPDATE_FAILED = 17,
    MSG_RESTART_REFUSED = 21,
    MSG_SERVER_INFO_FAILED = 24,
    MSG_NO_INTERNET = 25,
    MSG_PASSWORD_LOCKED = 28,
    MSG_BOOT_UPDATE_RESULT = 40,  ///< the clean-up start's verdict on the boot-time update
    MSG_BOOT_PREPARING = 41,      ///< the boot-time update is being prepared
    MSG_BOOT_PREPARE_FAILED = 42, ///< the boot-time update could not be prepared
};
