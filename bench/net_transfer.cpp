// The HTTP transfer against the curl command line, side by side on one local HTTPS server:
// - the online check of one drive as the program runs it (the index, then for three property
//   files the size query and the download, each file read), against the same seven requests
//   made by curl one after another (the size queries as HEAD requests);
// - the four downloads of the check alone, against four curl runs one after another;
// - a 1 GiB download against "curl -o", as throughput.
// Counters give the ratios (time ours/curl for the check, throughput ours/curl for the GiB).
//
//   bench_net_transfer [--benchmark_filter=...]
#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"
#include "net/HttpTransfer.h"
#include "support/LocalServer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kBase = "https://www.qelvari.example/";
constexpr const char* kDevices = "QelvariZODUrizavu/config/devices/";
constexpr size_t kGiB = size_t{1} << 30;
const std::vector<std::string> kPropertyFiles{"qx100_a.xml", "qx100_b.xml", "qx100_c.xml"};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// One iteration's two sides: ours, the time the benchmark reports, and curl's. A failed
// transfer ends the run.
void Record(benchmark::State& state, bool ok, Clock::duration ours, Clock::duration curl,
            double& oursTotal, double& curlTotal) {
    if (!ok)
        state.SkipWithError("a transfer failed");
    oursTotal += Seconds(ours);
    curlTotal += Seconds(curl);
    state.SetIterationTime(Seconds(ours));
}

// A local HTTPS server for the vendor's name, and a machine that reaches and trusts it.
struct Site {
    Site() {
        std::string index = "<lista_devices><lista_device model=\"QX100\">";
        for (const std::string& file : kPropertyFiles) {
            index += "<url>" + std::string(kDevices) + file + "</url>";
            server.Serve("/" + std::string(kDevices) + file,
                         "<ffu><model>Qelvari QX100 128GB</model><fwversion>R0300000</fwversion>" +
                             std::string(900, ' ') + "</ffu>");
        }
        server.Serve("/" + std::string(kDevices) + "lista_devices.xml",
                     index + "</lista_device></lista_devices>");
        server.Routes().Get("/gib", [](const httplib::Request&, httplib::Response& res) {
            auto block = std::make_shared<std::string>(64 * 1024, 'q');
            res.set_content_provider(kGiB, "application/octet-stream",
                                     [block](size_t, size_t length, httplib::DataSink& sink) {
                                         return sink.write(block->data(),
                                                           std::min(length, block->size()));
                                     });
        });
        server.Start();
        machine = std::make_unique<qzutest::TestMachine>(
            qzutest::OnlineProfile({{"www.qelvari.example:443", server.port}}));
        qzutest::TrustTestAuthority(*machine);
        std::filesystem::create_directories(machine->Host("C:\\Temp"));
    }

    // One curl run, as a person would type it, against the same server and authority; a HEAD
    // request when `hostFile` is empty.
    bool Curl(const std::string& url, const std::string& hostFile) {
        std::vector<std::string> argv{"/usr/bin/curl",
                                      "-sS",
                                      "--fail",
                                      "--noproxy",
                                      "*",
                                      "--cacert",
                                      machine->folder + "/certs/ca.pem",
                                      "--connect-to",
                                      "www.qelvari.example:443:127.0.0.1:" +
                                          std::to_string(server.port)};
        for (const std::string& arg : hostFile.empty()
                                          ? std::vector<std::string>{"-I", "-o", "/dev/null"}
                                          : std::vector<std::string>{"-o", hostFile})
            argv.push_back(arg);
        argv.push_back(url);
        qzutest::ProcessResult r = qzutest::RunProcess(argv, {}, 600);
        if (r.exitCode != 0)
            std::fprintf(stderr, "curl: %s\n", r.err.c_str());
        return r.exitCode == 0;
    }

    qzutest::LocalServer server{&qzutest::TestCertificates::Get().server};
    std::unique_ptr<qzutest::TestMachine> machine;
};

// The check reads drive 0 as a QX100, which every property file names and none offers newer
// firmware to, so all three are fetched.
void BM_OnlineCheck(benchmark::State& state) {
    Site site;
    UpdaterInfo& info = g_UpdaterInfo;
    info.m_strTmpPath = "C:\\Temp\\";
    info.m_strMainUrl = kBase;
    {
        auto lock = LockInventory();
        std::snprintf(info.m_arrDevices[0].m_rec.model, sizeof info.m_arrDevices[0].m_rec.model,
                      "%s", "Qelvari QX100 128GB");
        std::snprintf(info.m_arrDevices[0].m_rec.revision,
                      sizeof info.m_arrDevices[0].m_rec.revision, "%s", "R0100000");
    }
    FirmwareUpdate& update = info.m_arrDevices[0].m_firmware_update;
    const std::string index = site.machine->Host(info.m_strTmpPath + "lista_devices.xml");
    double check = 0, curl = 0;
    for (auto _ : state) {
        std::filesystem::remove(index); // each check downloads the index afresh
        auto t0 = Clock::now();
        bool ok = update.CheckUpdate(0) == 0 && update.m_bIsNew == 0;
        auto t1 = Clock::now();
        const std::string devices = std::string(kBase) + kDevices;
        ok = ok && site.Curl(devices + "lista_devices.xml",
                             site.machine->Host("C:\\Temp\\curl-lista_devices.xml"));
        for (const std::string& file : kPropertyFiles)
            ok = ok && site.Curl(devices + file, "") &&
                 site.Curl(devices + file, site.machine->Host("C:\\Temp\\curl-" + file));
        Record(state, ok, t1 - t0, Clock::now() - t1, check, curl);
    }
    double n = static_cast<double>(state.iterations());
    state.counters["check_ms"] = 1000 * check / n;
    state.counters["curl_ms"] = 1000 * curl / n;
    state.counters["ratio_check"] = check / curl;
}

void BM_CheckDownloads(benchmark::State& state) {
    Site site;
    const std::string work = "C:\\Temp\\";
    std::vector<std::string> names{"lista_devices.xml"};
    names.insert(names.end(), kPropertyFiles.begin(), kPropertyFiles.end());
    double downloads = 0, curl = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool ok = true;
        for (const std::string& name : names)
            ok =
                ok && downloadObjectFromUrlToFile(std::string(kBase) + kDevices + name, work + name,
                                                  nullptr, 0, nullptr, 0, nullptr) == 0;
        auto t1 = Clock::now();
        for (const std::string& name : names)
            ok = ok && site.Curl(std::string(kBase) + kDevices + name,
                                 site.machine->Host(work + "curl-" + name));
        Record(state, ok, t1 - t0, Clock::now() - t1, downloads, curl);
    }
    double n = static_cast<double>(state.iterations());
    state.counters["downloads_ms"] = 1000 * downloads / n;
    state.counters["curl_ms"] = 1000 * curl / n;
    state.counters["ratio_downloads"] = downloads / curl;
}

void BM_GiBDownload(benchmark::State& state) {
    Site site;
    const std::string ours = "C:\\Temp\\gib.bin";
    const std::string theirs = site.machine->Host("C:\\Temp\\gib-curl.bin");
    double oursSeconds = 0, curlSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool ok = downloadObjectFromUrlToFile(std::string(kBase) + "gib", ours, nullptr, 0, nullptr,
                                              0, nullptr) == 0;
        auto t1 = Clock::now();
        ok = ok && site.Curl(std::string(kBase) + "gib", theirs);
        auto t2 = Clock::now();
        ok = ok && std::filesystem::file_size(site.machine->Host(ours)) == kGiB &&
             std::filesystem::file_size(theirs) == kGiB;
        std::filesystem::remove(site.machine->Host(ours));
        std::filesystem::remove(theirs);
        Record(state, ok, t1 - t0, t2 - t1, oursSeconds, curlSeconds);
    }
    double gib = static_cast<double>(state.iterations());
    state.counters["ours_MiB_per_s"] = 1024 * gib / oursSeconds;
    state.counters["curl_MiB_per_s"] = 1024 * gib / curlSeconds;
    state.counters["ratio_throughput"] = curlSeconds / oursSeconds;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kGiB));
}

} // namespace

BENCHMARK(BM_OnlineCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CheckDownloads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GiBDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
