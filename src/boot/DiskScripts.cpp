/*
 * Runs diskpart with script files and asks Plug and Play to enumerate devices again.
 * RunDiskpartScript and RescanDisks hold g_scriptLock for a script's whole life and run nothing
 * unless the work folder is private. Both end in RunDiskpart, which waits up to kDiskpartWaitMs
 * and traces how diskpart ended. SetDiskOnline builds a short select-and-online script, while
 * RescanDevices needs no script and works through the configuration manager.
 */
#include "boot/DiskScripts.h"

#include "app/Payload.h"
#include "boot/BootDisks.h"
#include "core/UpdaterInfo.h"
#include "util/DebugTrace.h"
#include "util/Files.h"
#include "util/Launchers.h"
#include "win/command_line.h"
#include "win/config_manager.h"
#include "win/files.h"

#include <cstdio>
#include <mutex>

namespace {

constexpr const char* kModule = "DiskScripts";
constexpr int kRescanScriptId = 145;
// Owner: the disk operations of this file and of the EFI partition's mount. Scope: one script's
// whole life, from its write to the end of diskpart and its deletion.
std::mutex g_scriptLock;

// diskpart runs with the administrator's rights: a script is only taken from a folder nobody
// else can plant or change files in.
bool PrivateWorkFolder() {
    if (win::IsPrivateDirectory(g_UpdaterInfo.m_strTmpPath))
        return true;
    DebugTrace("%s: the work folder %s is not private; no disk script runs\n", kModule,
               g_UpdaterInfo.m_strTmpPath.c_str());
    return false;
}

} // namespace

ToolEnd RunDiskpart(const char* option, const std::string& path) {
    ToolEnd end =
        RunHiddenToEnd(win::BuildCommandLine({"diskpart", option, path}), kDiskpartWaitMs);
    // Three endings are traced apart: diskpart never started, it still runs at the time limit, or
    // it ended with a nonzero code.
    if (end.outcome == ToolEnd::NotStarted)
        DebugTrace("%s: diskpart did not start\n", kModule);
    else if (end.outcome == ToolEnd::StillRunning)
        DebugTrace("%s: diskpart still runs after %u s\n", kModule, kDiskpartWaitMs / 1000);
    else if (end.exitCode != 0)
        DebugTrace("%s: diskpart ended with %u\n", kModule, end.exitCode);
    return end;
}

int RunDiskpartScript(const std::string& script) {
    std::lock_guard lock(g_scriptLock);
    if (!PrivateWorkFolder())
        return 0;
    char path[win::MAX_PATH * 2];
    std::snprintf(path, sizeof path, "%s\\efiscr00.txt", g_UpdaterInfo.m_strTmpPath.c_str());
    if (!WriteTextFile(path, script)) {
        DebugTrace("%s: cannot write %s\n", kModule, path);
        return 0;
    }
    ToolEnd end = RunDiskpart("-s", path);
    win::DeleteFileA(path);
    // Success means diskpart ended by itself with exit code 0; a timeout or a failed start gives
    // 0.
    return end.outcome == ToolEnd::Ended && end.exitCode == 0 ? 1 : 0;
}

char SetDiskOnline(int disk, int online) {
    // The free letter is taken before the script runs, so it reflects the letters in use before
    // the disk changes state; the script's result is not passed on.
    char letter = FirstFreeDriveLetter();
    char script[96];
    // Example: disk 2 with online 1 gives "select disk 2\nonline disk\nexit\n", well within 96
    // bytes.
    std::snprintf(script, sizeof script, "select disk %d\n%s disk\nexit\n", disk,
                  online ? "online" : "offline");
    RunDiskpartScript(script);
    return letter;
}

int RescanDisks() {
    std::lock_guard lock(g_scriptLock);
    if (!PrivateWorkFolder())
        return 0;
    char path[win::MAX_PATH * 2];
    std::snprintf(path, sizeof path, "%s%s", g_UpdaterInfo.m_strTmpPath.c_str(), "rescan.txt");
    // The script is extracted from the program's resources only when no file of that name exists
    // yet; a failed extraction is caught by the second check.
    if (!isFileExist(path))
        ExtractResource(win::RT_BIN, kRescanScriptId, path);
    if (!isFileExist(path))
        return 0;
    // Unlike RunDiskpartScript, any start counts here, whatever the exit code or the time taken.
    return RunDiskpart("/s", path).outcome != ToolEnd::NotStarted;
}

int RescanDevices() {
    win::DEVINST root = 0;
    // Locating with a null device ID gives the root of the device tree, so re-enumerating from it
    // covers every device.
    win::CONFIGRET result = win::CM_Locate_DevNodeA(&root, nullptr, win::CM_LOCATE_DEVNODE_NORMAL);
    if (result != win::CR_SUCCESS) {
        std::printf("CM_Locate_DevNode failed: %x\n", result);
        return 0;
    }
    result = win::CM_Reenumerate_DevNode(root, win::CM_REENUMERATE_NORMAL);
    if (result != win::CR_SUCCESS) {
        std::printf("CM_Reenumerate_DevNode failed: %x\n", result);
        return 0;
    }
    return 1;
}
