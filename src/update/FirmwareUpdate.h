#pragma once
// What the program knows and decides about updating one drive.
#include "boot/BootEntry.h"
#include "win/types.h"

#include <atomic>
#include <string>
#include <vector>

class FirmwareUpdate {
  public:
    /// Its boot entry's undo takes the placed boot files away (RemoveFirmwareUpdateFiles).
    FirmwareUpdate();
    virtual ~FirmwareUpdate() = default;

    std::string m_strListaFile;              ///< the index downloaded (kIndexDownload)
    std::string m_strPropertyFile;           ///< the last property file downloaded
    std::string m_strListaURL;               ///< property file that offered newer firmware
    std::vector<std::string> m_arrListaURLs; ///< property files listed for this drive's model
    std::string m_strModel;                  ///< model text of the last property file read
    std::string m_strNewFwVersion;           ///< from the profile, then from the property file
    win::HANDLE m_hDownloadThread = nullptr;
    win::HANDLE m_hUpdateThread = nullptr;
    std::string fwMode; ///< "mode3"/"mode7"; empty before any check
    std::vector<std::string> m_arrDependencyModels;
    std::vector<std::string> m_arrDependencyRevisions; ///< parallel to the models
    std::atomic<int> m_bIsNew{-1};         ///< -1 not checked, 0 no newer firmware, 1 newer listed
    std::atomic<int> m_iDownloadMethod{0}; ///< set on the page, read by the update's progress
    int m_iDownloadParam = 0;
    std::atomic<int> m_bCancel{0}; ///< the user's cancel request, polled by this drive's workers
    std::string m_strBzImage;      ///< set from a property file, "bzImage" when it names none
    std::string m_strIsoFile;      ///< set from a property file, DefaultIsoFile when it names none
    std::string m_strFwFile;
    std::string m_strFirmwarePath; ///< the image the in-Windows update sends
    /// The drive UpdateFirmware started this update for: the one the page showed. Written before
    /// the update thread starts, read by it; never the selection made later.
    int m_iUpdateDrive = -1;
    /// The version of that image, from the profile at scan time. The online check replaces
    /// m_strNewFwVersion with the server's offer, which only a download brings; what the home
    /// page offers and the in-system result reports stay this one.
    std::string m_strReleaseFwVersion;
    BootEntry bootEntry;

    /// Forgets the online check's verdict, as every scan does for the drives it reports.
    void ResetForScan();

    /// 1 when the option file's `tag` section lists this model and revision, else 0 (also when
    /// the option file is missing).
    int IsOptionSet(const std::string& tag, const std::string& model, const std::string& revision);

    /// The online check for drive `index` (its place in m_arrDevices): 1 when the server lists
    /// newer firmware for its model and revision, 0 when not, -1 when the index file cannot be
    /// had, -99 when cancelled. Sets m_bIsNew and m_strListaURL. Runs on the check thread. The
    /// cancel request is cleared by whoever starts the check, before it can be cancelled.
    int CheckUpdate(int index);
    /// Fills m_arrListaURLs from the index file for the drive's model: their number, 0 when the
    /// index has no root element, -1 when it cannot be had.
    int ParseDevicesLista(int index);
    /// Fetches and reads the property file at `url` (relative to the server base): 1 when it
    /// applies to the drive (its fields are stored), else 0.
    int ParseDeviceLista(int index, const std::string& url);
    /// The index file among the downloads, downloaded unless this run already has it: 0 or the
    /// transfer's failure code.
    int GetDevicesLista();
    /// Downloads the property file at `url` among the downloads: 0, -4 when the server announces
    /// no size for it, else the transfer's failure code.
    int GetDeviceLista(const std::string& url);

    /// The ISO image name of a property file without "isofile": model "_" version ".iso", with
    /// every blank turned into "_".
    static std::string DefaultIsoFile(const std::string& model, const std::string& fwversion);

    /// Starts the in-system update of the selected drive, which must be this object's drive, on
    /// its own thread; a non-empty `imagePath` replaces the firmware image path first. Does
    /// nothing while an update runs (for this drive or another one) or after StopUpdates.
    /// Window thread.
    void UpdateFirmware(const std::string& imagePath);
    /// Sends the image at `imagePath` to drive m_iUpdateDrive and re-reads it: 0 the drive
    /// runs another revision now, 1 it still reports the old one, 6 refused (password lock),
    /// -1 the engine failed or the drive reports another model; the engine's own code when the
    /// re-read fails. Update thread.
    int ProceedUpdateInWindows(const std::string& imagePath);
    /// The engine's progress function: `context` is the FirmwareUpdate (or null).
    static void UpdateProgress(void* context, int progress);
    /// The cache stop: when the first disk cache partition of physical drives 0 to 31 lies on
    /// drive `driveNumber`, stops the cache service and deletes the partition, each tool waited
    /// for to its end, and with `scheduleRebuild` registers the rebuild for the next start of
    /// Windows. 1 when all that was done, kCacheToolStillRunning when a tool outlived its wait,
    /// else 0.
    static int stopExpressCache(int driveNumber, int scheduleRebuild);

    /// Prepares a boot-time update of this drive: places the boot files for `command` (with
    /// `firmwarePath` as the firmware file of "ffu") and makes bootEntry start them once at the
    /// next start. 1 prepared, 0 failed. Runs on the caller's thread, never beside another
    /// boot-time operation.
    int ProceedUpdateBzImage(const std::string& firmwarePath, const std::string& command);
    /// The page's "Cancel" of a prepared restart: undoes the boot-time preparation on its own
    /// thread (please wait, DeleteBootEntry, then the home page). Does nothing while its earlier
    /// thread runs, or while another boot action runs. Window thread.
    void CancelReboot();
    /// The cancel-restart thread's handle; read and replaced by CancelReboot only (window thread).
    win::HANDLE m_hCancelRebootThread = nullptr;

  private:
    static win::DWORD UpdateThread(void* update);
    static win::DWORD CancelRebootThread(void* update);
};
