#pragma once
// Operating system and processor facts, collected once at start-up.
#include "win/system.h"

/// Windows version codes.
enum WindowsVersionCode {
    WINDOWS_2000 = 0,
    WINDOWS_XP = 1,
    WINDOWS_SERVER_2003 = 2,
    WINDOWS_VISTA = 3,
    WINDOWS_SERVER_2008 = 4,
    WINDOWS_SERVER_2008_R2 = 5,
    WINDOWS_7 = 6,
    WINDOWS_SERVER_2012 = 7,
    WINDOWS_8 = 8,
    WINDOWS_SERVER_2012_R2 = 9,
    WINDOWS_8_1 = 10,
};

class SystemInfo {
  public:
    int m_iWindowsVersion = 0;   ///< version code; 0 before collection and for unknown versions
    int m_bIs64BitProcessor = 0; ///< the processor reports long mode
    int m_bIsWow64 = 0;          ///< 32-bit process on 64-bit Windows
    bool m_bCollected = false;
    win::OSVERSIONINFOEXA m_osvi{};
    win::WORD m_wProcessorArchitecture = 0;

    /// Collects the facts once; later calls return at once. Returns 1.
    int CollectSystemInfo();
};
