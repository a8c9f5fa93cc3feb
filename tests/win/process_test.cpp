// Processes and pipes of our Windows layer: where a command line's program is found, what its
// standard handles reach, its end and exit code, and the WOW64 redirection switches.
#include "support/LaunchTool.h"
#include "win/modules.h"
#include "win/process.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using qzutest::TestMachine;

// One CreateProcessA result: whether it started, the last error read right after the call, and the
// handles and ids when it started.
struct Started {
    win::BOOL created = 0;
    win::DWORD error = 0;
    win::PROCESS_INFORMATION info;
};

// Starts `commandLine` with its output and error going to `output` (inheritable or not).
Started Start(const std::string& commandLine, win::HANDLE output, win::BOOL inheritHandles = 1) {
    win::STARTUPINFOA startup;
    // STARTF_USESTDHANDLES makes the child use hStdOutput and hStdError. Both go to `output`, so
    // one pipe gets both streams in the order they were written.
    startup.dwFlags = win::STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    Started s;
    // With no application name, the program comes from the first word of the command line.
    // inheritHandles decides whether an inheritable `output` reaches the child.
    s.created = win::CreateProcessA(nullptr, commandLine, nullptr, nullptr, inheritHandles, 0,
                                    nullptr, nullptr, &startup, &s.info);
    // Read even after a successful start; the cases expect 0 there.
    s.error = win::GetLastError();
    return s;
}

// Owns both ends of one pipe and closes each once. CloseWrite nulls `write` so the destructor
// skips it.
struct Pipe {
    explicit Pipe(bool inheritable = true) {
        win::SECURITY_ATTRIBUTES security;
        // Only inheritable handles can be passed to a child started with inheritance.
        security.inheritHandle = inheritable;
        EXPECT_TRUE(win::CreatePipe(&read, &write, &security, 0));
    }
    ~Pipe() {
        win::CloseHandle(read);
        if (write)
            win::CloseHandle(write);
    }
    // A read sees a broken pipe only when every write handle is closed, the parent's included.
    // Without this call ReadAll would keep waiting.
    void CloseWrite() {
        win::CloseHandle(write);
        write = nullptr;
    }
    // Everything until the pipe breaks.
    std::string ReadAll() {
        std::string text;
        char block[1000];
        win::DWORD n = 0;
        // Appends each chunk of up to 1000 bytes until ReadFile fails. The only failure accepted
        // is ERROR_BROKEN_PIPE.
        while (win::ReadFile(read, block, sizeof block, &n, nullptr))
            text.append(block, n);
        EXPECT_EQ(win::GetLastError(), win::ERROR_BROKEN_PIPE);
        return text;
    }
    win::HANDLE read = nullptr;
    win::HANDLE write = nullptr;
};

// The exit code once the process has ended; the handles are closed.
win::DWORD Finish(const win::PROCESS_INFORMATION& info) {
    // Waits up to 30 s for the end. 12345 is preset so a failed GetExitCodeProcess shows as a
    // wrong code. Both handles are closed, so `info` must not be used afterwards.
    EXPECT_EQ(win::WaitForSingleObject(info.hProcess, 30000), win::WAIT_OBJECT_0);
    win::DWORD code = 12345;
    EXPECT_TRUE(win::GetExitCodeProcess(info.hProcess, &code));
    EXPECT_TRUE(win::CloseHandle(info.hThread));
    EXPECT_TRUE(win::CloseHandle(info.hProcess));
    return code;
}

// The host file a command line runs, as the tool reports it.
std::string Which(const std::string& commandLine, win::DWORD* error) {
    // The child's "which" command prints the host file it runs from. The parent closes its write
    // end only after the start, so the child's copy is the last writer and ReadAll ends when the
    // child does.
    Pipe pipe;
    Started s = Start(commandLine, pipe.write);
    *error = s.error;
    // When nothing started, there is no child output to read; the empty result and the error tell
    // the cases apart.
    if (!s.created)
        return "";
    pipe.CloseWrite();
    std::string text = pipe.ReadAll();
    EXPECT_EQ(Finish(s.info), 0u);
    return text;
}

TEST(Process, ProgramsComeFromSystem32ThenTheProgramFolder) {
    TestMachine machine;
    qzutest::InstallInSystem32(machine, "qzutool.exe");
    std::string system32 = machine.Host("C:\\Windows\\System32");
    // Canonical, because the tool reports its path with links resolved.
    std::string programFolder = std::filesystem::canonical(QZU_PROGRAM_DIR).string();
    // Text that no loader accepts, once executable and once not.
    qzutest::WriteHostFile(system32 + "/text.exe", "just text\n");
    qzutest::WriteHostFile(system32 + "/script.exe", "just text\n");
    ::chmod((system32 + "/script.exe").c_str(), 0755);

    struct Case {
        const char* commandLine;
        std::string runs; // empty: nothing starts
        win::DWORD error;
    };
    // A bare name, a name with ".exe", a full Windows path without extension and a quoted full
    // path all reach the System32 copy. A name missing from System32 falls back to the program
    // folder. A full path to a missing file is not searched for elsewhere. An empty line gives
    // ERROR_INVALID_PARAMETER.
    const Case cases[] = {
        {"qzutool which", system32 + "/qzutool.exe", 0},
        {"qzutool.exe which", system32 + "/qzutool.exe", 0},
        {"C:\\Windows\\System32\\qzutool which", system32 + "/qzutool.exe", 0},
        {"\"C:\\Windows\\System32\\qzutool.exe\" which", system32 + "/qzutool.exe", 0},
        {"qzu-launch-tool which", programFolder + "/qzu-launch-tool.exe", 0},
        {"nosuchtool which", "", win::ERROR_FILE_NOT_FOUND},
        {"C:\\Tools\\qzutool.exe which", "", win::ERROR_FILE_NOT_FOUND},
        {"text", "", win::ERROR_ACCESS_DENIED},
        {"script", "", win::ERROR_BAD_EXE_FORMAT},
        {"", "", win::ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        win::DWORD error = 0;
        EXPECT_EQ(Which(c.commandLine, &error), c.runs);
        EXPECT_EQ(error, c.error);
    }

    // A program of System32 comes before one of the same name in the program's folder.
    qzutest::InstallInSystem32(machine, "qzu-launch-tool.exe");
    win::DWORD error = 0;
    EXPECT_EQ(Which("qzu-launch-tool which", &error), system32 + "/qzu-launch-tool.exe");
}

TEST(Process, OutputAndErrorReachThePipeAndTheExitCodeFollows) {
    TestMachine machine;
    qzutest::InstallInSystem32(machine, "qzutool.exe");
    Pipe pipe;
    // Both children write to one pipe, which is read only after both have ended. The text is the
    // three lines followed by the message of the child that exits with 7.
    Started lines = Start("qzutool lines 3", pipe.write);
    ASSERT_TRUE(lines.created);
    EXPECT_EQ(Finish(lines.info), 0u);
    Started fail = Start("qzutool fail \"went wrong\" 7", pipe.write);
    ASSERT_TRUE(fail.created);
    EXPECT_EQ(Finish(fail.info), 7u);
    pipe.CloseWrite();
    EXPECT_EQ(pipe.ReadAll(), qzutest::Lines(3) + "went wrong");

    // A handle that is not inherited, or not passed on, gives the child nothing to write to.
    for (bool inheritable : {false, true}) {
        SCOPED_TRACE(inheritable ? "handles not passed on" : "pipe not inheritable");
        Pipe quiet(inheritable);
        Started s = Start("qzutool lines 3", quiet.write, inheritable ? 0 : 1);
        ASSERT_TRUE(s.created);
        EXPECT_EQ(Finish(s.info), 0u);
        quiet.CloseWrite();
        EXPECT_EQ(quiet.ReadAll(), "");
    }
}

TEST(Process, AProcessRunsUntilItEndsOrIsTerminated) {
    TestMachine machine;
    qzutest::InstallInSystem32(machine, "qzutool.exe");
    std::string marker = machine.folder + "/slept";
    // No output handle is given. The checks expect no marker file after termination, so the sleep
    // never ran to its end.
    Started s = Start("qzutool sleep 60000 " + marker, nullptr);
    ASSERT_TRUE(s.created);
    EXPECT_GT(s.info.dwProcessId, 0u);
    // Still running after 100 ms, so its exit code reads STILL_ACTIVE.
    EXPECT_EQ(win::WaitForSingleObject(s.info.hProcess, 100), win::WAIT_TIMEOUT);
    win::DWORD code = 0;
    EXPECT_TRUE(win::GetExitCodeProcess(s.info.hProcess, &code));
    EXPECT_EQ(code, win::STILL_ACTIVE);

    // The 77 given here is the exit code Finish reads back.
    EXPECT_TRUE(win::TerminateProcess(s.info.hProcess, 77));
    // The thread's handle stands for the process and sees its end too.
    EXPECT_EQ(win::WaitForSingleObject(s.info.hThread, 30000), win::WAIT_OBJECT_0);
    EXPECT_EQ(Finish(s.info), 77u);
    EXPECT_FALSE(qzutest::HostExists(marker));
    // Finish closed this handle, so the call fails.
    EXPECT_FALSE(win::GetExitCodeProcess(s.info.hProcess, &code)) << "the handle is closed";
}

TEST(Process, PipeReportsWhatWaitsAndWhenItBreaks) {
    TestMachine machine;
    Pipe pipe;
    win::DWORD available = 99;
    // A new pipe reports 0 bytes waiting; 99 is preset to show the value was written.
    EXPECT_TRUE(win::PeekNamedPipe(pipe.read, nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(available, 0u);
    qzutest::InstallInSystem32(machine, "qzutool.exe");
    Started s = Start("qzutool lines 2", pipe.write);
    ASSERT_TRUE(s.created);
    EXPECT_EQ(Finish(s.info), 0u);
    EXPECT_TRUE(win::PeekNamedPipe(pipe.read, nullptr, 0, nullptr, &available, nullptr));
    // The 24 bytes of two lines wait unread after the child has ended.
    EXPECT_EQ(available, 24u);
    pipe.CloseWrite();
    // What was written is still read after the last writer has gone; then the pipe is broken.
    EXPECT_TRUE(win::PeekNamedPipe(pipe.read, nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(pipe.ReadAll(), qzutest::Lines(2));
    // Once the data are drained and no writer is left, a peek fails with ERROR_BROKEN_PIPE.
    EXPECT_FALSE(win::PeekNamedPipe(pipe.read, nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_BROKEN_PIPE);
}

TEST(Process, RedirectionSwitchesFollowTheMachine) {
    struct Case {
        const char* name;
        int major, minor;
        const char* architecture;
        bool wow64;
        bool exported;
    };
    // "exported" says whether Kernel32 offers the two switches: 6.1 always, 5.1 x86 not, 5.2 x64
    // yes. On a machine without WOW64, both calls return 0 with ERROR_INVALID_FUNCTION.
    const Case cases[] = {
        {"7 x64", 6, 1, "x64", true, true},
        {"7 x86", 6, 1, "x86", false, true},
        {"XP x86", 5, 1, "x86", false, false},
        {"XP x64", 5, 2, "x64", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = qzutest::BaseProfile();
        profile["windows"]["major"] = c.major;
        profile["windows"]["minor"] = c.minor;
        profile["windows"]["architecture"] = c.architecture;
        profile["windows"]["wow64"] = c.wow64;
        TestMachine machine(profile);
        win::HMODULE kernel32 = win::LoadLibraryA("Kernel32.dll");
        auto disable = reinterpret_cast<win::BOOL (*)(void**)>(
            win::GetProcAddress(kernel32, "Wow64DisableWow64FsRedirection"));
        auto revert = reinterpret_cast<win::BOOL (*)(void*)>(
            win::GetProcAddress(kernel32, "Wow64RevertWow64FsRedirection"));
        win::FreeLibrary(kernel32);
        EXPECT_EQ(disable != nullptr, c.exported);
        EXPECT_EQ(revert != nullptr, c.exported);
        if (!disable || !revert)
            continue;
        void* old = nullptr;
        // disable fills `old`, and revert takes it back.
        EXPECT_EQ(disable(&old), c.wow64 ? 1 : 0);
        EXPECT_EQ(revert(old), c.wow64 ? 1 : 0);
        if (!c.wow64) {
            EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_FUNCTION);
        }
        // Each switch call logs one fs_redirection event, off then on, and the second records
        // whether it took effect.
        auto events = machine.Events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0]["kind"], "fs_redirection");
        EXPECT_EQ(events[0]["switch"], "off");
        EXPECT_EQ(events[1]["switch"], "on");
        EXPECT_EQ(events[1]["result"], c.wow64);
    }
}

} // namespace
