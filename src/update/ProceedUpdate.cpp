// The in-system update of one drive: the password and cache options, the download mode, the
// transfer through the engine, and the re-read that tells the result.
#include "update/FirmwareUpdate.h"

#include "core/PayloadMarkers.h"
#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"
#include "update/DownloadMode.h"
#include "update/ExpressCache.h"
#include "update/TransferCheck.h"
#include "util/DebugTrace.h"

#include <optional>

namespace {

constexpr int kRefusedPasswordLock = 6;

constexpr const char* kModule = "FirmwareUpdate";

// Drive `index` as the inventory holds it; nothing for an index that names no drive of the last
// scan.
std::optional<DriveRecord> RecordOf(int index) {
    auto lock = LockInventory();
    if (index < 0 || index >= MAX_DEVICES || index >= g_UpdaterInfo.m_iTotalDevices)
        return std::nullopt;
    return g_UpdaterInfo.m_arrDevices[index].m_rec;
}

} // namespace

int FirmwareUpdate::ProceedUpdateInWindows(const std::string& imagePath) {
    Engine& engine = g_UpdaterInfo.m_engine;
    const int d = m_iUpdateDrive;
    // The engine keeps its last selection when a new one fails: without a drive, nothing may be
    // sent, or the image would go to the drive selected before.
    std::optional<DriveRecord> selected = RecordOf(d);
    if (!selected) {
        DebugTrace("%s--ProceedUpdateInWindows: no drive selected (%d)\n", kModule, d);
        return -1;
    }
    engine.SelectDevice(d);
    const DriveRecord before = *selected;
    const std::string model = RecordText(before.model);
    const std::string revision = RecordText(before.revision);

    if ((before.enabledFeatures & FEATURE_SECURITY) &&
        IsOptionSet(payload::kMaskedOption.Text(), model, revision))
        return kRefusedPasswordLock;

    std::string propertyMode;
    {
        auto lock = LockInventory();
        propertyMode = fwMode;
    }
    uint8_t mode = ChooseDownloadMode(propertyMode, before.mode0E != 0, [&] {
        return IsOptionSet("[USE_MIXEDFFU]", model, revision) == 1;
    });
    DebugTrace("selected FFU mode retCount = 0x%02x\n", mode);

    // The cache stop deletes a partition for this update: a drive that will refuse it keeps it.
    if (std::string refusal = TransferRefusal(before, imagePath, mode); !refusal.empty()) {
        DebugTrace("%s--ProceedUpdateInWindows: nothing is sent: %s\n", kModule, refusal.c_str());
        return -1;
    }

    if (before.driveKind != DRIVE_KIND_NOT_PHYSICAL) {
        if (IsOptionSet("[STOP_EXPRESSCACHE]", model, revision)) {
            int stopped = stopExpressCache(before.driveNumber, 1);
            DebugTrace("stopExpressCache return = %d\r\n", stopped);
            if (stopped == kCacheToolStillRunning)
                return -1;
        } else {
            DebugTrace("Not try to remove EC partition : K540 but FW is not 1.8\r\n");
        }
    }

    int r = engine.DownloadMicrocode(imagePath, mode, &FirmwareUpdate::UpdateProgress, this);
    DebugTrace("ProceedUpdateInWindows ret %d, retCount = %d\n", r, 0);

    if (r == 0)
        m_bIsNew = 0;

    if (!engine.RefreshDevice(d))
        return r;
    DriveRecord after = RecordOf(d).value_or(DriveRecord{});
    if (r != 0 || RecordText(after.model) != model)
        return -1;
    return RecordText(after.revision) == revision ? 1 : 0;
}
