// The cache stop of the in-system update: the cache service is stopped and its partition deleted
// before the transfer, and rebuilt at the next start of Windows.
#include "update/ExpressCache.h"

#include "app/Payload.h"
#include "engine/SystemDisks.h"
#include "update/FirmwareUpdate.h"
#include "util/DebugTrace.h"
#include "util/Launchers.h"
#include "util/Registry.h"
#include "win/command_line.h"
#include "win/devices.h"
#include "win/environment.h"
#include "win/files.h"
#include "win/modules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kModule = "FirmwareUpdate";
constexpr int kDrivesSearched = 32;
constexpr int kRestartBatchId = 146;

bool SameGuid(const win::GUID& a, const win::GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool IsCacheEntry(const win::PARTITION_INFORMATION_EX& entry, win::DWORD style) {
    if (style == win::PARTITION_STYLE_MBR)
        return entry.PartitionStyle == win::PARTITION_STYLE_MBR &&
               entry.Mbr.PartitionType == win::PARTITION_DISK_CACHE;
    if (style == win::PARTITION_STYLE_GPT)
        return entry.PartitionStyle == win::PARTITION_STYLE_GPT &&
               SameGuid(entry.Gpt.PartitionType, win::PARTITION_DISK_CACHE_GUID);
    return false;
}

// The first cache entry of drive `number`'s layout; -1 when it has none or cannot be read.
int CacheEntryOf(int number) {
    std::vector<uint64_t> buffer;
    if (ReadDriveLayout("\\\\.\\PhysicalDrive" + std::to_string(number), buffer) != 0)
        return -1;
    const auto* layout = reinterpret_cast<const win::DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
    // Never past the buffer, whatever count the layout states.
    size_t room = (buffer.size() * sizeof(uint64_t) -
                   offsetof(win::DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry)) /
                  sizeof(win::PARTITION_INFORMATION_EX);
    size_t count = std::min<size_t>(layout->PartitionCount, room);
    for (size_t i = 0; i < count; ++i)
        if (IsCacheEntry(layout->PartitionEntry[i], layout->PartitionStyle))
            return static_cast<int>(i);
    return -1;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    win::FILE* file = win::fopen(path, "w");
    if (!file)
        return false;
    bool written = win::fputs(text.c_str(), file) >= 0;
    return win::fclose(file) == 0 && written;
}

} // namespace

CachePartition FindCachePartition() {
    for (int number = 0; number < kDrivesSearched; ++number)
        if (int index = CacheEntryOf(number); index >= 0)
            return {number, index};
    return {};
}

std::string DeletePartitionScript(int drive, int index) {
    char script[128];
    std::snprintf(script, sizeof script, "select disk %d\nselect part %d\ndelete part\nexit\n",
                  drive, index + 1);
    return script;
}

std::string CommandWithPath(const std::string& command, const std::string& path) {
    return command + " " + win::BuildCommandLine({path});
}

int FirmwareUpdate::stopExpressCache(int driveNumber, int scheduleRebuild) {
    CachePartition cache = FindCachePartition();
    if (cache.drive < 0 || cache.drive != driveNumber)
        return 0;
    RunHidden("net stop ExpressCache", nullptr);

    std::string temp = win::GetEnv("TEMP");
    std::string script = temp + "\\delecpart00.txt";
    if (!WriteTextFile(script, DeletePartitionScript(cache.drive, cache.index)) ||
        !RunHidden(CommandWithPath("diskpart -s", script), nullptr)) {
        DebugTrace("%s--stopExpressCache: the partition script did not run\n", kModule);
        return 0;
    }
    if (!scheduleRebuild)
        return 1;

    std::string batch = temp + "\\" + "restart.bat";
    if (!ExtractResource(win::RT_BIN, kRestartBatchId, batch))
        return 0;
    // "start" takes a quoted first argument for the window's title: a quoted path gets an
    // empty title before it.
    std::string quoted = win::BuildCommandLine({batch});
    std::string run =
        quoted == batch ? "cmd /c start /min " + batch : "cmd /c start \"\" /min " + quoted;
    return SetRunOnceCommand("ExpressCache", run) == 0 ? 1 : 0;
}
