// The machine's state files shared by processes and threads, and damaged state files.
#include "support/TestMachine.h"
#include "win/helpers/state_writes.h"
#include "win/machine/drive_firmware.h"
#include "win/machine/machine.h"
#include "win/machine/registry_store.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Declared here because POSIX leaves the declaration to the program; Spawn passes it so each
// spawned writer gets the same environment as this test process.
extern char** environ;

namespace {

using nlohmann::json;
using qzutest::TestMachine;

// Path of the machine tool, fixed at compile time from the program folder; the tests run it as a
// separate process and check its exit code, standard output and standard error.
const std::string kTool = QZU_PROGRAM_DIR "/qzu-machine";

// Two writer processes and two threads of this process save at the same time, each under its own
// tag. With 40 saves per tag, the registry key and the drive firmware must each end with exactly 4
// × 40 = 160 entries, so any save that overwrote another's shows as a short count.
TEST(MachineState, ProcessesAndThreadsWritingAtOnceLoseNothing) {
    TestMachine machine;
    constexpr int kCount = 40;
    // The first two tags go to processes and the last two to threads, matching the indexes i and 2
    // + i below; each name starts with its tag, so names from different writers never collide.
    const std::vector<std::string> tags = {"processA", "processB", "threadA", "threadB"};
    // One result slot per process, written only by its own thread; the joins below make the
    // results visible before they are read, so no lock is needed.
    std::vector<qzutest::ProcessResult> processes(2);
    std::vector<int> threadsSaved(2, 0);
    std::vector<std::thread> writers;
    // i is captured by value because the loop variable changes before the threads run; everything
    // else is captured by reference and outlives the threads because of the joins.
    for (size_t i = 0; i < 2; ++i)
        writers.emplace_back([&, i] {
            // RunProcess returns only after the writer process has exited, so these two threads
            // just wait while an outside process writes; the other two threads write directly.
            processes[i] = qzutest::RunProcess(
                {QZU_STATE_WRITER, "write", tags[i], std::to_string(kCount)}, {});
        });
    for (size_t i = 0; i < 2; ++i)
        writers.emplace_back(
            [&, i] { threadsSaved[i] = qzutest::WriteValuesAndDrives(tags[2 + i], kCount); });
    // Every thread must be joined before results are read; destroying a joinable std::thread would
    // call std::terminate.
    for (auto& w : writers)
        w.join();
    // Each writer process must exit with 0 and print nothing to standard error.
    for (const auto& p : processes) {
        EXPECT_EQ(p.exitCode, 0);
        EXPECT_EQ(p.err, "");
    }
    // Both threads must report 1 from WriteValuesAndDrives.
    EXPECT_EQ(threadsSaved, (std::vector<int>{1, 1}));

    auto values = win::machine::registry::All(machine.folder)[qzutest::kWrittenKey];
    auto drives = win::machine::ReadDriveFirmware();
    // Counts first: 4 tags × 40 saves gives 160 values and 160 drives, so a lost write fails here
    // even before the per-name checks.
    EXPECT_EQ(values.size(), tags.size() * kCount);
    EXPECT_EQ(drives.size(), tags.size() * kCount);
    for (const auto& tag : tags)
        for (int i = 0; i < kCount; ++i) {
            // A name is its tag plus an index, e.g. threadB7, whose value must be the text "text
            // threadB7" followed by a NUL and whose drive revision must be R7.
            std::string name = tag + std::to_string(i);
            SCOPED_TRACE(name);
            // The stored text keeps its terminating NUL, so the expected string appends '\0'
            // explicitly.
            EXPECT_EQ(values[name].data, "text " + name + '\0');
            EXPECT_EQ(drives[name].revision, "R" + std::to_string(i));
        }
}

// Starts a program without waiting for it and returns its process id, or -1 if posix_spawn fails,
// so the caller picks the moment to kill it. argv[0] is used as the path as given, with no PATH
// search.
pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end with a null pointer.
    args.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 ? pid : -1;
}

// Returns the names of entries directly in one folder, not its subfolders, whose names contain
// ".tmp."; the order is whatever the directory iterator yields.
std::vector<std::string> TemporaryFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp.") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

// Twelve times, a writer that keeps growing the registry is killed with SIGKILL after a random 10
// to 80 ms, so the kill lands at different points of a save. Each time the file must still parse
// and hold a gap-free run of values at least as long as the previous round's.
TEST(MachineState, AWriterKilledMidWriteLeavesTheOldOrTheNewFile) {
    TestMachine machine;
    const std::string file = machine.folder + "/state/registry.json";
    // Seeded from random_device, so kill times differ from run to run and a failure may not repeat
    // with the same timing.
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pause(10, 80);
    // Number of values seen after the previous round; it starts at 0, so the first round accepts
    // any count.
    size_t written = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t pid = Spawn({QZU_STATE_WRITER, "grow"});
        // A failed spawn gives -1; stopping here matters because kill(-1, SIGKILL) would signal
        // every process this test may signal.
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A writer that ended before the kill arrived was never cut mid-save, so the round proves
        // nothing and fails.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;

        // Each save adds the next value: the file holds a whole prefix of them, never less
        // than before.
        json doc = json::parse(qzutest::ReadHostFile(file), nullptr, false);
        // json::parse was called with exceptions off, so unparsable text gives a discarded value
        // rather than a throw, and is_object rejects it.
        ASSERT_TRUE(doc.is_object()) << "broken registry after the kill";
        auto values = win::machine::registry::All(machine.folder)[qzutest::kWrittenKey];
        // Values never shrink: after a later kill there must be at least as many values as the
        // previous round saw.
        EXPECT_GE(values.size(), written);
        written = values.size();
        // Names are v plus the index padded to six digits, e.g. v000012 for 12. The loop expects
        // them in name order, and the padding makes that order numeric, so a missing value fails
        // at its index.
        size_t i = 0;
        for (const auto& [name, value] : values) {
            char expected[16];
            // "v%06zu" needs 8 bytes including the NUL for up to six digits, well within 16.
            std::snprintf(expected, sizeof expected, "v%06zu", i++);
            ASSERT_EQ(name, expected);
            // Each value is 4096 'x' characters, then its own name, then a NUL, e.g. 4096 x
            // followed by v000003 and a zero byte; a torn write would show as a wrong length or
            // ending.
            ASSERT_EQ(value.data, std::string(4096, 'x') + expected + '\0');
        }
    }
    // At least one round must have saved something, or the checks above proved nothing.
    EXPECT_GT(written, 0u);
    // The next save clears what killed writers left half-written beside the file.
    ASSERT_TRUE(win::machine::registry::SetValue(qzutest::kWrittenKey, "after", {1, "x"}));
    EXPECT_EQ(TemporaryFilesIn(machine.folder + "/state"), std::vector<std::string>{});
}

// The base profile with exactly one drive, serial S1 at revision R0100000 as drive number 0, which
// the drive cases below expect to find in show's output.
json ProfileWithADrive() {
    json profile = qzutest::BaseProfile();
    profile["drives"] = json::array({{{"model", "Qelvari QX500 256GB"},
                                      {"serial", "S1"},
                                      {"revision", "R0100000"},
                                      {"sectors", 500118192},
                                      {"number", 0}}});
    return profile;
}

// How a damaged file is saved again: by a change in this process, after which `qzu-machine
// show` prints `savedShown`.
enum class SaveBy { Registry, Drives, Events, None };

// Makes one save to the kind of state file a case damaged, from this process. The registry change
// writes value New with text "added" plus a NUL, given length 6 so the NUL is kept. The drive
// change adds S2, not S1, so S1 as later shown must come from what was readable in the damaged
// file.
void SaveAChange(SaveBy by) {
    switch (by) {
    case SaveBy::Registry:
        EXPECT_TRUE(win::machine::registry::SetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\T", "New",
                                                     {1, std::string("added\0", 6)}));
        break;
    case SaveBy::Drives:
        EXPECT_TRUE(win::machine::ChangeDriveFirmware(
            [](win::machine::DriveFirmwareState& s) { s["S2"].revision = "R0500000"; }));
        break;
    case SaveBy::Events:
        // LogEvent returns nothing to check; the appended record is checked through show instead.
        win::machine::LogEvent("added", {});
        break;
    // The letters cases use None and only check reading.
    case SaveBy::None:
        break;
    }
}

// Each case writes one damaged state file into a fresh machine. show must exit 0 with exactly one
// error line, '<path>: <report>'. Unless save is None, a change then rewrites or appends to that
// file, and a second show must still print what was readable plus the change.
TEST(MachineState, DamagedFilesAreReportedAndWhatWasGoodIsKept) {
    // Ten bytes given with an explicit length, so the zero byte inside is kept. The literal is
    // split after the first escape because a hex escape takes every hex digit that follows it.
    const std::string junk("\x7f"
                           "ELF\x02\x01\x00\xff\xfe\x01",
                           10);
    // A key with one good text value; the cases add a bad value inside this key or a bad key after
    // it, and show must keep Good while reporting the rest.
    const std::string goodKey =
        R"("HKEY_LOCAL_MACHINE\\SOFTWARE\\T": {"Good": {"type": 1, "text": "kept"})";
    struct Case {
        const char* name;
        const char* file;
        std::string content;
        std::string report; ///< the one line of standard error, after "<file>: "
        // Substrings show must print, before and after the save.
        std::vector<std::string> shown;
        // Substrings show must not print.
        std::vector<std::string> hidden;
        SaveBy save;
        // Substring the second show must print after the save; empty when save is None.
        std::string savedShown;
    };
    // Report shared by every case whose file does not parse at all, so the whole file is read as
    // empty.
    const std::string invalid = "not valid JSON (truncated or not text); read as empty";
    const std::vector<Case> cases = {
        {"registry value with bad hex",
         "registry.json",
         "{" + goodKey + R"(, "Bad": {"type": 3, "hex": "zz"}}})",
         "key 'HKEY_LOCAL_MACHINE\\SOFTWARE\\T' value 'Bad': hex: expected pairs of hex digits; "
         "ignored",
         {"Good = \"kept\""},
         {"Bad ="},
         SaveBy::Registry,
         "New = \"added\""},
        {"registry text that is not text",
         "registry.json",
         "{" + goodKey + R"(, "Bad": {"type": 1, "text": ["x"]}}})",
         "key 'HKEY_LOCAL_MACHINE\\SOFTWARE\\T' value 'Bad': text: expected a text; ignored",
         {"Good = \"kept\""},
         {"Bad ="},
         SaveBy::Registry,
         "New = \"added\""},
        {"registry type that is not a number",
         "registry.json",
         "{" + goodKey + R"(, "": {"type": "sz", "text": "x"}}})",
         "key 'HKEY_LOCAL_MACHINE\\SOFTWARE\\T' value (default): type: expected a number from 0 "
         "to 4294967295; ignored",
         {"Good = \"kept\""},
         {"(default)"},
         SaveBy::Registry,
         "New = \"added\""},
        {"registry key that is not an object",
         "registry.json",
         "{" + goodKey + R"(}, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Bad": "values"})",
         "key 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Bad': expected an object of values; ignored",
         {"Good = \"kept\""},
         {"SOFTWARE\\Bad"},
         SaveBy::Registry,
         "New = \"added\""},
        {"registry key outside the roots",
         "registry.json",
         "{" + goodKey + R"(}, "SOFTWARE\\Loose": {}})",
         "key 'SOFTWARE\\Loose': not under HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, "
         "HKEY_LOCAL_MACHINE or HKEY_USERS; ignored",
         {"Good = \"kept\""},
         {"Loose"},
         SaveBy::Registry,
         "New = \"added\""},
        {"truncated registry",
         "registry.json",
         "{" + goodKey.substr(0, 60),
         invalid,
         {"Registry:"},
         {"Good"},
         SaveBy::Registry,
         "New = \"added\""},
        {"registry of binary junk",
         "registry.json",
         junk,
         invalid,
         {"Registry:"},
         {},
         SaveBy::Registry,
         "New = \"added\""},
        {"drive revision that is not text",
         "drives.json",
         R"({"S1": {"revision": 7, "pending": "R0300000"}})",
         "drive 'S1' field 'revision': expected a text; ignored",
         {"firmware R0100000 (pending R0300000 at the next power cycle)"},
         {},
         SaveBy::Drives,
         "firmware R0100000 (pending R0300000"},
        {"drive that is not an object",
         "drives.json",
         R"({"S1": "R0300000"})",
         "drive 'S1': expected an object with a revision and a pending revision; ignored",
         {"firmware R0100000\n"},
         {},
         SaveBy::Drives,
         "firmware R0100000\n"},
        {"truncated drive state",
         "drives.json",
         R"({"S1": {"revision": "R03)",
         invalid,
         {"firmware R0100000\n"},
         {},
         SaveBy::Drives,
         "firmware R0100000\n"},
        {"letter mapped outside the machine",
         "letters.json",
         R"({"C": "../..", "G": "volumes/C"})",
         "letter 'C': expected a folder inside the machine folder, or null; ignored",
         {"/volumes/C\n  G: -> "},
         {"../.."},
         SaveBy::None,
         ""},
        {"letter that is not a letter",
         "letters.json",
         R"({"CD": null})",
         "letter 'CD': expected a drive letter from A to Y; ignored",
         {"  C: -> "},
         {},
         SaveBy::None,
         ""},
        {"letters of binary junk",
         "letters.json",
         junk,
         invalid,
         {"  C: -> "},
         {},
         SaveBy::None,
         ""},
        {"event line that is not a record",
         "events.jsonl",
         "{\"kind\":\"first\"}\n" + junk + "\n{\"kind\":\"second\"}\n",
         "line 2: not an event record; skipped",
         {"{\"kind\":\"first\"}", "{\"kind\":\"second\"}"},
         {},
         SaveBy::Events,
         "{\"kind\":\"second\"}\n  {\"kind\":\"added\"}"},
        {"event log cut in a record",
         "events.jsonl",
         "{\"kind\":\"first\"}\n{\"kind\":\"sec",
         "line 2: not an event record; skipped",
         {"{\"kind\":\"first\"}"},
         {"\"sec"},
         SaveBy::Events,
         "{\"kind\":\"first\"}\n  {\"kind\":\"added\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh machine for each case, so no case sees another case's damage or saves.
        TestMachine machine(ProfileWithADrive());
        const std::string path = machine.folder + "/state/" + c.file;
        // Overwrites the state file before any process reads it, so show meets the damage first.
        qzutest::WriteHostFile(path, c.content);
        auto show = qzutest::RunProcess({kTool, "show", machine.folder}, {});
        EXPECT_EQ(show.exitCode, 0);
        // Exactly one line, the file path, a colon, then the case's report; no other state file
        // may report anything.
        EXPECT_EQ(show.err, path + ": " + c.report + "\n");
        for (const auto& text : c.shown)
            EXPECT_NE(show.out.find(text), std::string::npos) << text << "\n" << show.out;
        for (const auto& text : c.hidden)
            EXPECT_EQ(show.out.find(text), std::string::npos) << text << "\n" << show.out;
        // The letters cases end here: they only check reading.
        if (c.save == SaveBy::None)
            continue;

        // CaptureStderr is an internal GoogleTest helper; it catches the report this process
        // prints while saving, checked below for rewritten files.
        testing::internal::CaptureStderr();
        SaveAChange(c.save);
        std::string saveReport = testing::internal::GetCapturedStderr();
        // A second show, in a new process, reads what the save left on disk.
        auto again = qzutest::RunProcess({kTool, "show", machine.folder}, {});
        // Everything shown before the save must still be shown, so the save kept what was
        // readable.
        for (const auto& text : c.shown)
            EXPECT_NE(again.out.find(text), std::string::npos) << text << "\n" << again.out;
        EXPECT_NE(again.out.find(c.savedShown), std::string::npos) << again.out;
        if (c.save == SaveBy::Events) {
            // Records are appended: the damaged lines stay for a person to mend.
            EXPECT_EQ(qzutest::ReadHostFile(path).substr(0, c.content.size()), c.content);
            continue;
        }
        // A rewritten file keeps the damaged one aside and is whole again.
        EXPECT_EQ(qzutest::ReadHostFile(path + ".damaged"), c.content);
        // The save reports both paths in one line: where the damaged content went and that the
        // file was rewritten from what could be read.
        EXPECT_NE(saveReport.find(path + ": damaged content kept as " + path +
                                  ".damaged; written afresh with what was readable\n"),
                  std::string::npos)
            << saveReport;
        // The rewritten file is whole, so the second show reports nothing.
        EXPECT_EQ(again.err, "");
    }
}

// The registry file is replaced by a folder with a subfolder, so the path exists but cannot be
// read as a file. The save must fail, print one line, and leave the folder where it is rather than
// writing over it.
TEST(MachineState, AStateFileThatCannotBeReadIsNeverReplaced) {
    TestMachine machine;
    const std::string path = machine.folder + "/state/registry.json";
    // Removes the file TestMachine made so a folder can take its path; create_directories makes
    // both levels.
    std::filesystem::remove(path);
    std::filesystem::create_directories(path + "/inside");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        win::machine::registry::SetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\T", "v", {1, "x"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cannot read " + path + ": not a regular file; read as empty and left as it is\n");
    // The subfolder is still there, so the save neither removed nor replaced the path.
    EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
}

} // namespace
