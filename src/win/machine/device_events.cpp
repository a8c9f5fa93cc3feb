/*
 * Appends device arrival and removal records as JSON lines to the machine's state file, and reads
 * them back from a byte offset, so a watcher only gets records it has not seen.
 */
#include "win/machine/device_events.h"

#include "win/machine/machine.h"

#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace win::machine {

bool AnnounceDeviceChange(DeviceChange change, const std::string& interfaceName) {
    nlohmann::json record = {{"change", change == DeviceChange::Arrival ? "arrival" : "removal"},
                             {"name", interfaceName}};
    // Indent -1 gives a single line, since newlines inside strings are escaped; the replace
    // handler substitutes invalid UTF-8 in the name instead of throwing.
    std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // O_APPEND puts each write at the current end of the file.
    int fd = ::open(Current()->StatePath(kDeviceEventsFile).c_str(),
                    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure, even if close then succeeds.
    bool whole = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return ::close(fd) == 0 && whole;
}

std::vector<DeviceChangeRecord> ReadDeviceChanges(const std::string& path, uint64_t& offset,
                                                  std::vector<std::string>& errors) {
    std::vector<DeviceChangeRecord> records;
    std::ifstream in(path, std::ios::binary);
    // When the seek fails, nothing is returned and offset stays where it was.
    if (!in || !in.seekg(static_cast<std::streamoff>(offset)))
        return records;
    std::string line;
    // A line still being written has no newline yet: it is read the next time.
    while (std::getline(in, line) && !in.eof()) {
        uint64_t start = offset;
        // One byte more for the newline: a 40-byte line read at offset 0 moves offset to 41.
        // Damaged lines move it too, so each is reported once.
        offset += line.size() + 1;
        auto doc = nlohmann::json::parse(line, nullptr, false);
        // operator[] on the parsed object gives null for a missing key, and null fails the checks
        // below; a parse failure gives a discarded value, which is not an object.
        const nlohmann::json* change = doc.is_object() ? &doc["change"] : nullptr;
        const nlohmann::json* name = doc.is_object() ? &doc["name"] : nullptr;
        if (!change || !name || !name->is_string() ||
            (*change != "arrival" && *change != "removal")) {
            errors.push_back(path + ": damaged record at byte " + std::to_string(start));
            continue;
        }
        records.push_back({*change == "arrival" ? DeviceChange::Arrival : DeviceChange::Removal,
                           name->get<std::string>()});
    }
    return records;
}

} // namespace win::machine
