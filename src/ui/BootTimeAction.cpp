// The boot-time action: the preparation of a boot-time update for the drive the page shows, run
// off the window thread, and the restart question or the failure it ends with.
#include "ui/CGuiDriver.h"

#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"
#include "update/BootActions.h"
#include "util/DebugTrace.h"

#include <memory>

namespace {

const char* const kModule = "CGuiDriver";
// The one command the update image applies: the firmware file placed as "update.flu".
constexpr const char* kFirmwareFileCommand = "ffu";

struct BootTimeJob {
    CGuiDriver* gui;
    int drive;
    std::string firmwarePath;
    std::string command;
};

} // namespace

void CGuiDriver::BootTimeUpdate(const std::string& command) {
    // The command goes into the boot menus' kernel line: nothing but a known one gets there.
    if (command != kFirmwareFileCommand) {
        DebugTrace("%s--BootTimeUpdate: unknown command refused\n", kModule);
        return;
    }
    auto job = std::make_unique<BootTimeJob>();
    job->gui = this;
    job->drive = g_UpdaterInfo.m_iDeviceSelected;
    job->command = command;
    if (job->drive < 0 || job->drive >= MAX_DEVICES) {
        DebugTrace("%s--BootTimeUpdate: no drive selected\n", kModule);
        return;
    }
    {
        auto lock = LockInventory();
        job->firmwarePath =
            g_UpdaterInfo.m_arrDevices[job->drive].m_firmware_update.m_strFirmwarePath;
    }
    if (BootActionRunning()) {
        DebugTrace("%s--BootTimeUpdate: a boot action is running\n", kModule);
        return;
    }
    // The wait shows before the work starts, so no second click reaches the button.
    g_UpdaterInfo.m_Message_Type = MSG_BOOT_PREPARING;
    ShowMessage(1);
    win::DWORD id = 0;
    win::HANDLE thread = StartBootAction(&CGuiDriver::BootTimeUpdateThread, job.get(), &id);
    if (!thread) {
        g_UpdaterInfo.m_Message_Type = MSG_BOOT_PREPARE_FAILED;
        ShowMessage(1);
        return;
    }
    job.release();
    win::CloseHandle(thread);
    DebugTrace("%s--BootTimeUpdate: THREAD: %d\n", kModule, static_cast<int>(id));
}

win::DWORD CGuiDriver::BootTimeUpdateThread(void* parameter) {
    std::unique_ptr<BootTimeJob> job(static_cast<BootTimeJob*>(parameter));
    // Held like an in-system update: a scan would move the selection whose serial the menus
    // name, and draw the home page over the restart question. False: the program ends.
    Engine& engine = g_UpdaterInfo.m_engine;
    if (!engine.BeginUpdate()) {
        EndBootAction();
        return 0;
    }
    FirmwareUpdate& update = g_UpdaterInfo.m_arrDevices[job->drive].m_firmware_update;
    int prepared = update.ProceedUpdateBzImage(job->firmwarePath, job->command);
    DebugTrace("%s--BootTimeUpdate: prepared = %d\n", kModule, prepared);
    g_UpdaterInfo.m_Message_Type = prepared ? MSG_RESTART_PREPARED : MSG_BOOT_PREPARE_FAILED;
    // Scans asked for meanwhile wait until the user has answered the message.
    engine.HoldScansForResult();
    engine.EndUpdate();
    if (BootActionMayDraw())
        job->gui->ShowMessage(1);
    EndBootAction();
    return 0;
}
