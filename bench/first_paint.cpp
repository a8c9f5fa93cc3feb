// Start to first painted page: the packed demo release on the default machine against a bare
// WebKitGTK window loading one local page (bench_bare_window), each started as a process,
// alternately in one run. Reports the median of each and their ratio; the goal is at most 1.5.
//
// First paint is seen from outside, the same way for both: the clock starts when the process is
// spawned and stops when its window, once mapped, shows the pages' header band (#20262b, 44 px
// high) in the middle of its top edge. Both pages paint that band first thing; before they do the
// window shows GTK's light background, or the root window's weave where it was never drawn. The
// program's scanning message (its fixed wait of at least 4 s) comes after this first paint, so it
// is not in the figure.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_first_paint
#include "support/ProgramRun.h"
#include "support/TestMachine.h"
#include "win/machine/profile.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBand[3] = {0x20, 0x26, 0x2b};
constexpr int kBandTolerance = 40; // the scanning message's veil may darken the band
constexpr int kBlock = 16;         // side of the square read in the band
constexpr int kPollMs = 2;

// Windows that run out before a reply reach us as errors on the display, not as a crash.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Watches the display for the first window of a process and for the band on it.
class FirstPaintWatch {
  public:
    FirstPaintWatch() : m_display(XOpenDisplay(nullptr)) {
        if (!m_display)
            return;
        XSetErrorHandler(IgnoreXError);
        m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
    }
    ~FirstPaintWatch() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    FirstPaintWatch(const FirstPaintWatch&) = delete;
    FirstPaintWatch& operator=(const FirstPaintWatch&) = delete;

    bool Ready() const { return m_display != nullptr; }

    /// Milliseconds from `start` until a window of process `pid` shows the band; nullopt when
    /// none does within `seconds`.
    std::optional<double> Wait(pid_t pid, Clock::time_point start, int seconds) {
        Window target = 0;
        const auto deadline = start + std::chrono::seconds(seconds);
        while (Clock::now() < deadline) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (!target && event.type == MapNotify && PidOf(event.xmap.window) == pid)
                    target = event.xmap.window;
            }
            if (target && ShowsBand(target))
                return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&fd, 1, kPollMs);
        }
        return std::nullopt;
    }

  private:
    pid_t PidOf(Window window) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        pid_t pid = -1;
        if (XGetWindowProperty(m_display, window, m_pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32 && count == 1)
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return pid;
    }

    bool ShowsBand(Window window) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes) ||
            attributes.map_state != IsViewable || attributes.width < 2 * kBlock)
            return false;
        XImage* image = XGetImage(m_display, window, attributes.width / 2 - kBlock / 2, 14, kBlock,
                                  kBlock, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
        bool band = true;
        for (int y = 0; y < kBlock && band; ++y) {
            for (int x = 0; x < kBlock && band; ++x) {
                unsigned long pixel = XGetPixel(image, x, y);
                for (int c = 0; c < 3 && band; ++c) {
                    unsigned long mask = masks[c];
                    int value = static_cast<int>((pixel & mask) >> __builtin_ctzl(mask)) * 255 /
                                static_cast<int>(mask >> __builtin_ctzl(mask));
                    band = std::abs(value - kBand[c]) <= kBandTolerance;
                }
            }
        }
        XDestroyImage(image);
        return band;
    }

    Display* m_display;
    Atom m_pidAtom = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Starts `argv`, waits for its first paint, then ends it with `end`; nullopt when it never
// painted.
template <class End>
std::optional<double> TimeToFirstPaint(FirstPaintWatch& watch, const std::vector<std::string>& argv,
                                       End end) {
    auto start = Clock::now();
    qzutest::ProgramRun run(argv, {"QZU_HEADLESS=1"});
    if (!run.Started())
        return std::nullopt;
    auto painted = watch.Wait(run.Pid(), start, 60);
    end(run);
    return painted;
}

void BM_FirstPaintAgainstBareWindow(benchmark::State& state) {
    FirstPaintWatch watch;
    if (!watch.Ready()) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    qzutest::TestMachine machine(nlohmann::json::parse(win::machine::DefaultProfileText()));
    const std::vector<std::string> program = {QZU_PROGRAM_DIR "/qelvari-zod-urizavu-demo"};
    const std::vector<std::string> bare = {QZU_PROGRAM_DIR "/bench_bare_window", QZU_BENCH_PAGE};
    auto endProgram = [](qzutest::ProgramRun& run) { qzutest::EndRunningCopy(run); };
    auto endBare = [](qzutest::ProgramRun&) {}; // killed when its run ends
    // Warm the caches (program file, libraries, fonts) for both before counting.
    TimeToFirstPaint(watch, program, endProgram);
    TimeToFirstPaint(watch, bare, endBare);

    std::vector<double> programMs, bareMs;
    for (auto _ : state) {
        auto p = TimeToFirstPaint(watch, program, endProgram);
        auto b = TimeToFirstPaint(watch, bare, endBare);
        if (!p || !b) {
            state.SkipWithError(!p ? "the program's page never showed"
                                   : "the bare page never showed");
            return;
        }
        programMs.push_back(*p);
        bareMs.push_back(*b);
        state.SetIterationTime(*p / 1000);
    }
    double programMedian = Median(programMs), bareMedian = Median(bareMs);
    state.counters["program_ms"] = programMedian;
    state.counters["bare_ms"] = bareMedian;
    state.counters["ratio"] = programMedian / bareMedian;
    state.counters["goal"] = 1.5;
}

} // namespace

BENCHMARK(BM_FirstPaintAgainstBareWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

BENCHMARK_MAIN();
