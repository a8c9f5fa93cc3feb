/*
 * Carries out diskpart script lines against the machine's disks. It keeps the selected disk by
 * number and the selected partition by its first sector. Run splits a line into words and records
 * the command together with the selection in force before it. It then dispatches the command
 * through Command and logs whether it succeeded. Disks are read again through CurrentDisks on
 * every lookup, and Find matches the stored first sector against that fresh list, so a partition's
 * diskpart number is worked out anew each time.
 */
#include "Session.h"

#include "win/machine/disk_layout.h"

#include <cctype>
#include <cstdio>
#include <strings.h>
#include <vector>

namespace diskpart {
namespace {

using win::machine::Disk;
using win::machine::Machine;

// The appended blank flushes the last word, so no check is needed after the loop. Any whitespace
// separates words.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line + " ") {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

bool Is(const std::string& word, const char* name) {
    return ::strcasecmp(word.c_str(), name) == 0;
}

bool IsPartitionWord(const std::string& word) {
    return Is(word, "part") || Is(word, "partition");
}

std::string Joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words)
        line += (line.empty() ? "" : " ") + w;
    return line;
}

std::optional<int> Number(const std::string& word) {
    // At most four digits, so stoi cannot overflow, and a sign or blank makes the word invalid.
    if (word.empty() || word.size() > 4)
        return std::nullopt;
    for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    return std::stoi(word);
}

// The letter of "letter=X"; 0 when the argument is not one (Z: is the host root).
char LetterOf(const std::string& argument) {
    // Example: LETTER=e gives 'E'. A wrong length, another prefix or a letter outside A to Y gives
    // 0.
    if (argument.size() != 8 || ::strncasecmp(argument.c_str(), "letter=", 7) != 0)
        return 0;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(argument[7])));
    return letter >= 'A' && letter <= 'Y' ? letter : 0;
}

int Say(const char* text, int result = kDone) {
    // Every message is preceded by a blank line. The return value lets callers print and return in
    // one step, and it is kDone unless told otherwise.
    std::printf("\n%s\n", text);
    return result;
}

std::optional<Disk> CurrentDisk(const Machine& m, int number) {
    // The disk list is read afresh on each call, so the disk returned reflects the machine as it
    // is now.
    for (Disk& d : win::machine::CurrentDisks(m))
        if (d.number == number)
            return std::move(d);
    return std::nullopt;
}

} // namespace

struct Session::Selected {
    int number = 0; ///< the partition's number as diskpart counts them
    win::machine::Partition partition;
    std::string folder; ///< host folder of its contents; empty without a file system
};

int Session::Run(const std::string& line, bool& exit) {
    std::vector<std::string> words = Words(line);
    if (words.empty() || Is(words[0], "rem"))
        return kDone;
    // The record is built before Command runs, so it shows the disk and partition selected going
    // into the command, not after it.
    nlohmann::json record = {{"command", Joined(words)}};
    if (m_disk)
        record["disk"] = *m_disk;
    if (auto selected = Find())
        record["partition"] = selected->number;
    int result = Command(words, exit);
    record["result"] = result == kDone ? "ok" : "failed";
    win::machine::LogEvent("diskpart", record);
    return result;
}

int Session::Command(const std::vector<std::string>& words, bool& exit) {
    const std::string& verb = words[0];
    // Each form is matched with its exact word count, so extra words fall through to the
    // invalid-arguments message and kSyntaxError.
    if (Is(verb, "exit") && words.size() == 1) {
        exit = true;
        return Say("Leaving DiskPart...");
    }
    if (Is(verb, "rescan") && words.size() == 1)
        return Say("Please wait while DiskPart scans your configuration...\n\n"
                   "DiskPart has finished scanning your configuration.");
    if (Is(verb, "select") && words.size() == 3 && Is(words[1], "disk"))
        return SelectDisk(words[2]);
    if (Is(verb, "select") && words.size() == 3 && IsPartitionWord(words[1]))
        return SelectPartition(words[2]);
    if ((Is(verb, "assign") || Is(verb, "remove")) && words.size() == 2)
        return ChangeLetter(words[1], Is(verb, "assign"));
    if ((Is(verb, "online") || Is(verb, "offline")) && words.size() == 2 && Is(words[1], "disk"))
        return SetOnline(Is(verb, "online"));
    if (Is(verb, "delete") && words.size() >= 2 && IsPartitionWord(words[1]) &&
        (words.size() == 2 || (words.size() == 3 && Is(words[2], "override"))))
        return DeletePartition(words.size() == 3);
    return Say("The arguments specified for this command are not valid.\n"
               "For more information on the command type: HELP",
               kSyntaxError);
}

int Session::SelectDisk(const std::string& number) {
    // Both selections are cleared first, so a failed select leaves no disk selected, as the
    // message says.
    m_disk.reset();
    m_partition.reset();
    std::optional<int> n = Number(number);
    if (!n || !CurrentDisk(m_machine, *n))
        return Say("The disk you specified is not valid.\n\nThere is no disk selected.",
                   kCommandFailed);
    m_disk = *n;
    std::printf("\nDisk %d is now the selected disk.\n", *n);
    return kDone;
}

int Session::SelectPartition(const std::string& number) {
    m_partition.reset();
    if (!m_disk)
        return Say("There is no disk selected to set the partition.\n"
                   "Please select a disk and try again.",
                   kCommandFailed);
    std::optional<Disk> disk = CurrentDisk(m_machine, *m_disk);
    std::optional<int> n = Number(number);
    // Partition numbers are 1-based positions in the disk's list. On a disk with three partitions,
    // 1 to 3 are valid, while 0 and 4 fail.
    if (!disk || !n || *n < 1 || static_cast<size_t>(*n) > disk->partitions.size())
        return Say("The partition you specified is not valid.\nPlease select a valid partition."
                   "\n\nThere is no partition selected.",
                   kCommandFailed);
    // The first sector is kept rather than the number, so Find can locate the same partition in a
    // later reading of the disk.
    m_partition = disk->partitions[static_cast<size_t>(*n - 1)].firstSector;
    std::printf("\nPartition %d is now the selected partition.\n", *n);
    return kDone;
}

std::optional<Session::Selected> Session::Find() const {
    std::optional<Disk> disk = m_disk ? CurrentDisk(m_machine, *m_disk) : std::nullopt;
    // The loop does not run when no disk or no partition is selected, or when the selected disk is
    // no longer in the list.
    for (size_t i = 0; disk && m_partition && i < disk->partitions.size(); ++i) {
        const win::machine::Partition& p = disk->partitions[i];
        if (p.firstSector == *m_partition)
            return Selected{static_cast<int>(i + 1), p,
                            p.folder.empty() ? "" : m_machine.folder + "/" + p.folder};
    }
    return std::nullopt;
}

std::optional<Session::Selected> Session::Partition() const {
    std::optional<Selected> selected = Find();
    if (!selected)
        Say("There is no partition selected.\nPlease select a partition and try again.");
    return selected;
}

int Session::ChangeLetter(const std::string& argument, bool assign) {
    char letter = LetterOf(argument);
    if (!letter)
        return Say("The arguments specified for this command are not valid.", kSyntaxError);
    std::optional<Selected> selected = Partition();
    if (!selected)
        return kCommandFailed;
    // Only a partition with a file system folder can take a letter.
    if (selected->folder.empty())
        return Say("The selected partition has no file system, so it has no drive letter.",
                   kCommandFailed);
    std::string mapped = m_machine.HostFolderOfDrive(letter);
    // Assign needs the letter unused, and remove needs it to lead to this partition's host folder.
    if (assign && !mapped.empty())
        return Say("The specified drive letter is not free to be assigned.\nPlease make sure "
                   "that the drive letter specified is not used by another volume.",
                   kCommandFailed);
    if (!assign && mapped != selected->folder)
        return Say("The drive letter is not assigned to the selected partition.", kCommandFailed);
    // SetDriveLetter gets the partition's own folder value, not the machine-prefixed folder that
    // Find builds. An empty folder removes the letter.
    if (!m_machine.SetDriveLetter(letter, assign ? selected->partition.folder : ""))
        return Say("Virtual Disk Service error:\nThe drive letter could not be recorded.",
                   kCommandFailed);
    return Say(assign ? "DiskPart successfully assigned the drive letter or mount point."
                      : "DiskPart successfully removed the drive letter or mount point.");
}

int Session::SetOnline(bool online) {
    std::optional<Disk> disk = m_disk ? CurrentDisk(m_machine, *m_disk) : std::nullopt;
    if (!disk)
        return Say("There is no disk selected.\nPlease select a disk and try again.",
                   kCommandFailed);
    // Example: asking for online when offline is false makes false != true hold, so the disk is
    // reported as already online.
    if (disk->offline != online)
        return Say(online ? "Virtual Disk Service error:\nThis disk is already online."
                          : "Virtual Disk Service error:\nThis disk is already offline.",
                   kCommandFailed);
    if (!win::machine::SetDiskOffline(m_machine, disk->number, !online))
        return Say("Virtual Disk Service error:\nThe disk state could not be recorded.",
                   kCommandFailed);
    return Say(online ? "DiskPart successfully onlined the selected disk."
                      : "DiskPart successfully offlined the selected disk.");
}

int Session::DeletePartition(bool override) {
    std::optional<Selected> selected = Partition();
    if (!selected)
        return kCommandFailed;
    const std::string& kind = selected->partition.kind;
    // efi and recovery partitions can be deleted only with the override word.
    if ((kind == "efi" || kind == "recovery") && !override)
        return Say("Cannot delete a protected partition without the force protected parameter "
                   "set.",
                   kCommandFailed);
    // The first character of the Windows directory is its drive letter, so C:\Windows gives 'C',
    // and the partition behind that drive cannot be deleted.
    char windows = m_machine.profile.windows.windowsDirectory[0];
    if (!selected->folder.empty() && m_machine.HostFolderOfDrive(windows) == selected->folder)
        return Say("Cannot delete the system, boot, or pagefile volume.", kCommandFailed);
    // m_disk and m_partition are both set here, because Partition found a selection.
    if (!win::machine::DeletePartition(m_machine, *m_disk, *m_partition))
        return Say("Virtual Disk Service error:\nThe partition could not be deleted.",
                   kCommandFailed);
    // Its volume is gone, and with it every letter that led to it.
    for (char letter : m_machine.AssignedLetters())
        if (letter != 'Z' && !selected->folder.empty() &&
            m_machine.HostFolderOfDrive(letter) == selected->folder)
            m_machine.SetDriveLetter(letter, "");
    // The deleted partition can no longer be found, so the selection is cleared.
    m_partition.reset();
    return Say("DiskPart successfully deleted the selected partition.");
}

} // namespace diskpart
