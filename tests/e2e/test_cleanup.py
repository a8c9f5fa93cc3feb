"""The clean-up start after a boot-time update, on the packed demo release: the machine prepared
as the program prepares it, restarted by `qzu-machine reboot` (which plays the update image), and
the program started as the RunOnce value says. Its page shows only the verdict, and closing it
ends the program with 0."""

import os
import re
import subprocess
import unittest

from qzu_e2e import BIN, BUILD, RELEASE, ProgramTest, cleanup_arguments, pack_text

NEW_REVISION = "R0200000"
UPDATABLE = "QX5A19000123"
LOCKED = "QX3C18000789"
IMAGE = os.path.join(BUILD, "demo", "R0200000.flu")
BCDEDIT = os.path.join(BIN, "system32", "bcdedit.exe")
GRUB_TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src",
                             "boot", "res", "grub.cfg")
RUN_ONCE_KEY = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"
# The program's Windows path: the host root is drive Z.
RUN_ONCE = f'"Z:{RELEASE.replace("/", chr(92))}" -ICLEAN'
FRENCH, JAPANESE = 1036, 1041


class CleanupStart(ProgramTest):
    profile_changes = {"registry": {RUN_ONCE_KEY: {"QelvariZODUrizavu": RUN_ONCE}}}

    def prepare(self, serial):
        """The program's firmware entry first in the display order, the GRUB menu for `serial`
        and the release's image on the EFI system partition, as the placement leaves them."""
        env = dict(os.environ, QZU_MACHINE=self.machine.folder)

        def bcdedit(*args):
            return subprocess.run([BCDEDIT, *args], env=env, capture_output=True, text=True,
                                  timeout=30, check=True).stdout

        identifier = re.search(r"\{[0-9a-f-]{36}\}",
                               bcdedit("/copy", "{bootmgr}", "/d", "Qelvari ZOD Urizavu")).group(0)
        bcdedit("/set", identifier, "path", "\\EFI\\Boot\\shim.efi")
        bcdedit("/set", "{fwbootmgr}", "displayorder", identifier, "{bootmgr}")
        with open(GRUB_TEMPLATE) as f:
            menu = (f.read().replace("qelvari.drive=", "qelvari.drive=" + serial)
                    .replace("qelvari.command=", "qelvari.command=ffu")
                    .replace("<TITLE/>", "Qelvari ZOD Urizavu"))
        esp = os.path.join(self.machine.folder, "volumes", "disk0-efi", "EFI")
        for folder, name, content in (("Ubuntu", "grub.cfg", menu.encode()),
                                      ("Qelvari", "update.flu", open(IMAGE, "rb").read())):
            os.makedirs(os.path.join(esp, folder), exist_ok=True)
            with open(os.path.join(esp, folder, name), "wb") as out:
                out.write(content)

    def restart(self):
        """The restart; the arguments the RunOnce command starts the program with."""
        commands = self.machine.reboot()
        self.assertEqual(commands, [RUN_ONCE])
        self.assertNotIn("QelvariZODUrizavu =", self.machine.show())
        return cleanup_arguments(commands[0])

    def test_new_firmware_active_in_three_languages(self):
        self.prepare(UPDATABLE)
        arguments = self.restart()
        self.assertEqual(self.machine.firmware(UPDATABLE), NEW_REVISION)
        page = self.start_cleanup(arguments,
                                  pack_text("english", 5070) % (NEW_REVISION, UPDATABLE))
        page.screenshot("cleanup-active-english")
        for culture, language in ((FRENCH, "french"), (JAPANESE, "japanese")):
            page.script(f"external.SelectCulture('{culture}')")
            expected = pack_text(language, 5070) % (NEW_REVISION, UPDATABLE)
            page.wait_for(lambda: expected in page.message(), message=f"the verdict in {language}")
            page.screenshot(f"cleanup-active-{language}")
        self.close_cleanup(page)

    def test_power_off_needed(self):
        self.change_profile(lambda profile: profile["drives"][0].update(mode_0e=True))
        self.prepare(UPDATABLE)
        arguments = self.restart()
        self.assertEqual(self.machine.firmware(UPDATABLE),
                         f"R0100000 (pending {NEW_REVISION} at the next power cycle)")
        page = self.start_cleanup(arguments,
                                  pack_text("english", 5071) % (UPDATABLE, NEW_REVISION))
        page.screenshot("cleanup-power-off-english")
        page.script(f"external.SelectCulture('{FRENCH}')")
        expected = pack_text("french", 5071) % (UPDATABLE, NEW_REVISION)
        page.wait_for(lambda: expected in page.message(), message="the verdict in French")
        page.screenshot("cleanup-power-off-french")
        self.close_cleanup(page)

    def test_update_did_not_take(self):
        self.prepare(LOCKED)
        arguments = self.restart()
        self.assertEqual(self.machine.firmware(LOCKED), "R0100000")
        reason = pack_text("english", 5074) % LOCKED
        page = self.start_cleanup(arguments, pack_text("english", 5072) % reason)
        page.screenshot("cleanup-not-taken-english")
        page.script(f"external.SelectCulture('{JAPANESE}')")
        expected = pack_text("japanese", 5072) % (pack_text("japanese", 5074) % LOCKED)
        page.wait_for(lambda: expected in page.message(), message="the verdict in Japanese")
        page.screenshot("cleanup-not-taken-japanese")
        self.close_cleanup(page)

    def test_no_result_found(self):
        # Restarted without a preparation: Windows starts, no image runs, no result is left.
        arguments = self.restart()
        page = self.start_cleanup(arguments, pack_text("english", 5073))
        page.screenshot("cleanup-no-result-english")
        self.close_cleanup(page)


if __name__ == "__main__":
    unittest.main()
