/*
 * Reads the result file a boot-time update leaves and turns it into the verdict the clean-up start
 * shows. ReadCleanupVerdict reads the file once per run through ReadBootUpdateResult, which mounts
 * the EFI system partition on GPT machines. It then asks RunningRevision for the named drive's
 * current revision and lets JudgeBootUpdate compare the two. The reading and the verdict live in
 * file-scope globals behind one mutex and are copied in and out, so disk and engine work runs
 * unlocked.
 */
#include "boot/CleanupResult.h"

#include "boot/EfiPartition.h"
#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"
#include "util/DebugTrace.h"
#include "util/Files.h"
#include "win/files.h"

#include <mutex>

namespace {

constexpr const char* kModule = "CleanupResult";

/// The clean-up start's reading. Lock: g_verdictMutex, held only to copy these in or out (never
/// across disk or tool I/O). Written by the scan thread, read by the message builder.
std::mutex g_verdictMutex;
// Set after the first read attempt even when that attempt found nothing, so a missing or malformed
// file is not looked for again.
bool g_resultRead = false;
std::optional<BootUpdateResult> g_result;
CleanupVerdict g_verdict;

std::optional<BootUpdateResult> ReadResultIn(const std::string& folder) {
    const std::string path = folder + kBootUpdateResultName;
    if (!isFileExist(path)) {
        DebugTrace("%s--ReadBootUpdateResult: no %s\n", kModule, path.c_str());
        return std::nullopt;
    }
    std::string error;
    std::optional<BootUpdateResult> result = ParseBootUpdateResult(ReadFileToString(path), error);
    if (!result)
        DebugTrace("%s--ReadBootUpdateResult: %s: %s\n", kModule, path.c_str(), error.c_str());
    // The file is deleted whether or not it parsed, so a malformed file is not reported on every
    // start.
    win::DeleteFileA(path);
    return result;
}

// The revision the drive named `serial` reports now, read afresh through the engine; that drive
// becomes the selected one, so the footer names it.
std::optional<std::string> RunningRevision(const std::string& serial) {
    int index = -1;
    {
        InventoryLock lock = LockInventory();
        // The last record with a matching serial wins; the loop is bounded by MAX_DEVICES as well
        // as the device count.
        for (int i = 0; i < g_UpdaterInfo.m_iTotalDevices && i < MAX_DEVICES; ++i)
            if (RecordText(g_UpdaterInfo.m_arrDevices[i].m_rec.serial) == serial)
                index = i;
    }
    DriveRecord record{};
    // An empty serial never counts as a present drive, even when some record's serial text is
    // empty too.
    if (index < 0 || serial.empty() || !g_UpdaterInfo.m_engine.CopyDevice(index, true, record))
        return std::nullopt;
    g_UpdaterInfo.m_iDeviceSelected = index;
    return RecordText(record.revision);
}

} // namespace

CleanupVerdict JudgeBootUpdate(const std::optional<BootUpdateResult>& result,
                               const std::optional<std::string>& running) {
    CleanupVerdict v;
    if (!result)
        return v;
    v.drive = result->drive;
    v.sentRevision = result->sentRevision;
    v.running = running.value_or("");
    v.outcome = result->outcome;
    // From here, any early return leaves NotTaken with the image's own outcome.
    v.kind = CleanupVerdictKind::NotTaken;
    bool sent = result->outcome == BootUpdateOutcome::Active ||
                result->outcome == BootUpdateOutcome::PowerCycle;
    if (!sent)
        return v;
    // Example with sent "B2" and outcome Active: running "B2" gives Active; running "B1" gives
    // NotTaken with Unchanged. Under PowerCycle, running "B1" gives PowerOff. With no drive
    // present, the verdict is NotTaken with NoDrive.
    if (!running) {
        v.outcome = BootUpdateOutcome::NoDrive;
    } else if (*running == result->sentRevision) {
        v.kind = CleanupVerdictKind::Active;
    } else if (result->outcome == BootUpdateOutcome::PowerCycle) {
        v.kind = CleanupVerdictKind::PowerOff;
    } else {
        v.outcome = BootUpdateOutcome::Unchanged;
    }
    return v;
}

std::optional<BootUpdateResult> ReadBootUpdateResult() {
    if (!g_UpdaterInfo.m_haveGPTPartition)
        return ReadResultIn(g_UpdaterInfo.m_strSystemRoot);
    char letter = MountEFIPart();
    if (!letter) {
        DebugTrace("%s--ReadBootUpdateResult: Can't mount EFI system partition\n", kModule);
        return std::nullopt;
    }
    std::optional<BootUpdateResult> result =
        ReadResultIn(std::string(1, letter) + ":\\EFI\\Ubuntu\\");
    // The partition is unmounted whatever ReadResultIn found, since that call returns in every
    // case.
    UnmountEFIPart(letter);
    return result;
}

void ReadCleanupVerdict() {
    std::optional<BootUpdateResult> result;
    bool read = false;
    {
        std::lock_guard lock(g_verdictMutex);
        read = g_resultRead;
        result = g_result;
    }
    // Later calls skip only the file read; the drive's revision is read again and the verdict is
    // rebuilt each time.
    if (!read) {
        result = ReadBootUpdateResult();
        std::lock_guard lock(g_verdictMutex);
        g_resultRead = true;
        g_result = result;
    }
    CleanupVerdict verdict =
        JudgeBootUpdate(result, result ? RunningRevision(result->drive) : std::nullopt);
    DebugTrace("%s--ReadCleanupVerdict: drive %s, sent %s, runs %s: verdict %d, outcome %s\n",
               kModule, verdict.drive.c_str(), verdict.sentRevision.c_str(),
               verdict.running.c_str(), static_cast<int>(verdict.kind),
               OutcomeCode(verdict.outcome));
    std::lock_guard lock(g_verdictMutex);
    g_verdict = verdict;
}

CleanupVerdict CurrentCleanupVerdict() {
    std::lock_guard lock(g_verdictMutex);
    return g_verdict;
}
