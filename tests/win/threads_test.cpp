// Threads with Windows handles, on which the scan and the update threads run.
#include "support/TestMachine.h"
#include "win/devices.h"
#include "win/system.h"
#include "win/threads.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

// Shared between the test and the worker thread, hence atomics: the test sets release, while the
// worker reports its id and sets done.
struct Shared {
    std::atomic<bool> release{false};
    std::atomic<win::DWORD> seenId{0};
    std::atomic<bool> done{false};
};

// Reports its thread id, then holds until released so the test can look at a running thread, and
// ends with exit code 42.
win::DWORD Worker(void* p) {
    auto* s = static_cast<Shared*>(p);
    s->seenId = win::GetCurrentThreadId();
    while (!s->release)
        win::Sleep(1);
    s->done = true;
    return 42;
}

TEST(Threads, WaitExitCodeAndId) {
    Shared s;
    win::DWORD id = 0;
    win::HANDLE h = win::CreateThread(nullptr, 0, &Worker, &s, 0, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, win::GetCurrentThreadId());
    // The worker is still held, so a 20 ms wait times out.
    EXPECT_EQ(win::WaitForSingleObject(h, 20), win::WAIT_TIMEOUT);
    win::DWORD code = 0;
    EXPECT_TRUE(win::GetExitCodeThread(h, &code));
    EXPECT_EQ(code, win::STILL_ACTIVE);
    s.release = true;
    EXPECT_EQ(win::WaitForSingleObject(h, win::INFINITE), win::WAIT_OBJECT_0);
    EXPECT_EQ(s.seenId.load(), id);
    EXPECT_TRUE(win::GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(win::WaitForSingleObject(h, 0), win::WAIT_OBJECT_0)
        << "an ended thread stays signalled";
    EXPECT_TRUE(win::CloseHandle(h));
    // Once closed, the handle is invalid for waits.
    EXPECT_EQ(win::WaitForSingleObject(h, 0), win::WAIT_FAILED);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

TEST(Threads, ClosingTheHandleLeavesTheThreadRunning) {
    Shared s;
    win::HANDLE h = win::CreateThread(nullptr, 0, &Worker, &s, 0, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(win::CloseHandle(h));
    s.release = true;
    // Polls for up to about 5000 sleeps of 1 ms. The test must not return while the worker still
    // touches s, which lives on this stack.
    for (int i = 0; i < 5000 && !s.done; ++i)
        win::Sleep(1);
    EXPECT_TRUE(s.done);
}

TEST(Threads, OnlyThreadsAreWaitedOrAskedForAnExitCode) {
    // A suspended start is refused with ERROR_NOT_SUPPORTED, before any machine is set up.
    EXPECT_EQ(win::CreateThread(nullptr, 0, &Worker, nullptr, 4 /* suspended */, nullptr), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_NOT_SUPPORTED);
    qzutest::TestMachine machine;
    win::HANDLE disk =
        win::CreateFileA("\\\\.\\PhysicalDrive0", 0, 0, nullptr, win::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(disk, win::INVALID_HANDLE_VALUE);
    // A disk handle opens fine but is not waitable, and neither call accepts it.
    EXPECT_EQ(win::WaitForSingleObject(disk, 0), win::WAIT_FAILED);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    win::DWORD code = 0;
    EXPECT_FALSE(win::GetExitCodeThread(disk, &code));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    win::CloseHandle(disk);
}

} // namespace
