"""The disk cache's partition and an update the drive will not take, as a user meets it: the
demo release lists the Qelvari QX500 1TB under "[STOP_EXPRESSCACHE]", and the machine keeps the
cache's partition on that drive. Update ends on the failure page, and the partition is still
there, the cache service still runs and no rebuild is registered for the next start."""

import json
import os
import subprocess
import unittest

from qzu_e2e import BIN, ProgramTest, pack_text

MODEL = "Qelvari QX500 1TB"
SERIAL = "QX5E20000777"
REVISION = "R0110000"
CACHE_SECTORS = 16777216
DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo")


def pack(*args):
    run = subprocess.run([os.path.join(BIN, "qzu-pack"), *args], capture_output=True, text=True,
                         timeout=120)
    if run.returncode != 0:
        raise AssertionError(f"qzu-pack {' '.join(args)}: {run.returncode}: {run.stderr}")


def section(show, title):
    """The lines of one section of `qzu-machine show`, up to the next empty line."""
    return show.split(f"\n{title}:\n", 1)[1].split("\n\n", 1)[0].splitlines()


class CacheStop(ProgramTest):
    def setUp(self):
        super().setUp()
        # The second drive becomes a QX500 1TB whose disk keeps the cache's partition at its end.
        profile = self.machine.profile()
        disk = next(d for d in profile["disks"] if d["number"] == 1)
        disk["partitions"][0]["sectors"] -= CACHE_SECTORS
        disk["partitions"].append({"kind": "cache", "filesystem": "", "sectors": CACHE_SECTORS})
        drive = next(d for d in profile["drives"] if d["number"] == 1)
        drive.update(model=MODEL, serial=SERIAL, revision=REVISION)
        profile["services"] = {"ExpressCache": "running"}
        changed = os.path.join(self.folder, "cache.json")
        with open(changed, "w") as out:
            json.dump(profile, out)
        self.machine.tool("create", "--replace", self.machine.folder, changed)

    def partitions_of_drive_1(self):
        lines = section(self.machine.show(), "Disks")
        start = next(i for i, line in enumerate(lines) if line.startswith("  PhysicalDrive1 "))
        kinds = []
        for line in lines[start + 1:]:
            if not line.startswith("    "):
                break
            kinds.append(line.split()[0])
        return kinds

    def update_fails_and_leaves_the_cache(self, page):
        self.assertEqual(self.partitions_of_drive_1(), ["basic", "cache"])
        page.select_drive(MODEL)
        page.wait_for(lambda: page.visible(".fwAction a.flatButtonG"), message="Update Firmware")
        page.click(".fwAction a.flatButtonG")
        page.wait_for_text(pack_text("english", 40072))
        page.click("#MessageLayer a.flatButtonG[href*='DownloadFirmwareConfirm']")
        page.wait_for_text(pack_text("english", 4033), seconds=60)
        self.assertIn(f"Device serial: {SERIAL}, firmware version: {REVISION}", page.body_text())
        page.screenshot(f"cache-stop-{self._testMethodName}")

        show = self.machine.show()
        self.assertEqual(self.partitions_of_drive_1(), ["basic", "cache"])
        self.assertRegex("\n".join(section(show, "Services")), r"ExpressCache\s+running")
        self.assertNotIn("ExpressCache =", "\n".join(section(show, "Registry")))
        kinds = [e["kind"] for e in self.machine.events()]
        for kind in ("service", "diskpart", "firmware_download"):
            self.assertNotIn(kind, kinds, "nothing is stopped, deleted or sent")
        self.assertRegex(self.program.log(), r"nothing is sent: .*update\.flu")

    def test_a_damaged_image_leaves_the_cache_as_it_was(self):
        page = self.start()
        # The image the release unpacked, one byte of its payload changed since.
        image = os.path.join(self.machine.work_folder(), "update.flu")
        with open(image, "r+b") as f:
            f.seek(-1, os.SEEK_END)
            last = f.read(1)[0]
            f.seek(-1, os.SEEK_END)
            f.write(bytes([last ^ 0xFF]))
        self.update_fails_and_leaves_the_cache(page)

    def test_an_image_that_does_not_name_the_drive_leaves_the_cache_as_it_was(self):
        # The demo release, its image made for another model; the stand-ins of the machine's
        # tools are found beside the program, as they are beside the demo release.
        folder = os.path.join(self.folder, "release")
        os.makedirs(folder)
        os.symlink(os.path.join(BIN, "system32"), os.path.join(folder, "system32"))
        image = os.path.join(folder, "R0200000.flu")
        release = os.path.join(folder, "qelvari-zod-urizavu-other")
        pack("image", "--payload", os.path.join(DEMO, "firmware-R0200000.bin"), "--model",
             "Qelvari QX500 256GB", "--revision", "R0200000", "--output", image)
        pack("--program", os.path.join(BIN, "qelvari-zod-urizavu"), "--options",
             os.path.join(DEMO, "QelUpdater.cfg"), "--profile", os.path.join(DEMO, "qelupdater.PRO"),
             "--image", image, "--output", release)
        page = self.start(release=release)
        self.update_fails_and_leaves_the_cache(page)


if __name__ == "__main__":
    unittest.main()
