#pragma once
// Programs run as child processes: to the end, or started and watched while they run.
#include "win/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qzutest {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

/// A child process started through the Windows layer, as the program starts its tools, with its
/// standard output and error read through pipes. The destructor kills a child still running.
class ProgramRun {
  public:
    /// Starts `argv` with the test's environment plus `env` ("NAME=value", replacing a variable
    /// of the same name).
    ProgramRun(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool Started() const { return m_process != nullptr; }
    /// Reads output until standard error holds `text`; false when the child ends or the time
    /// runs out first.
    bool WaitForError(const std::string& text, int timeoutSeconds = 30);
    /// Reads output until the child closes it, then waits for the child; kills it once
    /// `timeoutSeconds` have passed.
    ProcessResult Finish(int timeoutSeconds = 60);
    /// What was read so far.
    const ProcessResult& Output() const { return m_result; }
    /// Reads what arrives within `milliseconds`; false once both pipes are closed.
    bool ReadSome(int milliseconds);

  private:
    win::HANDLE m_process = nullptr;
    win::HANDLE m_pipes[2] = {nullptr, nullptr}; ///< read ends of output and error
    ProcessResult m_result;
};

/// Runs a program with arguments and extra environment variables to its end, waiting at most
/// `timeoutSeconds`.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int timeoutSeconds = 60);

/// Plays another copy of the program on the current machine: writes `command` into the running
/// copy's shared block and signals it (7 asks for the window, any other value for the end).
/// False when no copy runs.
bool SendToRunningCopy(uint32_t command);

/// Ends the program run on the current test machine as another copy would ask it to, as soon as
/// its guard runs, and collects its output.
ProcessResult EndRunningCopy(ProgramRun& run, int timeoutSeconds = 60);
/// The same once its page is up and the window shown (its trace must be on: "-DEBUG").
ProcessResult EndOnceWindowIsUp(ProgramRun& run, int timeoutSeconds = 60);

} // namespace qzutest
