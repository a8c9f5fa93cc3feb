"""The packed demo release on the default machine, driven as a user drives it."""

import os
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from qzu_e2e import WORK_FILES, ProgramTest, pack_text, run_second_copy

PLUGGED_DRIVE = {"model": "Qelvari QX500 1TB", "serial": "QX5D20000999", "revision": "R0110000",
                 "sectors": 2000409264}

# The default machine's drives the release lists (the foreign drive is not), with the verdict
# the home page gives each: (model, element holding the verdict, verdict, update button class).
DEMO_DRIVES = [
    ("Qelvari QX500 256GB", ".fwStatus", pack_text("english", 40104) % "R0200000", "flatButtonG"),
    ("Qelvari QX500 512GB", ".fwStatus", pack_text("english", 40105), "flatButtonDisable"),
    ("Qelvari QX300 128GB", ".fwProtected", pack_text("english", 5038), "flatButtonDisable"),
]


def listed_drives(page):
    return page.texts("#DevicesLayer .text_overflow")


def press(page, key, held=None):
    """Presses `key` as a keyboard does, with `held` (a modifier) down."""
    actions = ActionChains(page.driver)
    if held:
        actions.key_down(held)
    actions.send_keys(key)
    if held:
        actions.key_up(held)
    actions.perform()


def focused(page):
    return page.script("return document.activeElement.innerText.trim()")


def work_files(machine):
    """The release's work files that are in the program's work folder now."""
    folder = machine.work_folder()
    return [name for name in WORK_FILES if os.path.exists(os.path.join(folder, name))]


class Interface(ProgramTest):
    def test_start_lists_the_demo_drives_and_each_ones_verdict(self):
        page = self.start()
        self.assertEqual(listed_drives(page), [model for model, *_ in DEMO_DRIVES])
        self.assertEqual([name.text for name in page.find_all("#DevicesLayer .text_overflow")],
                         [model for model, *_ in DEMO_DRIVES], "WebDriver reads the names")
        self.assertEqual(page.text("#DevicesLayer .driveSelected"), DEMO_DRIVES[0][0],
                         "the first updatable drive is selected")
        self.assertEqual(page.text("#HeaderTitle"), pack_text("english", 1097))
        page.screenshot("home")
        # The selected drive last, so that each one is clicked from another.
        for model, verdict_at, verdict, button in DEMO_DRIVES[1:] + DEMO_DRIVES[:1]:
            with self.subTest(model):
                page.select_drive(model)
                page.wait_for_value(lambda: page.text(verdict_at), verdict, what="verdict")
                self.assertEqual(page.find(".fwAction a").get_attribute("class"), button)
                self.assertEqual(page.text("#FooterLayer"), model)
                page.screenshot("home-" + model.replace(" ", "-"))
        # The session's close ends the program as a user's close does.
        self.assertEqual(work_files(self.machine),
                         ["QelUpdater.cfg", "qelupdater.PRO", "update.flu", "engine.dll"])
        self.end_program()
        self.assertEqual(work_files(self.machine), [])

    def test_second_start_leaves_the_running_copy_its_files_drives_and_update(self):
        page = self.start()
        files = work_files(self.machine)
        self.assertEqual(files, ["QelUpdater.cfg", "qelupdater.PRO", "update.flu", "engine.dll"])
        second = run_second_copy(self.machine)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertIn("already running", second.stderr)
        self.assertEqual(work_files(self.machine), files, "the running copy's files stay")
        # The running copy's next scan lists its drives, and its update finds its image.
        page.click("#RefreshButton")
        page.wait_for(lambda: pack_text("english", 4040) in page.message(), 30, "the rescan")
        page.wait_for(lambda: page.message() == "", 30, "the rescan's end")
        self.assertEqual(listed_drives(page), [model for model, *_ in DEMO_DRIVES])
        page.start_update()
        page.wait_for(lambda: pack_text("english", 4045) % (DEMO_DRIVES[0][0], "R0200000")
                      in page.message(), 60, "the update's result")
        self.assertNotIn("LoadEngine", second.stderr, "the copy that ended loaded an engine")

    def test_language_switch_to_french_and_back(self):
        page = self.start()
        english_verdict = pack_text("english", 40104) % "R0200000"
        self.assertEqual(page.text(".fwStatus"), english_verdict)
        # No control of the page leads to the language page; the script bridge does.
        page.script("external.NavCulture()")
        page.wait_for(lambda: page.visible("#CultureLayer .cultureTop"), message="language page")
        names = page.texts("#CultureLayer .cultureTop span")
        self.assertEqual(len(names), 17)
        self.assertIn("Français", names)

        page.choose_language(1036, pack_text("french", 5028))
        self.assertEqual(page.texts("#CultureLayer .cultureTop span"), names,
                         "each language keeps its own name")
        self.assertEqual(page.script("return Array.from(document.querySelectorAll("
                                     "'#CultureLayer input:checked'), e => e.value)"), ["1036"])
        self.assertEqual(page.text("#HeaderTitle"), pack_text("french", 4027))
        page.screenshot("language-french")
        page.click("#CultureLayer .okCultureLayer a")
        page.wait_for_value(lambda: page.text(".fwStatus"),
                            pack_text("french", 40104) % "R0200000", what="French verdict")
        self.assertEqual(page.text("#HeaderTitle"), pack_text("french", 1097))
        self.assertEqual(page.text("#DevicesLayer .selectDrive"), pack_text("french", 40032))
        self.assertEqual(page.text("#DevicesLayer .driveSelected"), DEMO_DRIVES[0][0])
        page.screenshot("home-french")

        page.script("external.NavCulture()")
        page.wait_for(lambda: page.visible("#CultureLayer .cultureTop"), message="language page")
        page.choose_language(1033, pack_text("english", 5028))
        page.click("#CultureLayer .okCultureLayer a")
        page.wait_for_value(lambda: page.text(".fwStatus"), english_verdict,
                            what="English verdict")
        self.assertEqual(page.text("#HeaderTitle"), pack_text("english", 1097))
        self.assertEqual(page.text("#DevicesLayer .selectDrive"), pack_text("english", 40032))
        page.screenshot("home-english-again")

    def test_keyboard_moves_between_controls_and_presses_them(self):
        page = self.start()
        page.script("window.loadedOnce = true")
        target = DEMO_DRIVES[1][0]
        for _ in range(40):
            press(page, Keys.TAB)
            if focused(page) == target:
                break
        self.assertEqual(focused(page), target, "Tab reaches the drive list")
        page.screenshot("keyboard-focus")
        press(page, Keys.ENTER)
        page.wait_for_value(lambda: page.text("#DevicesLayer .driveSelected"), target,
                            what="drive chosen with Enter")
        # Keys that would reload the page, go back or search do nothing.
        press(page, Keys.F5)
        press(page, Keys.BACKSPACE)
        press(page, "r", held=Keys.CONTROL)
        press(page, "a", held=Keys.CONTROL)
        self.assertTrue(page.script("return window.loadedOnce === true"), "the page was kept")
        self.assertEqual(page.script("return String(window.getSelection())"), "")
        self.assertEqual(page.text("#DevicesLayer .driveSelected"), target)

    def test_keyboard_stays_in_an_open_message(self):
        page = self.start()
        page.click(".fwAction a.flatButtonG")
        page.wait_for_text(pack_text("english", 40072))
        in_message = "return document.getElementById('MessageLayer')" \
                     ".contains(document.activeElement)"
        page.wait_for(lambda: page.script(in_message), message="the focus goes into the warning")
        update, cancel = pack_text("english", 40038), pack_text("english", 1087)
        self.assertEqual(focused(page), update, "the focus starts on the primary button")
        reached = []
        for _ in range(4):
            press(page, Keys.TAB)
            self.assertTrue(page.script(in_message), "the focus left the open message")
            reached.append(focused(page))
        self.assertEqual(reached, [cancel, update, cancel, update])
        # The engine draws focus only in the active window, and other tests' windows share the
        # display: where another one is active, the page's own mark of keyboard use is checked.
        page.driver.switch_to.window(page.driver.current_window_handle)
        if page.script("return document.hasFocus()"):
            ring = "var s = getComputedStyle(document.activeElement);" \
                   "return [s.outlineStyle, s.outlineWidth];"
            page.wait_for_value(lambda: page.script(ring), ["solid", "2px"], 5,
                                "the focused button's ring")
        else:
            self.assertTrue(page.script("return document.documentElement.classList"
                                        ".contains('keyboardUse')"), "keyboard use is marked")
        page.screenshot("keyboard-message-focus")
        press(page, Keys.TAB)
        press(page, Keys.ENTER)
        page.wait_for(lambda: page.message() == "", message="Cancel closed the warning")
        self.assertFalse(page.script(in_message))
        self.assertEqual([e for e in self.machine.events() if e["kind"] == "firmware_download"],
                         [])

    def test_licence_cancel_ends_the_program(self):
        page = self.start()
        self.assertNotEqual(work_files(self.machine), [])
        # No control of the page leads to the licence page; the script bridge does.
        page.script("external.ShowEula()")
        page.wait_for(lambda: page.visible("#EulaLayer .enableAgreeTable"), message="licence")
        self.assertEqual(page.texts("#EulaLayer .enableAgreeTable a"),
                         [pack_text("english", 1092), pack_text("english", 1087)])
        page.screenshot("licence")
        page.click_closing("#EulaLayer .enableAgreeTable td:nth-child(2) a")
        self.assertEqual(self.program.wait_for_exit(), 0)
        self.assertEqual(work_files(self.machine), [])

    def test_plugged_drive_appears_and_unplugged_drive_goes(self):
        page = self.start()
        demo_models = [model for model, *_ in DEMO_DRIVES]
        self.machine.plug(PLUGGED_DRIVE)
        page.wait_for_value(lambda: listed_drives(page), demo_models + [PLUGGED_DRIVE["model"]],
                            seconds=30, what="drives listed after the plug")
        page.select_drive(PLUGGED_DRIVE["model"])
        page.wait_for_value(lambda: page.text(".fwStatus"),
                            pack_text("english", 40104) % "R0200000", what="verdict")
        page.screenshot("plugged-drive")
        self.machine.unplug(PLUGGED_DRIVE["serial"])
        page.wait_for_value(lambda: listed_drives(page), demo_models, seconds=30,
                            what="drives listed after the unplug")
        self.assertEqual(page.text("#DevicesLayer .driveSelected"), demo_models[0])


if __name__ == "__main__":
    unittest.main()
