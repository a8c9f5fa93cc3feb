#include "update/UpdateUtility.h"

#include "core/UpdaterInfo.h"
#include "net/HttpTransfer.h"
#include "util/DebugTrace.h"
#include "win/threads.h"

namespace {

constexpr const char* kModule = "UpdateUtility";
constexpr int kHomePage = 5;
constexpr int kCancelled = -99;
constexpr int kBadUrl = -2;

bool IsDevice(int device) {
    return device >= 0 && device < MAX_DEVICES;
}

void Cancel(int device) {
    if (IsDevice(device))
        g_UpdaterInfo.m_arrDevices[device].m_firmware_update.m_bCancel = 1;
}

int CheckDrive(int device) {
    if (!IsDevice(device)) {
        DebugTrace("%s--check_fw_update: no drive %d to check\n", kModule, device);
        return -1;
    }
    return g_UpdaterInfo.m_arrDevices[device].m_firmware_update.CheckUpdate(device);
}

// What a finished check shows: the page to draw (-1: the window stays as it is) and the message
// to set and show with it.
struct CheckOutcome {
    int page = -1;
    int message = MSG_NONE;
};

// `online` false when the machine had no connection, else `rc` of CheckUpdate.
CheckOutcome OutcomeOfCheck(bool online, int rc, int showErrors, int page) {
    if (!online)
        return showErrors ? CheckOutcome{kHomePage, MSG_NO_INTERNET} : CheckOutcome{};
    if (rc >= 0 || rc == kBadUrl)
        return {page, MSG_NONE};
    if (!showErrors)
        return {};
    if (rc == kCancelled)
        return {kHomePage, MSG_NONE};
    return {kHomePage, MSG_SERVER_INFO_FAILED};
}

} // namespace

UpdateUtility::~UpdateUtility() {
    StopChecks();
    if (m_hThread)
        win::CloseHandle(m_hThread);
}

void UpdateUtility::CheckFirmwareUpdate(int showErrors, int page, int device) {
    std::lock_guard lock(m_mutex);
    DebugTrace("%s--CheckFirmwareUpdate: mThreadRunning: %d\n", kModule, mThreadRunning.load());
    if (m_bStopped) {
        DebugTrace("%s--CheckFirmwareUpdate: the program ends; no check starts\n", kModule);
        return;
    }
    if (m_bActive) {
        if (device == m_iDevice) {
            m_iPage = page;
            DebugTrace("already exist thread\n");
            return;
        }
        DebugTrace("call DownloadFirmwareCancel()\n");
        Cancel(m_iRunningDevice);
    }
    m_bShowErrors = showErrors;
    m_iPage = page;
    m_iDevice = device;
    m_bPending = true;
    m_bPendingCancelled = false;
    if (m_bActive) {
        DebugTrace("%s--CheckFirmwareUpdate: drive %d follows the cancelled check\n", kModule,
                   device);
        return;
    }
    if (m_hThread)
        win::CloseHandle(m_hThread);
    // Set before the thread runs, so a rescan asked for at once is already refused.
    mThreadRunning = 1;
    win::DWORD id = 0;
    m_hThread = win::CreateThread(nullptr, 0, &UpdateUtility::check_fw_update, this, 0, &id);
    m_bActive = m_hThread != nullptr;
    if (!m_bActive) {
        m_bPending = false;
        mThreadRunning = 0;
    }
    DebugTrace("%s--CheckFirmwareUpdate: THREAD: %d\n", kModule, static_cast<int>(id));
}

void UpdateUtility::DownloadFirmwareCancel(int device) {
    // Under the lock the start of a check takes, which clears the request: a check that has not
    // started yet learns of this cancel from its own state.
    std::lock_guard lock(m_mutex);
    Cancel(device);
    if (!m_bPending || m_iDevice != device)
        return;
    if (m_iRunningDevice >= 0) {
        // The running check, cancelled for this one, shows the way home.
        m_bPending = false;
        DebugTrace("%s--DownloadFirmwareCancel: the waiting check of drive %d is dropped\n",
                   kModule, device);
    } else {
        m_bPendingCancelled = true;
    }
}

win::DWORD UpdateUtility::check_fw_update(void* self) {
    if (!self) {
        DebugTrace("%s - check_fw_update: FAILED to start thread\n", kModule);
        return 0;
    }
    DebugTrace("start thread check_fw_update\n");
    auto* utility = static_cast<UpdateUtility*>(self);
    utility->mThreadRunning = 1;
    utility->RunChecks();
    DebugTrace("end thread check_fw_update\n");
    return 0;
}

void UpdateUtility::RunChecks() {
    int device = 0;
    bool cancelled = false;
    while (StartPendingCheck(device, cancelled)) {
        bool online = true;
        int rc = kCancelled;
        if (!cancelled) {
            online = IsInternetAvailable();
            rc = online ? CheckDrive(device) : 0;
        }
        CheckOutcome outcome;
        {
            std::lock_guard lock(m_mutex);
            m_iRunningDevice = -1;
            // A check cancelled for another drive shows nothing: the next check draws.
            if (m_bPending)
                continue;
            outcome = OutcomeOfCheck(online, rc, m_bShowErrors, m_iPage);
        }
        if (outcome.page < 0 || Stopped())
            continue;
        if (outcome.message != MSG_NONE)
            g_UpdaterInfo.m_Message_Type = outcome.message;
        if (m_onShowResult)
            m_onShowResult(outcome.page, outcome.message != MSG_NONE);
    }
}

bool UpdateUtility::StartPendingCheck(int& device, bool& cancelled) {
    std::lock_guard lock(m_mutex);
    if (!m_bPending || m_bStopped) {
        m_bPending = false;
        m_bActive = false;
        mThreadRunning = 0;
        return false;
    }
    m_bPending = false;
    device = m_iDevice;
    cancelled = m_bPendingCancelled;
    m_bPendingCancelled = false;
    // Cleared here, under the lock every cancel takes, and published with the drive at once:
    // a cancel either finds the check waiting (and marks it) or running (and stops it).
    if (IsDevice(device))
        g_UpdaterInfo.m_arrDevices[device].m_firmware_update.m_bCancel = 0;
    m_iRunningDevice = device;
    DebugTrace("%s--check_fw_update: the check of drive %d starts\n", kModule, device);
    return true;
}

bool UpdateUtility::Stopped() {
    std::lock_guard lock(m_mutex);
    return m_bStopped;
}

void UpdateUtility::StopChecks() {
    win::HANDLE thread = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_bStopped = true;
        m_bPending = false;
        Cancel(m_iRunningDevice);
        thread = m_hThread;
    }
    // Also a thread that has just marked itself ended may still be leaving this object. The
    // handle stays open: only a new check closes it, and none starts any more.
    if (!thread)
        return;
    if (win::WaitForSingleObject(thread, kStopWaitMs) == win::WAIT_OBJECT_0)
        DebugTrace("%s--StopChecks: the check thread has ended\n", kModule);
    else
        DebugTrace("%s--StopChecks: the check thread has not ended within %u ms; it stays off "
                   "the window\n",
                   kModule, kStopWaitMs);
}
