"""The packed demo release on the default machine, driven as a user drives it."""

import unittest

from qzu_e2e import ProgramTest, pack_text

# The default machine's drives the release lists (the foreign drive is not), with the verdict
# the home page gives each: (model, element holding the verdict, verdict, update button class).
DEMO_DRIVES = [
    ("Qelvari QX500 256GB", ".fwStatus", pack_text("english", 40104) % "R0200000", "flatButtonG"),
    ("Qelvari QX500 512GB", ".fwStatus", pack_text("english", 40105), "flatButtonDisable"),
    ("Qelvari QX300 128GB", ".fwProtected", pack_text("english", 5038), "flatButtonDisable"),
]


def select_drive(page, model):
    """Clicks `model` in the drive list and waits until the home page shows it selected."""
    for link in page.find_all("#DevicesLayer a.driveUnselected"):
        if page.script("return arguments[0].innerText.trim()", link) == model:
            link.click()
            break
    else:
        raise AssertionError(f"{model} is not an unselected drive of the list")
    page.wait_for(lambda: page.text("#DevicesLayer .driveSelected") == model,
                  message=f"{model} selected")


class Interface(ProgramTest):
    def test_start_lists_the_demo_drives_and_each_ones_verdict(self):
        page = self.start()
        self.assertEqual(page.texts("#DevicesLayer .text_overflow"),
                         [model for model, *_ in DEMO_DRIVES])
        self.assertEqual(page.text("#DevicesLayer .driveSelected"), DEMO_DRIVES[0][0],
                         "the first updatable drive is selected")
        self.assertEqual(page.text("#HeaderTitle"), pack_text("english", 1097))
        page.screenshot("home")
        # The selected drive last, so that each one is clicked from another.
        for model, verdict_at, verdict, button in DEMO_DRIVES[1:] + DEMO_DRIVES[:1]:
            with self.subTest(model):
                select_drive(page, model)
                # The layers are rewritten one after another: the list may show the drive first.
                page.wait_for(lambda: page.text(verdict_at) == verdict
                              and page.text("#FooterLayer") == model,
                              message=f"{model}: {verdict}")
                self.assertEqual(page.find(".fwAction a").get_attribute("class"), button)
                page.screenshot("home-" + model.replace(" ", "-"))


if __name__ == "__main__":
    unittest.main()
