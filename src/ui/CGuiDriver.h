#pragma once
// The layer manager: the page's layers, the page being shown, and the operations by which the
// rest of the program changes what the user sees. It writes the page only through the window's
// private messages, so the page is changed on the window thread alone.
#include "ui/HTMLDriver.h"
#include "ui/Layers.h"
#include "ui/PageBuilders.h"

#include <atomic>
#include <mutex>
#include <string>

class CGuiDriver final : public HTMLDriver {
  public:
    /// Makes the one manager on first use (and stores it in t_GuiMainWnd) with page name `page`;
    /// later calls give the same object.
    static CGuiDriver* CreateObject(const std::string& page);
    ~CGuiDriver() override;

    std::atomic<int> m_Progress_Info{0}; ///< the page being shown
    /// Lock: m_layerMutex guards m_arrLayers and the debug snapshot text
    /// (g_UpdaterInfo.m_strHtmlMain). Held while builders fill layers, on any thread; never
    /// across SendMessage.
    std::recursive_mutex m_layerMutex;
    LayerTable m_arrLayers;
    PageBuilders m_builders;
    /// Update method of the firmware update page's tabs (0 when the page builder is made).
    std::atomic<int> m_iUpdateMethod{0};

    /// Shows page `page`: rebuilds its layers and rewrites the page; only records the number
    /// while the window is not open. Any thread.
    void ShowMainWin(int page);
    /// Clears the visible flag of layers 0 to 10.
    void HideAllLayers();
    /// Builds the message layer; with `send` also writes it into the page.
    void ShowMessage(int send);
    /// Selects drive `index` (or the first one in the list) and fixes the page; with `show` 1
    /// shows that page.
    void SelectDevice(int index, int show);
    /// Starts a drive scan; with `busyCheck`, refuses with a message box while the online check
    /// runs.
    void RescanDevice(int busyCheck);
    /// Moves progress bar `code` to `percent` and returns when the page shows it.
    void ReportProgress(int percent, int code);
    /// Builds the firmware download dialogue of the current page number; with `firstShow` also
    /// writes it into the page and shows it, and returns once the page shows it. Any thread.
    void ShowFirmwareDownload(int firstShow);

    /// Shows `text` alone in the message layer with an OK button, unless the page shows an
    /// update's result, which stays. Returns once the page shows it. Any thread.
    void ShowNotice(const std::string& text);
    /// A close refused while an update runs: its box comes back (also after its Cancel) and says
    /// why, unless the page shows the result already. Window thread.
    void ShowCloseRefused();

    /// The boot-time action: prepares the boot-time update `command` of the drive the page shows
    /// on a worker (the page waits meanwhile), then asks to restart (message 10) or says that
    /// the preparation failed. Only the command "ffu" (the release's firmware image, applied by
    /// the update image) is taken. Ignored while a boot action runs. Window thread.
    void BootTimeUpdate(const std::string& command);

    /// Copy of the layer table, taken under the lock.
    LayerTable CopyLayers();

  private:
    CGuiDriver();
    static win::DWORD BootTimeUpdateThread(void* job);
    /// Rebuilds the layers of `page` with `content` as its own part and rewrites the page.
    template <class Content> void DrawPage(int page, Content content);
    void BuildMessage();
    /// Writes the message layer into the page and shows it; returns once the page shows it.
    void SendMessageLayer();
    /// Builds the message layer with `build` and shows it, unless the page shows an update's
    /// result (page 15).
    template <class Build> void ShowOverAnyButResult(const char* name, Build build);
};

/// The pointer to the one manager: set once by CreateObject, read by workers (the single-instance
/// listener may ask for the window while start-up makes it), so it is atomic behind a pointer's
/// syntax.
class MainWindowPointer {
  public:
    MainWindowPointer& operator=(CGuiDriver* manager) {
        m_manager.store(manager);
        return *this;
    }
    operator CGuiDriver*() const { return m_manager.load(); }
    CGuiDriver* operator->() const { return m_manager.load(); }

  private:
    std::atomic<CGuiDriver*> m_manager{nullptr};
};

/// The one window and layer manager of the program.
extern MainWindowPointer t_GuiMainWnd;
