// downloadObjectFromUrlToFile against real local servers: results, files, statuses, traces,
// the progress calls from both threads, aborts, and the worker after its caller gave up.
#include "NetFixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Call {
    int phase, total;
    double soFar;
    int user;
    void* context;
    int flag;
};

// Records every progress call; `answer` decides what each returns. The report before the first
// byte carries no context, so the recorder is found through this pointer.
struct Recorder {
    std::mutex mutex;
    std::vector<Call> calls;
    std::function<int(const Call&)> answer;

    std::vector<Call> Calls(int phase) {
        std::lock_guard lock(mutex);
        std::vector<Call> of;
        for (const Call& c : calls)
            if (c.phase == phase)
                of.push_back(c);
        return of;
    }
};
std::atomic<Recorder*> g_recorder{nullptr};

int Record(int phase, int total, double soFar, int user, void* context, int flag) {
    Recorder* r = g_recorder.load();
    std::lock_guard lock(r->mutex);
    r->calls.push_back({phase, total, soFar, user, context, flag});
    return r->answer ? r->answer(r->calls.back()) : 0;
}

class Download : public NetFixture {
  protected:
    Download() { g_recorder = &recorder; }
    ~Download() override { g_recorder = nullptr; }

    DownloadProgress Progress() {
        DownloadProgress p;
        p.pfnCallback = Record;
        p.pContext = &recorder;
        p.nProgressFlag = 3;
        p.nUserValue = 7;
        return p;
    }

    Recorder recorder;
};

struct TransferCase {
    const char* name;
    std::string url;
    int protocol;
    int acceptAnyStatus;
    int result;
    int status;
    std::string file; // "<missing>" when no file may be left
    std::string trace;
    double minSeconds;
};

TEST_F(Download, ResultsFilesAndStatuses) {
    SetDownloadReceiveTimeout(1000);
    const std::string base = "https://www.qelvari.example";
    const std::string body = Pattern(kBodySize);
    const std::string target = kTarget;
    const TransferCase cases[] = {
        {"200 with a body", base + "/body", 0, 0, 0, 200, body,
         "DONE : saveHTTPFile to '" + target + "': 100000 bytesSaved", 0},
        {"200 with an empty body", base + "/empty", 0, 0, -1, 200, "<missing>",
         "DONE : saveHTTPFile to '" + target + "': 0 bytesSaved", 0},
        {"404", base + "/missing", 0, 0, -1, 404, "<missing>",
         "INFO : http status: 404, content-length: 12", 0},
        {"404 with any status accepted", base + "/missing", 0, 1, 0, 404, kMissingPage,
         "INFO : continuing regardless of fault status code", 0},
        {"body cut mid-way", base + "/cut", 0, 0, -1, 200, "<missing>",
         "ERROR: exception while downloading from http[/s]", 0},
        {"server stalls mid-way", base + "/stall", 0, 0, -1, 200, "<missing>",
         "ERROR: exception while downloading from http[/s]", 0.9},
        {"plain http", "http://www.qelvari.example/body", 0, 0, 0, 200, body, "", 0},
        {"protocol 2 makes an http URL secure", "http://www.qelvari.example:443/body", 2, 0, 0, 200,
         body, "", 0},
        {"an http URL on the secure port stays plain", "http://www.qelvari.example:443/body", 0, 0,
         -1, 0, "<missing>", "internet access exception: fetch failed (0x", 0},
        {"redirect from https to https", base + "/to-https", 0, 0, 0, 200, body, "", 0},
        {"redirect from http to https", "http://www.qelvari.example/to-https", 0, 0, 0, 200, body,
         "", 0},
        {"redirect from https to http refused", base + "/to-http", 0, 0, -1, 0, "<missing>",
         "fetch failed (0x2f08", 0},
        {"certificate of an unknown authority", base + ":8443/body", 0, 0, -1, 0, "<missing>",
         "fetch failed (0x2f0d", 0},
        {"certificate for another name", "https://other.qelvari.example/body", 0, 0, -1, 0,
         "<missing>", "fetch failed (0x2f06", 0},
        {"expired certificate", base + ":9443/body", 0, 0, -1, 0, "<missing>",
         "fetch failed (0x2f05", 0},
        {"no scheme", "www.qelvari.example/body", 0, 0, -2, 0, "<missing>",
         "update url couldn't be parsed. quitting update", 0},
        {"not http", "ftp://www.qelvari.example/body", 0, 0, -2, 0, "<missing>", "", 0},
    };
    for (const TransferCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(TargetHost());
        int status = -7;
        CaptureTrace();
        auto start = Clock::now();
        int result = downloadObjectFromUrlToFile(c.url, kTarget, nullptr, c.protocol, nullptr,
                                                 c.acceptAnyStatus, &status);
        double seconds = SecondsSince(start);
        std::string trace = Trace();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ReadTarget(), c.file);
        EXPECT_FALSE(PartialLeft());
        EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LT(seconds, 10.0);
    }
}

TEST_F(Download, ProgressCallsFromBothThreads) {
    DownloadProgress progress = Progress();
    ASSERT_EQ(downloadObjectFromUrlToFile("https://www.qelvari.example/body", kTarget, nullptr, 0,
                                          &progress, 0, nullptr),
              0);
    std::vector<Call> transfer = recorder.Calls(1);
    ASSERT_GE(transfer.size(), 3u);
    const Call& before = transfer.front();
    EXPECT_EQ(before.total, 1);
    EXPECT_EQ(before.soFar, 0.0);
    EXPECT_EQ(before.user, 1);
    EXPECT_EQ(before.context, nullptr);
    EXPECT_EQ(before.flag, 1);
    // One call per full block, then one for the short last block, then the closing call.
    size_t blocks = (kBodySize + 16383) / 16384;
    ASSERT_EQ(transfer.size(), 1 + blocks + 1);
    for (size_t i = 1; i <= blocks; ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        EXPECT_EQ(transfer[i].total, static_cast<int>(kBodySize));
        EXPECT_EQ(transfer[i].soFar, static_cast<double>(std::min(i * 16384, kBodySize)));
        EXPECT_EQ(transfer[i].user, 7);
        EXPECT_EQ(transfer[i].context, &recorder);
        EXPECT_EQ(transfer[i].flag, 3);
    }
    const Call& last = transfer.back();
    EXPECT_EQ(last.soFar, static_cast<double>(kBodySize));
    EXPECT_EQ(last.context, &recorder);
    EXPECT_EQ(last.flag, 1);
    for (const Call& poll : recorder.Calls(0)) {
        EXPECT_EQ(poll.total, 0);
        EXPECT_EQ(poll.soFar, 0.0);
        EXPECT_EQ(poll.user, 7);
        EXPECT_EQ(poll.context, &recorder);
        EXPECT_EQ(poll.flag, 1);
    }
}

TEST_F(Download, AbortDuringTheTransferKeepsNothing) {
    recorder.answer = [](const Call& c) { return c.phase == 1 && c.soFar >= 2 * 16384; };
    DownloadProgress progress = Progress();
    CaptureTrace();
    int result = downloadObjectFromUrlToFile("https://www.qelvari.example/big", kTarget, nullptr, 0,
                                             &progress, 0, nullptr);
    std::string trace = Trace();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ReadTarget(), "<missing>");
    EXPECT_FALSE(PartialLeft());
    EXPECT_NE(trace.find("INFO :aborted by user: saveHTTPFile to '" + std::string(kTarget) +
                         "': 32768 bytesSaved"),
              std::string::npos)
        << trace;
    // No closing call once the transfer was aborted.
    EXPECT_EQ(recorder.Calls(1).back().soFar, 2 * 16384.0);
    EXPECT_EQ(recorder.Calls(1).back().flag, 3);
}

TEST_F(Download, AbortOnTheWaitWhileTheServerIsSilent) {
    SetDownloadReceiveTimeout(8000); // the worker outlives the caller's grace period
    recorder.answer = [](const Call& c) { return c.phase == 0; };
    DownloadProgress progress = Progress();
    CaptureTrace();
    auto start = Clock::now();
    int result = downloadObjectFromUrlToFile("https://www.qelvari.example/silent", kTarget, nullptr,
                                             0, &progress, 0, nullptr);
    double seconds = SecondsSince(start);
    size_t callsAtReturn = recorder.Calls(0).size() + recorder.Calls(1).size();
    EXPECT_EQ(result, -999);
    EXPECT_EQ(recorder.Calls(0).size(), 10u); // ten checks of the grace period
    EXPECT_EQ(recorder.Calls(1).size(), 0u);
    EXPECT_GE(seconds, 1.7);
    EXPECT_LT(seconds, 4.0);

    // Giving up cancels the worker's request: it ends while the server still holds the answer,
    // without reporting to the gone caller or saving.
    for (int i = 0; i < 100 && RunningDownloadWorkers() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(RunningDownloadWorkers(), 0);
    https.Release();
    std::string trace = Trace();
    EXPECT_EQ(recorder.Calls(0).size() + recorder.Calls(1).size(), callsAtReturn);
    EXPECT_EQ(ReadTarget(), "<missing>");
    EXPECT_NE(
        trace.find("INFO: dl thread aborted remotely after cancel timeout exceeded (2000 ms)"),
        std::string::npos);
    EXPECT_NE(trace.find("internet access exception: fetch failed (0x2ef1 : The operation was "
                         "cancelled)"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("end thread_downloadObjectFromUrlToFile()"), std::string::npos);
}

TEST_F(Download, ACancelEndsASizeQuery) {
    std::atomic<bool> cancelled{false};
    recorder.answer = [&](const Call&) { return cancelled.load() ? 1 : 0; };
    DownloadProgress progress = Progress();
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancelled = true;
    });
    auto start = Clock::now();
    // The server holds the answer until released: only the cancel ends the query.
    int64_t size = GetRemoteFileSize("https://www.qelvari.example/silent", 0, &progress);
    double seconds = SecondsSince(start);
    user.join();
    EXPECT_EQ(size, 0);
    EXPECT_LT(seconds, 3.5);
    for (int i = 0; i < 100 && RunningDownloadWorkers() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(RunningDownloadWorkers(), 0);
    https.Release();
}

TEST_F(Download, ReturnsWhenTheWorkerEndsNotOnTheNextPoll) {
    auto start = Clock::now();
    int result = downloadObjectFromUrlToFile("https://www.qelvari.example/late", kTarget, nullptr,
                                             0, nullptr, 0, nullptr);
    double seconds = SecondsSince(start);
    EXPECT_EQ(result, 0);
    // The server answers after 210 ms; a caller that only looked every 200 ms would see it at 400.
    EXPECT_GE(seconds, 0.21);
#ifndef QZU_SANITIZED
    EXPECT_LT(seconds, 0.39);
#endif
}

TEST_F(Download, PostSendsTheFormBodyAndEachOperationItsUserAgent) {
    EXPECT_EQ(downloadObjectFromUrlToFile("https://www.qelvari.example/post", kTarget,
                                          "serial=S123&model=Qelvari+QX100", 0, nullptr, 0,
                                          nullptr),
              0);
    EXPECT_EQ(ReadTarget(), "posted");
    {
        std::lock_guard lock(postMutex);
        EXPECT_EQ(postedBody, "serial=S123&model=Qelvari+QX100");
        EXPECT_EQ(postedType, "application/x-www-form-urlencoded");
    }
    EXPECT_EQ(GetRemoteFileSize("https://www.qelvari.example/body", 0),
              static_cast<int64_t>(kBodySize));
    std::vector<qzutest::SeenRequest> seen = https.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].userAgent,
              "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; QelvariZODUrizavu)");
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].userAgent, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; QelGo)");
}

} // namespace
