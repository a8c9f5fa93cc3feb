"""The update at the next start from the page of the packed demo release: prepared, asked to
restart, cancelled (the machine as it was), prepared again, the restart asked of the machine, the
restart played by `qzu-machine reboot`, and the clean-up start's verdict."""

import os
import re
import unittest

from qzu_e2e import ProgramTest, cleanup_arguments, pack_text

RESTART_QUESTION = "needs to reboot your computer"
SERIAL, OLD_REVISION, NEW_REVISION = "QX5A19000123", "R0100000", "R0200000"
RUN_ONCE_VALUE = "QelvariZODUrizavu"
# Files the preparation of "ffu" places: on the EFI system partition, and on C:.
ON_EFI_PARTITION = ("EFI/Qelvari/update.flu", "EFI/Boot/vmlinuz", "EFI/Boot/zodurizavu.gz",
                    "EFI/Ubuntu/grub.cfg", "grubx64.efi")
ON_C = ("menu.lst",)


class BootUpdate(ProgramTest):
    def efi_folder(self):
        for disk in self.machine.profile()["disks"]:
            for part in disk.get("partitions", []):
                if part["kind"] == "efi":
                    return os.path.join(self.machine.folder, part["folder"])
        raise AssertionError("the machine has no EFI system partition")

    def placed(self):
        """The placed files that are there now."""
        efi = [name for name in ON_EFI_PARTITION
               if os.path.exists(os.path.join(self.efi_folder(), *name.split("/")))]
        c = [name for name in ON_C if os.path.exists(self.machine.host_path("C:\\" + name))]
        return efi + c

    def boot_state(self):
        """What `qzu-machine show` says of the boot store and the clean-up start."""
        shown = self.machine.show()
        store = shown.split("\nBoot store:\n", 1)[1].split("\nRunOnce values:\n", 1)[0]
        order = re.search(r"displayorder\s+(.*(?:\n\s{20,}\S.*)*)", store)
        run_once = shown.split("\nRunOnce values:\n", 1)[1].split("\nRegistry:\n", 1)[0]
        return {"order": order.group(1).split() if order else [],
                "entries": store.count("Qelvari ZOD Urizavu"),
                "run_once": RUN_ONCE_VALUE in run_once}

    def prepare(self, page):
        """The next-start tab, its button: the restart question shows."""
        page.click("#MediaLessUpdateTab")
        page.wait_for(lambda: page.visible("#FwMediaLessUpdate a.flatButtonG"),
                      message="the prepare button")
        page.click("#FwMediaLessUpdate a.flatButtonG")
        page.wait_for(lambda: RESTART_QUESTION in page.message(), 60, "the restart question")

    def test_prepare_cancel_prepare_restart(self):
        before = self.boot_state()
        self.assertEqual(before["entries"], 0)
        self.assertFalse(before["run_once"])
        page = self.start()

        self.prepare(page)
        page.screenshot("boot-update-restart-question")
        self.assertEqual(page.text("#MessageLayer a.flatButtonG"), pack_text("english", 1205))
        self.assertEqual(sorted(self.placed()), sorted(ON_EFI_PARTITION + ON_C))
        prepared = self.boot_state()
        self.assertTrue(prepared["run_once"])
        self.assertEqual(prepared["entries"], 1)
        self.assertNotEqual(prepared["order"], before["order"])
        self.assertEqual(prepared["order"][1:], before["order"][:1],
                         "the update's entry starts first, then Windows")

        page.click("#MessageLayer a.flatButtonR[href*='CancelReboot']")
        # The box closes at once; the undo runs behind the page's wait.
        page.wait_for(lambda: self.boot_state() == before, 30, "the preparation undone")
        page.wait_for_home()
        page.wait_for(lambda: page.message() == "", message="no message over the home page")
        self.assertEqual(self.placed(), [])
        self.assertEqual(self.boot_state(), before)
        self.assertTrue(page.visible("#FwMediaLessUpdate .fwNextStartInfo"),
                        "the home page, on the same tab")

        self.prepare(page)
        page.click_closing("#MessageLayer a.flatButtonG[href*='ConfirmReboot']")
        self.program.wait_for_exit()
        restarts = [e for e in self.machine.events() if e["kind"] == "exit_windows"]
        self.assertEqual([(e["request"], e["accepted"]) for e in restarts], [("restart", True)])
        # The restart finds the update prepared.
        self.assertTrue(self.boot_state()["run_once"])
        self.assertIn("EFI/Qelvari/update.flu", self.placed())
        self.assertEqual(self.machine.firmware(SERIAL), OLD_REVISION)

        # The update image's entry starts, updates the drive; Windows runs the clean-up start.
        commands = self.machine.reboot()
        self.assertEqual(len(commands), 1, commands)
        self.assertEqual(self.machine.firmware(SERIAL), NEW_REVISION)
        self.assertFalse(self.boot_state()["run_once"], "Windows took the RunOnce value")
        arguments = cleanup_arguments(commands[0])
        self.assertEqual(arguments[0], "-ICLEAN")
        self.assertRegex(arguments[1], r"^\{[0-9a-f-]{36}\}$", "the prepared entry's identifier")
        page = self.start_cleanup(arguments, pack_text("english", 5070) % (NEW_REVISION, SERIAL))
        page.screenshot("boot-update-cleanup-verdict")
        self.close_cleanup(page)
        self.assertEqual(self.machine.firmware(SERIAL), NEW_REVISION)


if __name__ == "__main__":
    unittest.main()
