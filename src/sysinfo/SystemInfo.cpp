/*
 * Fills a SystemInfo once. It takes the version record from GetVersionExA, the processor
 * architecture from GetNativeSystemInfo where that function exists, and the long-mode bit from
 * CPUID. It also records whether the process runs under WOW64 and derives a version code from the
 * version numbers. m_bCollected makes later calls return at once.
 */
#include "sysinfo/SystemInfo.h"

#include "win/modules.h"

namespace {

using GetSystemInfoFn = void (*)(win::SYSTEM_INFO*);
using IsWow64ProcessFn = win::BOOL (*)(win::HANDLE, win::BOOL*);

int VersionCode(const win::OSVERSIONINFOEXA& v, win::WORD architecture) {
    bool workstation = v.wProductType == win::VER_NT_WORKSTATION;
    // Major and minor versions form one number: 6.1 gives 61, which is WINDOWS_7 on a workstation
    // and WINDOWS_SERVER_2008_R2 otherwise.
    switch (v.dwMajorVersion * 10 + v.dwMinorVersion) {
    case 50:
        return WINDOWS_2000;
    case 51:
        return WINDOWS_XP;
    case 52:
        // Version 5.2 is Server 2003 whenever any of these server marks is present.
        if (win::GetSystemMetrics(win::SM_SERVERR2) != 0 ||
            (v.wSuiteMask & win::VER_SUITE_STORAGE_SERVER) ||
            (v.wSuiteMask & win::VER_SUITE_WH_SERVER))
            return WINDOWS_SERVER_2003;
        // XP Professional x64 Edition carries the 5.2 kernel.
        if (workstation && architecture == win::PROCESSOR_ARCHITECTURE_AMD64)
            return WINDOWS_XP;
        return WINDOWS_SERVER_2003;
    case 60:
        return workstation ? WINDOWS_VISTA : WINDOWS_SERVER_2008;
    case 61:
        return workstation ? WINDOWS_7 : WINDOWS_SERVER_2008_R2;
    case 62:
        return workstation ? WINDOWS_8 : WINDOWS_SERVER_2012;
    case 63:
        return workstation ? WINDOWS_8_1 : WINDOWS_SERVER_2012_R2;
    default:
        return 0;
    }
}

} // namespace

int SystemInfo::CollectSystemInfo() {
    if (m_bCollected)
        return 1;
    m_osvi = win::OSVERSIONINFOEXA{};
    win::GetVersionExA(&m_osvi);

    // Older systems lack GetNativeSystemInfo and IsWow64Process: look them up at run time.
    win::HMODULE kernel32 = win::GetModuleHandleA("kernel32");
    win::SYSTEM_INFO si{};
    auto native =
        reinterpret_cast<GetSystemInfoFn>(win::GetProcAddress(kernel32, "GetNativeSystemInfo"));
    if (native)
        native(&si);
    else
        win::GetSystemInfo(&si);
    m_wProcessorArchitecture = si.wProcessorArchitecture;

    int regs[4] = {};
    win::Cpuid(regs, 0x80000001);
    // Bit 29 of EDX from extended leaf 0x80000001 is the long-mode flag.
    m_bIs64BitProcessor = (static_cast<unsigned>(regs[3]) >> 29) & 1;

    m_bIsWow64 = 0;
    auto isWow64 =
        reinterpret_cast<IsWow64ProcessFn>(win::GetProcAddress(kernel32, "IsWow64Process"));
    win::BOOL wow64 = 0;
    // Left at 0 when IsWow64Process is missing or fails.
    if (isWow64 && isWow64(win::GetCurrentProcess(), &wow64))
        m_bIsWow64 = wow64 ? 1 : 0;

    // Only NT kernels from 5.0 on get a code; otherwise m_iWindowsVersion keeps its earlier value.
    if (m_osvi.dwPlatformId == win::VER_PLATFORM_WIN32_NT && m_osvi.dwMajorVersion > 4)
        m_iWindowsVersion = VersionCode(m_osvi, m_wProcessorArchitecture);
    m_bCollected = true;
    return 1;
}
