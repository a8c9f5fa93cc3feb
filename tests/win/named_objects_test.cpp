// Named shared memory and auto-reset events: who sees a name, how long an object lives, how
// signals release waiters, and that machines keep their objects apart.
#include "support/Eventually.h"
#include "support/TestMachine.h"
#include "win/named_objects.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Creates a named block with INVALID_HANDLE_VALUE in place of a file, readable and writable. The
// size goes in the low DWORD with 0 as the high DWORD, and callers read GetLastError to tell a new
// block from an existing one.
win::HANDLE NewBlock(const std::string& name, win::DWORD bytes = 64) {
    return win::CreateFileMappingA(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0,
                                   bytes, name);
}

// The 0 second argument asks for an auto-reset event, the only kind this layer accepts (see the
// manual-reset case below). `signalled` sets its starting state.
win::HANDLE NewEvent(const std::string& name, win::BOOL signalled = 0) {
    return win::CreateEventA(nullptr, 0, signalled, name);
}

// Each call is deferred in a std::function so it runs only after the last error has been preset to
// 12345, letting the check see what that one call set.
struct NameCase {
    const char* what;
    std::function<win::HANDLE()> call;
    win::DWORD error; ///< ERROR_SUCCESS and ERROR_ALREADY_EXISTS come with a handle
};

// "Block" and "Signal" stay open for the whole test, so every case runs while both names are held.
TEST(NamedObjects, CreateAndOpenFollowWhoHoldsTheName) {
    qzutest::TestMachine machine;
    win::HANDLE block = NewBlock("Block");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_SUCCESS);
    win::HANDLE event = NewEvent("Signal");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_SUCCESS);

    // Names are case-sensitive ("block" is new). A name held by one kind of object gives
    // ERROR_INVALID_HANDLE when the other kind opens or creates it. A path-like name is taken as a
    // plain name. An empty name, a size of 0 and a manual-reset event are refused.
    const NameCase cases[] = {
        {"create the held block", [] { return NewBlock("Block"); }, win::ERROR_ALREADY_EXISTS},
        {"create a block of a new name", [] { return NewBlock("Other"); }, win::ERROR_SUCCESS},
        {"names differ by case", [] { return NewBlock("block"); }, win::ERROR_SUCCESS},
        {"open the held block",
         [] { return win::OpenFileMappingA(win::FILE_MAP_WRITE, 0, "Block"); }, win::ERROR_SUCCESS},
        {"open a block nobody holds",
         [] { return win::OpenFileMappingA(win::FILE_MAP_WRITE, 0, "Missing"); },
         win::ERROR_FILE_NOT_FOUND},
        {"open the event as a block",
         [] { return win::OpenFileMappingA(win::FILE_MAP_WRITE, 0, "Signal"); },
         win::ERROR_INVALID_HANDLE},
        {"create a block over the event", [] { return NewBlock("Signal"); },
         win::ERROR_INVALID_HANDLE},
        {"create the held event", [] { return NewEvent("Signal"); }, win::ERROR_ALREADY_EXISTS},
        {"open the held event", [] { return win::OpenEventA(win::EVENT_ALL_ACCESS, 0, "Signal"); },
         win::ERROR_SUCCESS},
        {"open an event nobody holds",
         [] { return win::OpenEventA(win::EVENT_ALL_ACCESS, 0, "Missing"); },
         win::ERROR_FILE_NOT_FOUND},
        {"create an event over the block", [] { return NewEvent("Block"); },
         win::ERROR_INVALID_HANDLE},
        {"name with path separators and dots", [] { return NewBlock("..\\../x/.lock"); },
         win::ERROR_SUCCESS},
        {"unnamed block", [] { return NewBlock(""); }, win::ERROR_NOT_SUPPORTED},
        {"empty block", [] { return NewBlock("Empty", 0); }, win::ERROR_INVALID_PARAMETER},
        {"manual-reset event", [] { return win::CreateEventA(nullptr, 1, 0, "Manual"); },
         win::ERROR_NOT_SUPPORTED},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        win::SetLastError(12345);
        win::HANDLE handle = c.call();
        EXPECT_EQ(win::GetLastError(), c.error);
        // Only these two results return a handle. Creating a held name hands back a new handle to
        // the existing object, which must be closed like any other.
        bool expectHandle = c.error == win::ERROR_SUCCESS || c.error == win::ERROR_ALREADY_EXISTS;
        EXPECT_EQ(handle != nullptr, expectHandle);
        // Closing every returned handle leaves each name held only by the test's own handles, so
        // later cases see the same state.
        if (handle) {
            EXPECT_TRUE(win::CloseHandle(handle));
        }
    }
    EXPECT_TRUE(win::CloseHandle(block));
    EXPECT_TRUE(win::CloseHandle(event));
}

TEST(NamedObjects, BlockIsSharedAndLivesWhileAHandleOrViewHoldsIt) {
    qzutest::TestMachine machine;
    // 2052 bytes, so 2051 is the index of the last byte.
    win::HANDLE created = NewBlock("Block", 2052);
    ASSERT_NE(created, nullptr);
    // A size of 0 maps the whole block.
    auto* writer = static_cast<char*>(win::MapViewOfFile(created, win::FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer[2051], 0) << "a new block is zero-filled";
    std::memcpy(writer, "hello", 6);

    // This handle has read rights only, and that limits the views made through it below.
    win::HANDLE opened = win::OpenFileMappingA(win::FILE_MAP_READ, 0, "Block");
    ASSERT_NE(opened, nullptr);
    auto* reader =
        static_cast<const char*>(win::MapViewOfFile(opened, win::FILE_MAP_READ, 0, 0, 4));
    ASSERT_NE(reader, nullptr);
    EXPECT_NE(reader, writer);
    EXPECT_STREQ(reader, "hello");
    std::memcpy(writer, "HELLO", 6);
    // A write made after the reader was mapped shows in the reader, so the two views share memory
    // rather than holding copies.
    EXPECT_EQ(std::string(reader, 4), "HELL") << "both views show the same memory";

    // A write view through the read-only handle, here also one byte past the 2052-byte block, is
    // refused with ERROR_ACCESS_DENIED. A view with no access at all gets the same error.
    EXPECT_EQ(win::MapViewOfFile(opened, win::FILE_MAP_WRITE, 0, 0, 2053), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(win::MapViewOfFile(opened, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    // Unmapping takes only the address a view begins at. An address inside a view fails and leaves
    // that view mapped, which the reads further down rely on.
    EXPECT_FALSE(win::UnmapViewOfFile(reader + 1));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_ADDRESS);

    // Only the reader's view is left: it keeps the block and its contents.
    EXPECT_TRUE(win::CloseHandle(created));
    EXPECT_TRUE(win::CloseHandle(opened));
    EXPECT_TRUE(win::UnmapViewOfFile(writer));
    // The name still opens because the reader's view holds the block. Closing this handle again
    // leaves the block alive.
    win::HANDLE again = win::OpenFileMappingA(win::FILE_MAP_WRITE, 0, "Block");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(win::CloseHandle(again));
    EXPECT_STREQ(reader, "HELLO");
    EXPECT_TRUE(win::UnmapViewOfFile(reader));

    // Once the last view is gone, the name is free: opening fails and creating gives
    // ERROR_SUCCESS, not ERROR_ALREADY_EXISTS.
    EXPECT_EQ(win::OpenFileMappingA(win::FILE_MAP_WRITE, 0, "Block"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    win::HANDLE fresh = NewBlock("Block", 2052);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_SUCCESS);
    auto* view = static_cast<const char*>(win::MapViewOfFile(fresh, win::FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], 0) << "a block made again starts empty";
    EXPECT_TRUE(win::UnmapViewOfFile(view));
    EXPECT_TRUE(win::CloseHandle(fresh));
}

// Each waiter opens its own handle by name with SYNCHRONIZE only. An auto-reset event lets one
// waiter through per SetEvent.
TEST(NamedObjects, OneSignalReleasesOneWaiter) {
    qzutest::TestMachine machine;
    win::HANDLE event = NewEvent("Ready");
    ASSERT_NE(event, nullptr);
    // Counts the waits that ended with WAIT_OBJECT_0.
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            win::HANDLE own = win::OpenEventA(win::SYNCHRONIZE, 0, "Ready");
            if (own && win::WaitForSingleObject(own, win::INFINITE) == win::WAIT_OBJECT_0)
                ++released;
            win::CloseHandle(own);
        });
    // Gives the waiters time to start waiting. A waiter that starts late still finds the signal
    // kept, as the next test shows, so the counts do not depend on this timing.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(released.load(), 0);
    EXPECT_TRUE(win::SetEvent(event));
    EXPECT_TRUE(qzutest::Eventually([&] { return released == 1; }));
    // Time for a wrongly released second waiter to show up before the count is checked again.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(released.load(), 1) << "the event reset itself after releasing one waiter";
    EXPECT_TRUE(win::SetEvent(event));
    EXPECT_TRUE(qzutest::Eventually([&] { return released == 2; }));
    // Both waiters wait without limit, so the joins return only after both have been released.
    for (auto& t : waiters)
        t.join();
    EXPECT_TRUE(win::CloseHandle(event));
}

// Signals do not add up: two SetEvent calls before any wait still let only one wait through.
TEST(NamedObjects, SignalWithoutWaiterIsKeptForOneWait) {
    qzutest::TestMachine machine;
    struct Case {
        const char* what;
        win::BOOL initiallySignalled;
        int signals;
        win::DWORD firstWait;
    };
    const Case cases[] = {
        {"never signalled", 0, 0, win::WAIT_TIMEOUT},
        {"signalled once", 0, 1, win::WAIT_OBJECT_0},
        {"signalled twice", 0, 2, win::WAIT_OBJECT_0},
        {"created signalled", 1, 0, win::WAIT_OBJECT_0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case text doubles as the event name, so each case has a fresh event. It is closed
        // before the next case.
        win::HANDLE event = NewEvent(c.what, c.initiallySignalled);
        ASSERT_NE(event, nullptr);
        for (int i = 0; i < c.signals; ++i)
            EXPECT_TRUE(win::SetEvent(event));
        // A 0 timeout polls without blocking. The first poll uses up any signal, so the second
        // always times out.
        EXPECT_EQ(win::WaitForSingleObject(event, 0), c.firstWait);
        EXPECT_EQ(win::WaitForSingleObject(event, 0), win::WAIT_TIMEOUT);
        EXPECT_TRUE(win::CloseHandle(event));
    }
}

TEST(NamedObjects, WaitsWithAndWithoutALimit) {
    qzutest::TestMachine machine;
    win::HANDLE event = NewEvent("Ready");
    ASSERT_NE(event, nullptr);
    auto start = std::chrono::steady_clock::now();
    // With no signal, an 80 ms wait must time out, and no sooner than 80 ms by the steady clock.
    EXPECT_EQ(win::WaitForSingleObject(event, 80), win::WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 80ms);

    // Another thread signals after about 50 ms while this thread waits without limit.
    std::thread signaller([&] {
        std::this_thread::sleep_for(50ms);
        win::SetEvent(event);
    });
    EXPECT_EQ(win::WaitForSingleObject(event, win::INFINITE), win::WAIT_OBJECT_0);
    signaller.join();

    win::HANDLE block = NewBlock("Block");
    ASSERT_NE(block, nullptr);
    // A block cannot be waited on or signalled. Both calls fail with ERROR_INVALID_HANDLE.
    EXPECT_EQ(win::WaitForSingleObject(block, 0), win::WAIT_FAILED);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(win::SetEvent(block));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_TRUE(win::CloseHandle(block));
    EXPECT_TRUE(win::CloseHandle(event));
}

// Each TestMachine has its own names. The second one, made while the first is alive, sees no
// "Ready", and creating "Shared" there gives ERROR_SUCCESS.
TEST(NamedObjects, MachinesKeepTheirObjectsApart) {
    qzutest::TestMachine first;
    win::HANDLE block = NewBlock("Shared");
    win::HANDLE event = NewEvent("Ready");
    ASSERT_NE(block, nullptr);
    ASSERT_NE(event, nullptr);
    {
        qzutest::TestMachine second;
        win::HANDLE own = NewBlock("Shared");
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(win::GetLastError(), win::ERROR_SUCCESS);
        EXPECT_EQ(win::OpenEventA(win::SYNCHRONIZE, 0, "Ready"), nullptr);
        EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(win::CloseHandle(own));
    }
    // These handles of the first machine are closed only after the second machine has been
    // destroyed.
    EXPECT_TRUE(win::CloseHandle(block));
    EXPECT_TRUE(win::CloseHandle(event));
}

} // namespace
