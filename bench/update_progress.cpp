// The progress path of the in-system update against a bare page script, side by side in one run
// on the program's own view: from a worker, as the update thread does,
// - one WM_UPDATE_PROGRESS round trip (sent to the window, the page's bar and percentage
//   updated, the sender released), and
// - one bare JavaScript evaluation round trip (sent to the window thread, "0" evaluated in the
//   same view, the sender released).
// Prints the median of each and their ratio (goal: at most 2).
//
//   xvfb-run -a bench_update_progress [rounds]
#include "app/ProgramModule.h"
#include "core/UpdaterInfo.h"
#include "support/ProgramWindow.h"
#include "ui/CGuiDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class Step> double Timed(Step step) {
    auto start = Clock::now();
    step();
    return Microseconds(Clock::now() - start);
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QZU_HEADLESS", "1", 1);
    RegisterProgramResources();
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    std::vector<double> progress, bare;
    std::string shown;
    qzutest::ProgramWindow window;
    window.Run([&](qzutest::PageDriver& page) {
        CGuiDriver* gui = t_GuiMainWnd;
        // The dialogue's small box carries the progress bar.
        g_UpdaterInfo.m_Message_Type = MSG_SCANNING;
        gui->ShowMessage(1);
        page.Run("toggleBox('FwDownloadProgressLayer', 1)");
        for (int i = 0; i < rounds + rounds / 10; ++i) {
            double p = Timed([&] { gui->ReportProgress(i % 101, 1); });
            double b = Timed([&] { page.Value("0"); });
            if (i >= rounds / 10) { // the first tenth warms up
                progress.push_back(p);
                bare.push_back(b);
            }
        }
        shown = page.Text("#FwDownloadPercent");
        g_UpdaterInfo.m_Message_Type = MSG_NONE;
    });
    if (progress.empty()) {
        std::fprintf(stderr, "the window did not come up (a display is needed: xvfb-run)\n");
        return 1;
    }
    int last = (rounds + rounds / 10 - 1) % 101;
    if (shown != std::to_string(last) + "%") {
        std::fprintf(stderr, "the page shows %s, not the last value %d%%\n", shown.c_str(), last);
        return 1;
    }
    double p = Median(progress), b = Median(bare);
    std::printf("rounds %zu\nprogress round trip  %8.1f us (median)\nbare script round trip %6.1f "
                "us (median)\nratio %.2f (goal: at most 2)\n",
                progress.size(), p, b, p / b);
    return 0;
}
