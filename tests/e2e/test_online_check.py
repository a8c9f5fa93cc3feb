"""The packed demo release asks a local HTTPS server, which the machine reaches under the vendor's
name and trusts, whether newer firmware exists for the selected drive."""

import os
import shutil
import tempfile
import unittest

from qzu_e2e import LocalServer, ProgramTest, pack_text

DEVICES = "QelvariZODUrizavu/config/devices"
INDEX = f"""<lista_devices>
<lista_device model="QX500 256GB"><url>{DEVICES}/qx500_256.xml</url></lista_device>
</lista_devices>"""
# Newer firmware for the demo's updatable drive, a QX500 256GB at R0100000.
PROPERTIES = """<ffu><model>Qelvari QX500 256GB</model><fwversion>R0300000</fwversion>
<dependency model="QX500">R0100000</dependency></ffu>"""


class OnlineCheck(ProgramTest):
    def setUp(self):
        site = tempfile.mkdtemp(prefix="qzu-e2e-site-")
        self.addCleanup(shutil.rmtree, site, True)
        os.makedirs(os.path.join(site, DEVICES))
        for name, text in (("lista_devices.xml", INDEX), ("qx500_256.xml", PROPERTIES)):
            with open(os.path.join(site, DEVICES, name), "w") as f:
                f.write(text)
        self.server = LocalServer(site)
        self.addCleanup(self.server.close)
        self.profile_changes = self.server.machine_fields()
        self.machine_files = self.server.machine_files()
        super().setUp()

    def test_check_for_updates_shows_the_newer_firmware_the_server_lists(self):
        page = self.start()
        self.assertEqual(page.text("#DevicesLayer .driveSelected"), "Qelvari QX500 256GB")
        page.click(".fwOnlineCheck a.flatButtonG")
        page.wait_for_text(pack_text("english", 40104) % "R0300000")
        self.assertEqual(page.text(".summaryNewFirmware"), "R0300000")
        self.assertNotEqual(
            page.script("return getComputedStyle(document.getElementById('MessageLayer'))"
                        ".visibility"), "visible", "no message")
        page.screenshot("online-check")
        self.assertIn(f"/{DEVICES}/lista_devices.xml", self.server.requests)
        self.assertIn(f"/{DEVICES}/qx500_256.xml", self.server.requests)


if __name__ == "__main__":
    unittest.main()
