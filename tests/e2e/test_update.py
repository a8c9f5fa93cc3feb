"""An in-system update of the demo's updatable drive from the page of the packed demo release."""

import json
import os
import re
import unittest

from qzu_e2e import ProgramTest, pack_text

MODEL = "Qelvari QX500 256GB"
SERIAL = "QX5A19000123"
NEW_REVISION = "R0200000"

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


class Update(ProgramTest):
    def start_update(self, page):
        """Update Firmware, its warning, the confirm: the update runs."""
        self.assertEqual(page.text("#DevicesLayer .driveSelected"), MODEL)
        # The layers are rewritten one after another: the button may come after the list.
        page.wait_for(lambda: page.visible(".fwAction a.flatButtonG"), message="Update Firmware")
        page.click(".fwAction a.flatButtonG")
        page.wait_for_text(pack_text("english", 40072))
        page.script(RECORD_BAR)
        page.click("#MessageLayer a.flatButtonG[href*='DownloadFirmwareConfirm']")

    def bar(self, page):
        return [int(width.rstrip("%")) for width in page.script("return window.qzuBars")]

    def downloads(self):
        return [e for e in self.machine.events() if e["kind"] == "firmware_download"]

    def assert_drive_runs_new_firmware(self):
        self.assertRegex(self.machine.show(),
                         rf"{MODEL}\s+{SERIAL}\s+PhysicalDrive0\s+firmware {NEW_REVISION}")

    def test_update_moves_the_bar_and_the_drive_runs_the_new_firmware(self):
        page = self.start()
        self.start_update(page)
        page.wait_for(lambda: len(self.bar(page)) >= 2, message="the bar moves")
        page.screenshot("update-progress")
        page.wait_for_text(pack_text("english", 4045) % (MODEL, NEW_REVISION), seconds=60)
        page.screenshot("update-result")
        bar = self.bar(page)
        self.assertGreaterEqual(len(bar), 4, bar)
        self.assertEqual(bar, sorted(bar))
        self.assertEqual((bar[0], bar[-1]), (0, 100))
        self.assertEqual([(d["serial"], d["result"]) for d in self.downloads()], [(SERIAL, 0)])
        self.assert_drive_runs_new_firmware()

    def test_closing_during_the_update_waits_for_the_transfer(self):
        # A slow transfer of about four seconds.
        profile = self.machine.profile()
        profile["drives"][0]["pace_ms"] = 300
        changed = os.path.join(self.folder, "slow.json")
        with open(changed, "w") as out:
            json.dump(profile, out)
        self.machine.tool("create", "--replace", self.machine.folder, changed)

        page = self.start()
        self.start_update(page)
        page.wait_for(lambda: len(self.bar(page)) >= 2, message="the transfer runs")
        self.program.driver.quit()  # the session's end closes the program
        self.program.driver = None
        self.assertEqual(self.program.wait_for_exit(30), 0)
        # A program that ended under the transfer would have left no record of it.
        self.assertEqual([(d["serial"], d["result"]) for d in self.downloads()], [(SERIAL, 0)])
        self.assert_drive_runs_new_firmware()
        self.assertIn("StopUpdates: the update thread has ended", self.program.log())


if __name__ == "__main__":
    unittest.main()
