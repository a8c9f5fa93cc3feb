// The cache stop of the in-system update: the cache service is stopped and its partition deleted
// before the transfer, and rebuilt at the next start of Windows.
#include "update/ExpressCache.h"

#include "app/Payload.h"
#include "boot/DiskScripts.h"
#include "core/UpdaterInfo.h"
#include "engine/SystemDisks.h"
#include "update/FirmwareUpdate.h"
#include "util/DebugTrace.h"
#include "util/Files.h"
#include "util/Launchers.h"
#include "util/Registry.h"
#include "win/command_line.h"
#include "win/devices.h"
#include "win/files.h"
#include "win/modules.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kModule = "FirmwareUpdate";
constexpr int kDrivesSearched = 32;
constexpr int kRestartBatchId = 146;
// Stopping the service can take long while it flushes; past this it is reported as hung.
constexpr win::DWORD kServiceStopWaitMs = 5 * 60 * 1000;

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
    auto entries = LayoutEntries(buffer);
    for (size_t i = 0; i < entries.size(); ++i)
        if (IsCacheEntry(entries[i], layout->PartitionStyle))
            return static_cast<int>(i);
    return -1;
}

int StillRunning(const char* tool, win::DWORD waitMs) {
    DebugTrace("%s--stopExpressCache: %s still runs after %u s; the drive may still change\n",
               kModule, tool, waitMs / 1000);
    return kCacheToolStillRunning;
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

    // Both scripts run with the user's rights: they go into the work folder, which only this
    // user can change, and are written before anything is stopped, so a write that fails stops
    // nothing. restart.bat stays there for the next logon (the exit leaves the folder).
    const std::string folder = g_UpdaterInfo.m_strTmpPath;
    if (!win::IsPrivateDirectory(folder)) {
        DebugTrace("%s--stopExpressCache: no private work folder for the scripts\n", kModule);
        return 0;
    }
    const std::string script = folder + "delecpart00.txt";
    const std::string batch = folder + "restart.bat";
    if (!WriteTextFile(script, DeletePartitionScript(cache.drive, cache.index)) ||
        (scheduleRebuild && !ExtractResource(win::RT_BIN, kRestartBatchId, batch))) {
        DebugTrace("%s--stopExpressCache: the scripts could not be written\n", kModule);
        return 0;
    }

    // Each tool runs to its end: the service must be down before its partition goes, and the
    // partition gone before the drive takes firmware.
    ToolEnd stop = RunHiddenToEnd("net stop ExpressCache", kServiceStopWaitMs);
    if (stop.outcome == ToolEnd::StillRunning)
        return StillRunning("net stop ExpressCache", kServiceStopWaitMs);
    ToolEnd deleted = RunDiskpart("-s", script);
    if (deleted.outcome == ToolEnd::StillRunning)
        return StillRunning("diskpart", kDiskpartWaitMs);
    win::DeleteFileA(script);
    if (deleted.outcome == ToolEnd::NotStarted)
        return 0;
    if (!scheduleRebuild)
        return 1;
    // "start" takes a quoted first argument for the window's title: an empty title comes first.
    std::string run = CommandWithPath("cmd /c start \"\" /min", batch);
    return SetRunOnceCommand("ExpressCache", run) == 0 ? 1 : 0;
}
