"""In-system updates from the page of the packed demo release: the transfer, and what the user
may do while it runs (close the window, start the program again, plug a drive, ask for a rescan,
update another drive)."""

import time
import unittest

from qzu_e2e import ProgramTest, close_window, pack_text, program_windows, run_second_copy

MODEL = "Qelvari QX500 256GB"
SERIAL = "QX5A19000123"
NEW_REVISION = "R0200000"
OTHER_MODEL = "Qelvari QX500 512GB"
OTHER_SERIAL = "QX5B19000456"
PLUGGED_DRIVE = {"model": "Qelvari QX500 1TB", "serial": "QX5D20000999", "revision": "R0110000",
                 "sectors": 2000409264}
# A progress step every this many milliseconds: a transfer of about four seconds.
SLOW_PACE_MS = 300
# How long a result must stay: a rescan started with it would have replaced it long before.
RESULT_STAYS_SECONDS = 2

# Keeps every width the dialogue's progress bar takes, in order, in window.qzuBars.
RECORD_BAR = """
window.qzuBars = [];
new MutationObserver(() => {
    const bar = document.getElementById('FwDownloadSoFar');
    const width = bar && bar.getAttribute('width');
    if (width && window.qzuBars[window.qzuBars.length - 1] !== width)
        window.qzuBars.push(width);
}).observe(document.getElementById('MessageLayer'),
           {subtree: true, childList: true, attributes: true});
"""


def upgraded(model):
    return pack_text("english", 4045) % (model, NEW_REVISION)


class Update(ProgramTest):
    def slow_down(self, **fields):
        """Makes the updatable drive's transfer slow, with `fields` changed on it too."""
        def change(profile):
            profile["drives"][0].update(pace_ms=SLOW_PACE_MS, **fields)
        self.change_profile(change)

    def start_update(self, page, model=MODEL):
        """Update Firmware of `model`, the selected drive, its warning, the confirm."""
        self.assertEqual(page.text("#DevicesLayer .driveSelected"), model)
        page.script(RECORD_BAR)
        page.start_update()

    def bar(self, page):
        return [int(width.rstrip("%")) for width in page.script("return window.qzuBars")]

    def wait_for_transfer(self, page):
        page.wait_for(lambda: len(self.bar(page)) >= 2, message="the transfer runs")

    def downloads(self):
        return [(e["serial"], e["result"]) for e in self.machine.events()
                if e["kind"] == "firmware_download"]

    def assert_drive_runs_new_firmware(self):
        self.assertRegex(self.machine.show(),
                         rf"{MODEL}\s+{SERIAL}\s+PhysicalDrive0\s+firmware {NEW_REVISION}")

    def assert_result_stays(self, page, text):
        """The message box shows `text`, and still does a while later: nothing replaced it."""
        page.wait_for(lambda: text in page.message(), 60, f"the result {text!r}")
        time.sleep(RESULT_STAYS_SECONDS)
        self.assertIn(text, page.message())

    def test_update_moves_the_bar_and_the_drive_runs_the_new_firmware(self):
        page = self.start()
        self.start_update(page)
        page.wait_for(lambda: len(self.bar(page)) >= 2, message="the bar moves")
        page.screenshot("update-progress")
        page.wait_for_text(upgraded(MODEL), seconds=60)
        page.screenshot("update-result")
        bar = self.bar(page)
        self.assertGreaterEqual(len(bar), 4, bar)
        self.assertEqual(bar, sorted(bar))
        self.assertEqual((bar[0], bar[-1]), (0, 100))
        self.assertEqual(self.downloads(), [(SERIAL, 0)])
        self.assert_drive_runs_new_firmware()

    def test_ending_the_session_during_the_update_waits_for_the_transfer(self):
        self.slow_down()
        page = self.start()
        self.start_update(page)
        self.wait_for_transfer(page)
        self.program.driver.quit()  # the session's end closes the program
        self.program.driver = None
        self.assertEqual(self.program.wait_for_exit(30), 0)
        # A program that ended under the transfer would have left no record of it.
        self.assertEqual(self.downloads(), [(SERIAL, 0)])
        self.assert_drive_runs_new_firmware()
        self.assertIn("StopUpdates: the update thread has ended", self.program.log())

    def test_close_during_the_update_is_refused_and_a_second_start_brings_the_window_back(self):
        self.slow_down()
        page = self.start()
        self.start_update(page)
        self.wait_for_transfer(page)
        [window] = program_windows(self.program.pid())
        close_window(window)
        page.wait_for(lambda: pack_text("english", 5041) in page.message(),
                      message="the page says why the window stays")
        self.assertEqual(program_windows(self.program.pid()), [window])
        page.screenshot("update-close-refused")
        bars = len(self.bar(page))
        page.wait_for(lambda: len(self.bar(page)) > bars, message="the bar moves on")

        second = run_second_copy(self.machine)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertIn("already running", second.stderr)
        page.wait_for(lambda: "IntercomInstance: Received event Ready" in self.program.log(),
                      message="the running copy is asked for its window")
        self.assertEqual(program_windows(self.program.pid()), [window])

        page.wait_for(lambda: upgraded(MODEL) in page.message(), 60, "the result")
        self.assertEqual(self.downloads(), [(SERIAL, 0)])
        # Once the transfer has ended, the close is obeyed.
        close_window(window)
        self.assertEqual(self.program.wait_for_exit(30), 0)
        self.assert_drive_runs_new_firmware()

    def test_drive_plugged_during_the_update_is_listed_once_the_result_is_closed(self):
        self.slow_down()
        page = self.start()
        self.start_update(page)
        self.wait_for_transfer(page)
        self.machine.plug(PLUGGED_DRIVE)
        self.assert_result_stays(page, upgraded(MODEL))
        self.assertNotIn(PLUGGED_DRIVE["model"], page.texts("#DevicesLayer .text_overflow"))
        page.click("#MessageLayer a.flatButtonR")  # the result's OK
        page.wait_for(lambda: PLUGGED_DRIVE["model"] in page.texts("#DevicesLayer .text_overflow"),
                      30, "the rescan after the result lists the plugged drive")
        self.assertEqual(self.downloads(), [(SERIAL, 0)])

    def test_refresh_after_cancel_leaves_the_power_off_offer_until_it_is_closed(self):
        # A drive that takes its firmware at the next power cycle: the result offers a power-off.
        self.slow_down(mode_0e=True)
        page = self.start()
        self.start_update(page)
        self.wait_for_transfer(page)
        page.click("#MessageLayer a.flatButtonR")  # Cancel: the dialogue goes, the transfer not
        page.wait_for(lambda: page.message() == "", message="the dialogue hidden")
        page.click("#RefreshButton")
        # Its first sentence: the page breaks the text's lines where the pack has markup.
        self.assert_result_stays(page, pack_text("english", 4055).split(".")[0])
        self.assertTrue(page.visible("#MessageLayer a.flatButtonG[href*='SystemShutdown']"))
        page.screenshot("update-power-off-offer")
        page.click("#MessageLayer a.flatButtonR")  # the offer's Cancel
        page.wait_for(lambda: "Scanning devices" in page.message(), 30, "the queued rescan")
        page.wait_for_home()
        self.assertEqual(self.downloads(), [(SERIAL, 0)])

    def test_progress_bar_stays_hidden_with_the_dialogue_after_cancel(self):
        self.slow_down()
        page = self.start()
        self.start_update(page)
        self.wait_for_transfer(page)
        page.click("#MessageLayer a.flatButtonR")  # Cancel: the dialogue goes, the transfer not
        page.wait_for(lambda: page.message() == "", message="the dialogue hidden")
        percent = "return document.getElementById('FwDownloadPercent').textContent"
        hidden_at = page.script(percent)
        page.wait_for(lambda: page.script(percent) != hidden_at, message="a step after Cancel")
        self.assertNotEqual(page.script(
            "return document.getElementById('FwDownloadProgressLayer').style.visibility"),
            "visible", "the bar of a hidden dialogue is marked shown")
        page.wait_for(lambda: upgraded(MODEL) in page.message(), 60, "the result")

    def test_second_drive_is_refused_during_a_transfer_and_each_update_goes_to_its_drive(self):
        def two_updatable_drives(profile):
            profile["drives"][0]["pace_ms"] = SLOW_PACE_MS
            profile["drives"][1]["revision"] = "R0100000"
        self.change_profile(two_updatable_drives)
        page = self.start()
        self.start_update(page)
        self.wait_for_transfer(page)
        page.click("#MessageLayer a.flatButtonR")  # Cancel: the dialogue goes, the transfer not
        page.select_drive(OTHER_MODEL)
        page.click(".fwAction a.flatButtonG")
        page.wait_for(lambda: pack_text("english", 5042) in page.message(),
                      message="the other drive's update is refused in plain words")
        self.assertNotIn(pack_text("english", 40072), page.message(), "no warning")
        page.screenshot("update-second-drive-refused")
        page.click("#MessageLayer a.flatButtonG")  # its OK

        # The first drive's result names the first drive, over the second drive's page.
        page.wait_for(lambda: upgraded(MODEL) in page.message(), 60, "the first drive's result")
        self.assertEqual(page.text("#DevicesLayer .driveSelected"), OTHER_MODEL)
        page.click("#MessageLayer a.flatButtonR")
        # Update on the second drive's page now goes to the second drive.
        page.wait_for(lambda: page.message() == "", message="the result closed")
        self.start_update(page, OTHER_MODEL)
        page.wait_for(lambda: upgraded(OTHER_MODEL) in page.message(), 60,
                      "the second drive's result")
        self.assertEqual(self.downloads(), [(SERIAL, 0), (OTHER_SERIAL, 0)])


if __name__ == "__main__":
    unittest.main()
