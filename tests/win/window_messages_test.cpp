// Window messages between the window thread and workers, and message boxes that keep the
// window thread serving them.
#include "support/TestMachine.h"
#include "support/WindowTestSupport.h"
#include "win/dialogs.h"
#include "win/messages.h"
#include "win/system.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Private messages above WM_USER: kAdd answers wParam + lParam, and kNote records its wParam.
constexpr win::UINT kAdd = win::WM_USER + 1;
constexpr win::UINT kNote = win::WM_USER + 2;

struct Seen {
    std::atomic<win::DWORD> thread{0};
    std::vector<win::WPARAM> notes; // window thread only
};
// Proc gets no context of its own, so it reaches the running test's Seen through this pointer,
// which SetUp sets and TearDown clears.
Seen* g_seen = nullptr;

win::LRESULT Proc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case kAdd:
        g_seen->thread = win::GetCurrentThreadId();
        return static_cast<win::LRESULT>(wParam) + lParam;
    case kNote:
        g_seen->notes.push_back(wParam);
        return 0;
    default:
        return win::DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

class WindowMessages : public ::testing::Test {
  protected:
    void SetUp() override {
        g_seen = &seen;
        hwnd = win::CreateWindowExA(0, "messages", 0, 0, 0, 10, 10, nullptr, &Proc, nullptr);
        ASSERT_NE(hwnd, nullptr) << "a display is needed (xvfb-run)";
    }
    void TearDown() override {
        // A test may have destroyed the window already.
        if (win::IsWindow(hwnd))
            win::DestroyWindow(hwnd);
        g_seen = nullptr;
    }
    qzutest::TestMachine machine;
    Seen seen;
    win::HWND hwnd = nullptr;
};

TEST_F(WindowMessages, WorkersSendAndPostToTheWindowThread) {
    win::DWORD windowThread = win::GetCurrentThreadId();
    win::LRESULT sum = 0;
    std::thread worker([&] {
        // Blocks until the window thread runs its loop below and handles kAdd, giving 40 + 2 = 42.
        sum = win::SendMessageA(hwnd, kAdd, 40, 2);
        win::PostMessageA(hwnd, kNote, 1, 0);
        win::PostMessageA(hwnd, kNote, 2, 0);
        // Posted from the worker, the quit still ends the window thread's loop, whose result is
        // the 7 given here.
        win::PostQuitMessage(7);
    });
    EXPECT_EQ(qzutest::RunMessageLoop(), 7);
    // Joined only after the loop, since the worker's SendMessageA needs the loop in order to
    // return.
    worker.join();
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(seen.thread.load(), windowThread) << "the handler ran on the window thread";
    EXPECT_EQ(seen.notes, (std::vector<win::WPARAM>{1, 2}));
    EXPECT_EQ(win::SendMessageA(hwnd, kAdd, 1, 1), 2) << "on the window thread it runs at once";
}

TEST_F(WindowMessages, AWaitingSenderIsReleasedWhenTheWindowGoes) {
    std::atomic<bool> returned{false};
    win::LRESULT result = -1;
    std::thread worker([&] {
        result = win::SendMessageA(hwnd, kAdd, 1, 1);
        returned = true;
    });
    // The window thread does not look for messages, so the sender waits...
    win::Sleep(200);
    EXPECT_FALSE(returned);
    // ...until the window goes away, which must not leave it waiting for ever.
    win::DestroyWindow(hwnd);
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen.thread.load(), 0u) << "the handler never ran";
    // The destroyed window takes no more posts or sends: posting fails with the invalid-window
    // error and sending gives 0.
    EXPECT_FALSE(win::PostMessageA(hwnd, kNote, 1, 0));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(win::SendMessageA(hwnd, kAdd, 1, 1), 0);
}

struct BoxCase {
    const char* name;
    bool fromWorker;
    int press;
    int expected;
};

TEST_F(WindowMessages, MessageBoxesRunOnTheWindowThreadWhichServesWorkersMeanwhile) {
    const BoxCase cases[] = {
        {"box of the window thread", false, win::IDOK, win::IDOK},
        {"box of a worker", true, win::IDNO, win::IDNO},
    };
    // QZU_HEADLESS is cleared so the boxes are shown, as the event's shown field checks, and it is
    // set back after the cases.
    const char* headless = std::getenv("QZU_HEADLESS");
    std::string saved = headless ? headless : "";
    ::unsetenv("QZU_HEADLESS");
    qzutest::WindowThreadHelper helper;
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The caption carries the case name, so the user thread finds this case's box and the
        // event can be matched to it.
        std::string caption = std::string("caption: ") + c.name;
        // Reset so the check below is not met by the previous case's handler call.
        seen.thread = 0;
        win::LRESULT servedDuringBox = 0;
        bool answered = false;
        // A second worker finds the box open, is served while it is, then presses the button.
        std::thread user([&] {
            EXPECT_TRUE(helper.WaitFor([&] { return qzutest::MessageBoxOpen(caption); }));
            // Sent while the box is open: 20 + 3 = 23 comes back only if the window thread still
            // serves messages meanwhile.
            servedDuringBox = win::SendMessageA(hwnd, kAdd, 20, 3);
            helper.Run([&] { answered = qzutest::AnswerMessageBox(caption, c.press); });
        });
        int answer = 0;
        if (c.fromWorker) {
            // The window thread runs its message loop while a worker holds the box open, and the
            // worker ends that loop once it has the answer.
            std::thread owner([&] {
                answer = win::MessageBoxA(hwnd, "text", caption, win::MB_YESNO);
                win::PostQuitMessage(0);
            });
            qzutest::RunMessageLoop();
            owner.join();
        } else {
            answer = win::MessageBoxA(hwnd, "text", caption, win::MB_OKCANCEL);
        }
        user.join();
        EXPECT_TRUE(answered);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(servedDuringBox, 23);
        EXPECT_EQ(seen.thread.load(), win::GetCurrentThreadId());
        // The last event logged is this case's message box.
        auto events = machine.Events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back()["caption"], caption);
        EXPECT_EQ(events.back()["shown"], true);
        EXPECT_EQ(events.back()["answer"], c.expected);
    }
    ::setenv("QZU_HEADLESS", saved.c_str(), 1);
}

} // namespace
