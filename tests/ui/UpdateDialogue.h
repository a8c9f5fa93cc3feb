#pragma once
// The road of one in-system update on the program's own page: the update button of the home
// page, the data-loss warning, its confirm, the progress bar, the result page.
#include "support/ProgramWindow.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace updatetest {

inline constexpr const char* kUpdateButton = "a.flatButtonG[href*='NavFirmwareDownload']";
inline constexpr const char* kConfirmButton = "a.flatButtonG[href*='DownloadFirmwareConfirm']";
inline constexpr const char* kWarning = "There is a risk of data loss when updating firmware.";
inline constexpr const char* kUpdating = "Updating firmware...";

/// Clicks the first element `selector` finds, as a user does, and returns at once. A click whose
/// external calls start the update must not wait through PageDriver::Click, whose marker shares
/// m_Message_Type with the update's result.
inline bool Press(qzutest::PageDriver& page, const std::string& selector) {
    return page.Value("(function(e){if(!e)return false;e.click();return true;})"
                      "(document.querySelector(" +
                      nlohmann::json(selector).dump() + "))") == "true";
}

/// From now on every width the progress bar takes is kept in window.__bars, in order.
inline void RecordProgress(qzutest::PageDriver& page) {
    page.Value(R"js((function(){
        window.__bars = [];
        if (window.__barWatch) return 0;
        window.__barWatch = new MutationObserver(function () {
            var bar = document.getElementById('FwDownloadSoFar');
            var width = bar && bar.getAttribute('width');
            if (width && window.__bars[window.__bars.length - 1] !== width)
                window.__bars.push(width);
        });
        window.__barWatch.observe(document.getElementById('MessageLayer'),
                                  {subtree: true, childList: true, attributes: true});
        return 0;
    })())js");
}

/// The widths recorded since RecordProgress, as percentages.
inline std::vector<int> RecordedProgress(qzutest::PageDriver& page) {
    std::vector<int> values;
    auto bars = nlohmann::json::parse(page.Value("window.__bars"), nullptr, false);
    if (bars.is_array())
        for (const auto& width : bars)
            values.push_back(std::stoi(width.get<std::string>()));
    return values;
}

/// Clicks drive `index` of the list and waits until it is the selected one.
inline bool SelectDrive(qzutest::PageDriver& page, int index, const std::string& model) {
    if (page.Text(".driveSelected") == model)
        return true;
    if (!page.Click("a.driveUnselected[href*='DeviceSelected(" + std::to_string(index) + ")']"))
        return false;
    return page.WaitFor([&] { return page.Text(".driveSelected") == model; });
}

/// Opens the warning of the selected drive (its update button) and confirms it: the update
/// runs. False when a step did not show.
inline bool ConfirmUpdate(qzutest::PageDriver& page) {
    if (!page.Click(kUpdateButton) || !page.WaitForText(kWarning))
        return false;
    RecordProgress(page);
    return Press(page, kConfirmButton);
}

/// The page's message box text.
inline std::string MessageText(qzutest::PageDriver& page) {
    return page.Text("#MessageLayer");
}

/// Kind of the event log's records of the drive engine's firmware downloads.
inline constexpr const char* kDownloads = "firmware_download";

} // namespace updatetest
