// A disk arrives while an update runs: the rescan it asks for waits, the update ends with its
// true result, which stays until the user closes it, and the rescan runs after that.
#include "UpdateDialogue.h"

#include "win/machine/device_events.h"
#include "win/system.h"

#include <algorithm>

namespace {

using namespace updatetest;

// Every text the message box shows, in order (window.__texts).
void RecordMessages(qzutest::PageDriver& page) {
    page.Value(R"js((function(){
        window.__texts = [];
        var layer = document.getElementById('MessageLayer');
        new MutationObserver(function () {
            var text = layer.innerText.trim();
            if (text && window.__texts[window.__texts.length - 1] !== text)
                window.__texts.push(text);
        }).observe(layer, {subtree: true, childList: true, characterData: true});
        return 0;
    })())js");
}

// The first recorded message holding `text`; -1 when none does.
int MessageIndex(qzutest::PageDriver& page, const std::string& text) {
    auto index = nlohmann::json::parse(page.Value("window.__texts.findIndex(t => t.indexOf(" +
                                                  nlohmann::json(text).dump() + ") >= 0)"),
                                       nullptr, false);
    return index.is_number() ? index.get<int>() : -1;
}

TEST(UpdateRescan, DiskArrivalDuringAnUpdateRescansAfterIt) {
    nlohmann::json profile = qzutest::DemoMachineProfile();
    profile["drives"][0]["pace_ms"] = 150; // a transfer of about three seconds
    qzutest::ProgramWindow window(profile);
    window.Run([&](qzutest::PageDriver& page) {
        const std::string success = "The firmware on your SSD Qelvari QX500 256GB was "
                                    "successfully updated to version R0200000.";
        RecordMessages(page);
        ASSERT_TRUE(ConfirmUpdate(page));
        ASSERT_TRUE(page.WaitFor([&] { return RecordedProgress(page).size() >= 3; }));
        page.Screenshot("update-progress");

        win::machine::AnnounceDeviceChange(win::machine::DeviceChange::Arrival,
                                           "\\\\?\\IDE#DiskQelvari_QX500_1TB#3");
        ASSERT_TRUE(page.WaitFor([&] { return MessageIndex(page, success) >= 0; }, 20));
        EXPECT_EQ(window.scansDone, 1) << "no scan ran during the update";
        std::vector<int> progress = RecordedProgress(page);
        EXPECT_EQ(*std::max_element(progress.begin(), progress.end()), 100) << "a whole transfer";
        win::Sleep(1500);
        EXPECT_NE(MessageText(page).find(success), std::string::npos) << "the result stays";
        EXPECT_EQ(MessageIndex(page, "Scanning devices"), -1) << "no rescan over the result";
        ASSERT_TRUE(Press(page, "#MessageLayer a.flatButtonR")); // the result's OK
        ASSERT_TRUE(page.WaitFor([&] { return window.scansDone == 2; }, 20)) << "the rescan ran";

        int shown = MessageIndex(page, success);
        EXPECT_GT(MessageIndex(page, "Scanning devices"), shown) << "after the result";
        EXPECT_EQ(MessageIndex(page, "failure"), -1);
        auto downloads = window.machine.Events(kDownloads);
        ASSERT_EQ(downloads.size(), 1u);
        EXPECT_EQ(downloads[0]["result"], 0);
        EXPECT_TRUE(page.WaitForText("The firmware is up to date."));
    });
}

} // namespace
