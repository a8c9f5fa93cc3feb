#pragma once
// The files of a machine's state/ folder, which the program, the machine tool, the stand-in tools
// and other copies of the program all read and write at once.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace win::machine {

/// Holds the state lock of the machine whose state folder is `stateFolder` while it lives.
/// Scope: one whole read-change-save (or append) of any file in state/, from the read to the
/// rename. Across processes it is an advisory flock on state/.lock, taken by every writer of the
/// machine; within a process a mutex serialises the threads (and each hold opens its own lock
/// descriptor, so copies of this library in other modules exclude each other too). A thread that
/// holds it may take it again through the same copy, never through another (that would wait on
/// itself). Plain reads take no lock: a state file is only ever replaced whole.
class StateLock {
  public:
    explicit StateLock(const std::string& stateFolder);
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
};

/// What was wrong in one state file, each problem reported on standard error once per process
/// as one line "<file>: <where>: <what>".
class StateProblems {
  public:
    explicit StateProblems(std::string file) : m_file(std::move(file)) {}
    /// Reports a bad part, which is then treated as missing.
    void Bad(const std::string& where, const std::string& what);
    bool Any() const { return m_any; }
    const std::string& File() const { return m_file; }

  private:
    std::string m_file;
    bool m_any = false;
};

/// Reports "<file>: <what>" on standard error unless this process reported that line before.
void ReportStateProblem(const std::string& file, const std::string& what);

/// The bytes of a state file; nullopt when it is missing, or when it cannot be read (reported;
/// `unreadable` set when given).
std::optional<std::string> ReadStateBytes(const std::string& path, bool* unreadable = nullptr);

/// A JSON-object state file as read, bad parts left out.
struct StateObject {
    nlohmann::json doc = nlohmann::json::object(); ///< what passed the checks
    /// The file's bytes when any of it was unusable: the next save keeps them as <file>.damaged.
    std::optional<std::string> damaged;
    bool unreadable = false; ///< the file is there but cannot be read: it is never replaced
};

/// Takes bad parts out of a parsed state object, reporting each through `problems`.
using StateCheck = std::function<void(nlohmann::json& doc, StateProblems& problems)>;

/// Reads the state object at `path`: missing or empty reads as empty; a file that is not a JSON
/// object is reported and reads as empty; `check` drops and reports bad entries.
StateObject ReadStateObject(const std::string& path, const StateCheck& check);

enum class StateChange {
    Saved,     ///< the changed object is in place
    Unchanged, ///< `change` declined; the file was left as it is
    Failed,    ///< the file could not be saved (reported); it holds what it held before
};

/// Under the state lock: reads the object at `path`, lets `change` edit it (false: leave the file
/// as it is), and saves it. A damaged file is first kept as <file>.damaged; an unreadable one is
/// never replaced. Temporary files that killed writers left beside the file are removed.
StateChange ChangeStateObject(const std::string& path, const StateCheck& check,
                              const std::function<bool(nlohmann::json& doc)>& change);

} // namespace win::machine
