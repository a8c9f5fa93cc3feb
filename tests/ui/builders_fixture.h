#pragma once
// What a page build reads: the English texts, a machine holding the release files, small
// templates with the tags the builders fill, and the drives each test sets.
#include "core/UpdaterInfo.h"
#include "support/TestMachine.h"
#include "support/Traced.h"
#include "ui/DebugSnapshot.h"
#include "ui/Layers.h"
#include "util/DebugTrace.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace buildertest {

/// One drive record as the scan leaves it.
struct Drive {
    std::string model = "Qelvari QX100 128GB";
    std::string serial = "S0001";
    std::string revision = "R0100000";
    uint64_t sectors = 500118192;
    bool listed = true;
    bool inSystemUpdate = true;
    bool password = false;
    std::string newFwVersion = "R0200000"; ///< the release's, from the profile
    std::string serverFwVersion;           ///< an online check's offer; empty: none read
    std::string propertyModel;
    int isNew = -1; ///< the online check's verdict
};

/// The text between "{name:" and ":name}" of a fixture template, or "missing".
std::string Part(const std::string& text, const std::string& name);

/// A message box: each tag's expected text; nothing means the tag stays in place.
struct Layout {
    std::optional<std::string> t1, t2, e1, e2, ok, cancel;
};
/// The fixture's message template (169) filled as `layout` says.
std::string Expected(const Layout& layout);

/// Generated buttons written out as the page expects them.
std::string Green(const std::string& action, const std::string& caption);
std::string Red(const std::string& action, const std::string& caption);
std::string Disabled(const std::string& caption);

class BuilderTest : public ::testing::Test {
  protected:
    static constexpr const char* kTmp = "C:\\Temp\\QelvariZODUrizavu\\";

    void SetUp() override;
    void TearDown() override;

    /// Fills the first records, counts them and the listed ones, and selects `selected`.
    void SetDrives(const std::vector<Drive>& drives, int selected);
    /// Writes a release file ("qelupdater.PRO", "QelUpdater.cfg") into the work folder.
    void WriteReleaseFile(const std::string& name, const std::string& content);

    qzutest::TestMachine machine;
    LayerTable layers{};
    DebugSnapshot snapshot;
};

using qzutest::Traced;

} // namespace buildertest
