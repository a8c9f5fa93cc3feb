#pragma once
// The program's window in the test process, started as the program starts it: a test machine
// with drives, the release files in the work folder, the real drive engine, the program's own
// page and page builders, the English texts. The test's main thread is the window thread; a test
// drives the page from a worker, as a user would, once the first scan has shown the home page.
#include "support/TestMachine.h"
#include "support/WindowTestSupport.h"

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace qzutest {

/// A drive of the drive engine, as the machine profile names it.
nlohmann::json EngineDrive(const std::string& model, const std::string& serial,
                           const std::string& revision, int number);
/// BaseProfile with the default machine's four drives: an updatable QX500 256GB, a current
/// QX500 512GB, a password-locked QX300 128GB and a foreign drive.
nlohmann::json DemoMachineProfile();

/// The release the window shows: texts of "qelupdater.PRO" and "QelUpdater.cfg" (the demo's by
/// default) and the firmware image written as "update.flu".
struct ReleaseFiles {
    std::string profile;
    std::string options;
    std::string image;
};
ReleaseFiles DemoRelease();

class ProgramWindow;

/// What a test does with the page, from its worker thread.
class PageDriver {
  public:
    PageDriver(ProgramWindow& window, WindowThreadHelper& helper);
    /// JSON value of `script` in the page ("" when it failed).
    std::string Value(const std::string& script);
    /// innerText of the first element `selector` finds, without blanks at its ends ("" when none).
    std::string Text(const std::string& selector);
    /// Whether an element `selector` finds is shown: laid out, and visible (the page hides layers
    /// with "collapse").
    bool Visible(const std::string& selector);
    /// Clicks the first element `selector` finds and returns once the external calls its handler
    /// made have been served; false when there is no such element.
    bool Click(const std::string& selector);
    /// Runs `script` in the page, then returns once the external calls it made have been served.
    void Run(const std::string& script);
    /// Asks `check` on the window thread until it holds or `seconds` pass.
    bool WaitFor(const std::function<bool()>& check, int seconds = 30);
    /// Waits until the page's own text holds `text`.
    bool WaitForText(const std::string& text, int seconds = 30);
    /// Runs `fn` on the window thread.
    void OnWindowThread(const std::function<void()>& fn);
    /// Saves what the window shows as <build>/screenshots/<name>.png; false on failure.
    bool Screenshot(const std::string& name);

  private:
    ProgramWindow& m_window;
    WindowThreadHelper& m_helper;
};

class ProgramWindow {
  public:
    explicit ProgramWindow(const nlohmann::json& profile = DemoMachineProfile(),
                           const ReleaseFiles& release = DemoRelease());
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    /// Opens the window (DoModal on this thread) and runs `test` on a worker once the first scan
    /// has shown the home page; the window is closed when `test` returns (a test that closes it
    /// itself waits until it is gone). Returns DoModal's result.
    int Run(const std::function<void(PageDriver&)>& test);

    TestMachine machine;
    /// Scans that have shown their result on the page.
    std::atomic<int> scansDone{0};
    static constexpr const char* kWorkFolder = "C:\\Temp\\QelvariZODUrizavu\\";
};

} // namespace qzutest
