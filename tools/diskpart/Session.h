#pragma once
// One run of the diskpart stand-in: the disk and partition selected so far, and the script's
// commands carried out on the machine's disks.
#include "win/machine/machine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace diskpart {

/// Exit codes of a script run.
constexpr int kDone = 0;
constexpr int kCommandFailed = 2;
constexpr int kScriptUnreadable = 3;
constexpr int kSyntaxError = 5;

class Session {
  public:
    explicit Session(const win::machine::Machine& machine) : m_machine(machine) {}

    /// Carries out one script line, printing what it did; kDone to go on, another exit code to
    /// stop. Sets `exit` when the line ends the script. Each command is recorded in the event log.
    int Run(const std::string& line, bool& exit);

  private:
    struct Selected;
    int Command(const std::vector<std::string>& words, bool& exit);
    int SelectDisk(const std::string& number);
    int SelectPartition(const std::string& number);
    /// "assign letter=X" or "remove letter=X" on the selected partition.
    int ChangeLetter(const std::string& argument, bool assign);
    int DeletePartition(bool override);
    /// "online disk" or "offline disk" on the selected disk.
    int SetOnline(bool online);
    /// The selected partition, if any.
    std::optional<Selected> Find() const;
    /// The same, printing why not when there is none.
    std::optional<Selected> Partition() const;

    const win::machine::Machine& m_machine;
    std::optional<int> m_disk;
    std::optional<uint64_t> m_partition; ///< first sector of the selected partition
};

} // namespace diskpart
