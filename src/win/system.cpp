/*
 * System queries are answered from two sources. The version record, architecture, WOW64, server R2
 * and administrator answers come from the machine's profile. The processor count, CPUID, clock and
 * thread id come from the host. GetSystemInfo and GetNativeSystemInfo differ only when the profile
 * sets WOW64.
 */
#include "win/system.h"

#include "win/machine/machine.h"

#include <chrono>
#include <cpuid.h>
#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace win {
namespace {

// Page size and allocation granularity are fixed values. hardware_concurrency may return 0 when
// the count is unknown, and then 0 processors are reported.
void FillSystemInfo(SYSTEM_INFO* info, WORD architecture) {
    *info = SYSTEM_INFO{};
    info->wProcessorArchitecture = architecture;
    info->dwPageSize = 4096;
    info->dwNumberOfProcessors = static_cast<DWORD>(std::thread::hardware_concurrency());
    info->dwAllocationGranularity = 65536;
}

WORD NativeArchitecture() {
    // Only the exact text "x64" gives AMD64; any other value gives Intel.
    return machine::Current()->profile.windows.architecture == "x64" ? PROCESSOR_ARCHITECTURE_AMD64
                                                                     : PROCESSOR_ARCHITECTURE_INTEL;
}

} // namespace

BOOL GetVersionExA(OSVERSIONINFOEXA* info) {
    // The size must match exactly; the struct's default initializer sets it.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const auto& w = machine::Current()->profile.windows;
    info->dwMajorVersion = w.major;
    info->dwMinorVersion = w.minor;
    info->dwBuildNumber = w.build;
    info->dwPlatformId = w.platformId;
    // Zeroing first and copying at most 127 characters keeps the text zero-terminated; a longer
    // service-pack name is cut.
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    std::strncpy(info->szCSDVersion, w.servicePack.c_str(), sizeof info->szCSDVersion - 1);
    info->wServicePackMajor = w.servicePackMajor;
    info->wServicePackMinor = w.servicePackMinor;
    info->wSuiteMask = w.suiteMask;
    info->wProductType = w.productType;
    return 1;
}

void GetSystemInfo(SYSTEM_INFO* info) {
    const auto& w = machine::Current()->profile.windows;
    // Under WOW64 the program sees x86 even on an x64 machine.
    FillSystemInfo(info, w.wow64 ? PROCESSOR_ARCHITECTURE_INTEL : NativeArchitecture());
}

void GetNativeSystemInfo(SYSTEM_INFO* info) {
    FillSystemInfo(info, NativeArchitecture());
}

HANDLE GetCurrentProcess() {
    // An all-ones pointer, compared by OpenProcessToken to recognise the current process.
    return reinterpret_cast<HANDLE>(~uintptr_t{0});
}

// The handle is ignored: the answer is the profile's, for any process.
BOOL IsWow64Process(HANDLE, BOOL* wow64) {
    if (!wow64) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *wow64 = machine::Current()->profile.windows.wow64 ? 1 : 0;
    return 1;
}

int GetSystemMetrics(int index) {
    // Only SM_SERVERR2 is answered; every other index gives 0.
    if (index == SM_SERVERR2)
        return machine::Current()->profile.windows.serverR2 ? 1 : 0;
    return 0;
}

BOOL IsUserAnAdmin() {
    return machine::Current()->profile.administrator ? 1 : 0;
}

void Cpuid(int regs[4], unsigned leaf) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    __get_cpuid(leaf, &a, &b, &c, &d);
    if (leaf == 0x80000001) {
        // An unset override keeps the real bit. Set to false, EDX 0x20000000 becomes 0; set to
        // true, bit 29 is set.
        if (auto longMode = machine::Current()->profile.windows.longMode)
            d = *longMode ? (d | (1u << 29)) : (d & ~(1u << 29));
    }
    regs[0] = static_cast<int>(a);
    regs[1] = static_cast<int>(b);
    regs[2] = static_cast<int>(c);
    regs[3] = static_cast<int>(d);
}

DWORD GetTickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Truncated to 32 bits: 4,294,967,296 ms, about 49.7 days, reads as 0.
    return static_cast<DWORD>(ms);
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetCurrentThreadId() {
    // The kernel's thread id, which differs for each thread of the process.
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

void ExitProcess(unsigned code) {
    // The trace goes straight to the descriptor; only the C and C++ streams hold buffers.
    std::fflush(nullptr);
    ::_exit(static_cast<int>(code));
}

} // namespace win
