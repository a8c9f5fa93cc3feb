// Extraction of a release from a large program file, against a plain copy of the same file through
// a buffer of the same size. Reports the time ratio and how far the resident memory rises during
// the extraction, for program files of 64 and 256 MiB, so growth with the file size shows.
//
//   bench_payload [--benchmark_filter=...]
#include "app/Payload.h"
#include "app/MarkerSearch.h"
#include "core/PayloadMarkers.h"
#include "core/UpdaterInfo.h"
#include "support/TestMachine.h"
#include "win/files.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr size_t kMiB = 1024 * 1024;
const std::string kExe = "C:\\rel\\prog.exe";
const std::string kWork = "C:\\Temp\\QelvariZODUrizavu\\";
const std::string kCopy = "C:\\Temp\\copy.bin";

// Random bytes from a fast generator: no marker turns up in them.
void AppendRandom(std::ofstream& out, size_t size, uint64_t seed) {
    std::string chunk(kMiB, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    while (size > 0) {
        size_t n = std::min(size, chunk.size());
        for (size_t i = 0; i + 8 <= n; i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(&chunk[i], &x, 8);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        size -= n;
    }
}

// A program file of `size` bytes: 1 MiB of program, then a release whose raw image fills the rest.
void WriteProgram(const std::string& host, size_t size) {
    using namespace payload;
    std::string head = std::string(kOptionMarker) + "\r\n" + std::string(kNoFwCheckMarker) +
                       "\r\n" + std::string(kProfileMarker) + "\r\n" +
                       "\"Qelvari QX500 256GB\",\"R0100000\",\"R0200000\",\"R0200000.flu\","
                       "\"qelupdater.exe\",\"\",\"S\",\"QELVARI\"\r\n" +
                       std::string(kStartMarker);
    size_t image = size - kMiB - head.size() - kEndMarker.size() - 8;
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    AppendRandom(out, kMiB, 1);
    out << head;
    AppendRandom(out, image, 2);
    out << kEndMarker << std::string(8, '\0');
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Read and write through one buffer the size of the extraction's window.
void CopyFile(const std::string& from, const std::string& to) {
    win::FILE* in = win::fopen(from, "rb");
    win::FILE* out = win::fopen(to, "wb");
    auto buffer = std::make_unique<char[]>(MarkerWindow::kSize);
    for (size_t n; (n = win::fread(buffer.get(), 1, MarkerWindow::kSize, in)) > 0;)
        win::fwrite(buffer.get(), 1, n, out);
    win::fclose(out);
    win::fclose(in);
}

// A field of /proc/self/status in KiB.
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// Lets the high-water mark of resident memory start again from what is resident now.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

void BM_ExtractVersusCopy(benchmark::State& state) {
    qzutest::TestMachine machine;
    std::filesystem::create_directories(machine.Host("C:\\rel"));
    std::filesystem::create_directories(machine.Host(kWork));
    const size_t size = static_cast<size_t>(state.range(0)) * kMiB;
    WriteProgram(machine.Host(kExe), size);
    g_UpdaterInfo.m_strExePath = kExe;
    g_UpdaterInfo.m_strTmpPath = kWork;

    // Warm the page cache so both sides read the same way.
    CopyFile(kExe, kCopy);
    double extract = 0, copy = 0;
    long growth = -1, peak = 0; // growth stays -1 where the high-water mark cannot be reset
    for (auto _ : state) {
        bool peakReset = ResetPeak();
        long before = StatusKiB("VmRSS:");
        auto t0 = std::chrono::steady_clock::now();
        g_UpdaterInfo.m_bNoFwCheck = 0;
        if (!extractDataFiles())
            state.SkipWithError("extraction failed");
        auto t1 = std::chrono::steady_clock::now();
        long highWater = StatusKiB("VmHWM:");
        peak = std::max(peak, highWater);
        if (peakReset)
            growth = std::max(growth, highWater - before);
        CopyFile(kExe, kCopy);
        auto t2 = std::chrono::steady_clock::now();
        extract += Seconds(t1 - t0);
        copy += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    if (std::filesystem::file_size(machine.Host(kWork + "update.flu")) + 2 * kMiB < size)
        state.SkipWithError("image not extracted whole");
    state.counters["copy_ms"] = 1000 * copy / static_cast<double>(state.iterations());
    state.counters["ratio"] = extract / copy;
    state.counters["rss_growth_KiB"] = static_cast<double>(growth);
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

} // namespace

BENCHMARK(BM_ExtractVersusCopy)
    ->Arg(64)
    ->Arg(256)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK_MAIN();
