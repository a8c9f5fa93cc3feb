#pragma once
// System facts of the machine: version record, processor, WOW64, rights, time.
#include "win/types.h"

#include <string>

namespace win {

struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
    char szCSDVersion[128] = {};
    WORD wServicePackMajor = 0;
    WORD wServicePackMinor = 0;
    WORD wSuiteMask = 0;
    BYTE wProductType = 0;
    BYTE wReserved = 0;
};

struct SYSTEM_INFO {
    WORD wProcessorArchitecture = 0;
    WORD wReserved = 0;
    DWORD dwPageSize = 0;
    void* lpMinimumApplicationAddress = nullptr;
    void* lpMaximumApplicationAddress = nullptr;
    uintptr_t dwActiveProcessorMask = 0;
    DWORD dwNumberOfProcessors = 0;
    DWORD dwProcessorType = 0;
    DWORD dwAllocationGranularity = 0;
    WORD wProcessorLevel = 0;
    WORD wProcessorRevision = 0;
};

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr WORD VER_SUITE_STORAGE_SERVER = 0x2000;
constexpr WORD VER_SUITE_WH_SERVER = 0x8000;
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr int SM_SERVERR2 = 89;

/// Fills the version record from the machine; false when the record size field is wrong.
BOOL GetVersionExA(OSVERSIONINFOEXA* info);
/// Processor facts as the 32-bit program sees them (x86 under WOW64).
void GetSystemInfo(SYSTEM_INFO* info);
/// Processor facts of the machine itself.
void GetNativeSystemInfo(SYSTEM_INFO* info);
HANDLE GetCurrentProcess();
BOOL IsWow64Process(HANDLE process, BOOL* wow64);
int GetSystemMetrics(int index);
/// The current user is an administrator of the machine.
BOOL IsUserAnAdmin();
/// CPUID of the real processor; the long-mode bit (leaf 0x80000001, EDX bit 29) follows the
/// machine when its profile overrides it.
void Cpuid(int regs[4], unsigned leaf);
/// Milliseconds since the host started, wrapping at 2^32.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
DWORD GetCurrentThreadId();

/// Ends the process at once with `code`: the standard streams are flushed, then no object is
/// destroyed and no exit handler runs, so threads still running never see state torn down.
[[noreturn]] void ExitProcess(unsigned code);

} // namespace win
