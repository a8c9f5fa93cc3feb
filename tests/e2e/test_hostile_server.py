"""The packed demo release against a hostile vendor server: property files named like the
program's own files, lists left by a killed run, and a server that trickles its answer while
the program is closed."""

import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
from functools import partial
from http.server import SimpleHTTPRequestHandler

from qzu_e2e import BIN, LocalServer, ProgramTest, pack_text

DEVICES = "QelvariZODUrizavu/config/devices"
INDEX_PATH = f"/{DEVICES}/lista_devices.xml"
MODEL = "Qelvari QX500 256GB"
SERIAL = "QX5A19000123"
RELEASE_REVISION = "R0200000"
DEMO_PAYLOAD = os.path.join(os.path.dirname(__file__), "..", "..", "demo", "firmware-R0200000.bin")


def index(*urls):
    listed = "".join(f"<url>{DEVICES}/{url}</url>" for url in urls)
    return f'<lista_devices><lista_device model="QX500 256GB">{listed}</lista_device></lista_devices>'


def properties(version, revision="R0100000"):
    """A property file offering `version` to the demo's QX500 256GB at `revision`."""
    return (f"<ffu><model>{MODEL}</model><fwversion>{version}</fwversion>"
            f'<dependency model="QX500">{revision}</dependency></ffu>')


class HostileServer(LocalServer):
    """The vendor's name led to a local HTTPS server of `files` (path under DEVICES -> bytes or
    text); a path under "trickle/" answers a response head that never ends, one header line every
    250 ms, until the client goes or the server closes."""

    def __init__(self, files):
        self.site = tempfile.mkdtemp(prefix="qzu-e2e-site-")
        os.makedirs(os.path.join(self.site, DEVICES))
        for name, content in files.items():
            with open(os.path.join(self.site, DEVICES, name), "wb") as f:
                f.write(content.encode() if isinstance(content, str) else content)
        super().__init__(self.site)
        self.closing = threading.Event()
        served = self

        class Handler(SimpleHTTPRequestHandler):
            def do_GET(self):
                served.requests.append(self.path)
                if "/trickle/" not in self.path:
                    return super().do_GET()
                try:
                    self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n")
                    line = 0
                    while not served.closing.wait(0.25):
                        self.wfile.write(f"X-Trickle: {line}\r\n".encode())
                        self.wfile.flush()
                        line += 1
                except OSError:
                    pass  # the client went

            def log_message(self, *args):
                pass

        self.server.RequestHandlerClass = partial(Handler, directory=self.site)

    def close(self):
        self.closing.set()
        super().close()
        shutil.rmtree(self.site, ignore_errors=True)


class HostileServerTest(ProgramTest):
    files = {}

    def setUp(self):
        self.server = HostileServer(self.files)
        self.addCleanup(self.server.close)
        self.profile_changes = self.server.machine_fields()
        self.machine_files = self.server.machine_files()
        super().setUp()

    def check_for_updates(self, page):
        self.assertEqual(page.text("#DevicesLayer .driveSelected"), MODEL)
        page.click(".fwOnlineCheck a.flatButtonG")


class ServerNamesLikeTheProgramsFiles(HostileServerTest):
    # The server's own firmware image, engine and option file under the names of the release's.
    # None is a property file, so the check finds nothing newer.
    HOSTILE = ("update.flu", "engine.dll", "QelUpdater.cfg")

    @classmethod
    def setUpClass(cls):
        folder = tempfile.mkdtemp(prefix="qzu-e2e-image-")
        image = os.path.join(folder, "update.flu")
        subprocess.run([os.path.join(BIN, "qzu-pack"), "image", "--payload", DEMO_PAYLOAD,
                        "--model", MODEL, "--revision", "R0900000", "--output", image],
                       check=True, capture_output=True, timeout=60)
        with open(image, "rb") as f:
            cls.files = {"lista_devices.xml": index(*cls.HOSTILE), "update.flu": f.read(),
                         "engine.dll": os.urandom(4096),
                         "QelUpdater.cfg": '[NOFWCHECK]\n"Qelvari QX500 256GB","R0100000"\n'}
        shutil.rmtree(folder)

    def scans(self):
        return len(re.findall(r"DeviceScan: \d+ drives", self.program.log()))

    def test_update_sends_the_releases_image_and_refresh_survives_after_the_check(self):
        page = self.start()
        self.check_for_updates(page)
        page.wait_for_text(pack_text("english", 40098))
        for name in self.HOSTILE:
            self.assertIn(f"/{DEVICES}/{name}", self.server.requests)

        # The engine the program loaded is still the one it scans with.
        scans = self.scans()
        page.click("#RefreshButton")
        page.wait_for(lambda: self.scans() > scans, seconds=30, message="the rescan")
        page.wait_for_home()
        self.assertIsNone(self.program.exit_code(), "the program still runs")

        page.wait_for(lambda: page.visible(".fwAction a.flatButtonG"), message="Update Firmware")
        page.click(".fwAction a.flatButtonG")
        page.wait_for_text(pack_text("english", 40072))
        page.click("#MessageLayer a.flatButtonG[href*='DownloadFirmwareConfirm']")
        page.wait_for_text(pack_text("english", 4045) % (MODEL, RELEASE_REVISION), seconds=60)
        page.screenshot("hostile-names-update")
        self.assertRegex(self.machine.show(),
                         rf"{MODEL}\s+{SERIAL}\s+PhysicalDrive0\s+firmware {RELEASE_REVISION}")


class AKilledRunsLists(HostileServerTest):
    STALE_INDEX = index("stale.xml")
    files = {"lista_devices.xml": index("qx500_256.xml"),
             "qx500_256.xml": properties("R0300000"), "stale.xml": properties("R0700000")}

    def test_the_next_check_asks_the_server(self):
        work = self.machine.work_folder()
        downloads = os.path.join(work, "Downloads")
        os.makedirs(downloads, mode=0o700, exist_ok=True)
        os.chmod(work, 0o700)
        # What a run killed during a check leaves: whole lists and a body cut mid-way, under the
        # names this version and the one before it used.
        left = {os.path.join(work, "lista_devices.xml"): self.STALE_INDEX,
                os.path.join(downloads, "lista_devices.xml"): self.STALE_INDEX,
                os.path.join(downloads, "lista_devices.xml.part"): self.STALE_INDEX[:40],
                os.path.join(downloads, "device_properties.xml"): properties("R0700000")}
        for path, text in left.items():
            with open(path, "w") as f:
                f.write(text)

        page = self.start()
        self.check_for_updates(page)
        page.wait_for_text(pack_text("english", 40104) % "R0300000")
        self.assertEqual(page.text(".summaryNewFirmware"), "R0300000")
        self.assertIn(INDEX_PATH, self.server.requests)
        self.assertNotIn(f"/{DEVICES}/stale.xml", self.server.requests)
        self.assertFalse(os.path.exists(os.path.join(downloads, "lista_devices.xml.part")))
        self.assertFalse(os.path.exists(os.path.join(work, "lista_devices.xml")))


class ClosingDuringATrickle(HostileServerTest):
    files = {"lista_devices.xml": index("trickle/qx500_256.xml")}

    def test_the_program_ends_within_a_bound(self):
        page = self.start()
        self.check_for_updates(page)
        trickle = f"/{DEVICES}/trickle/qx500_256.xml"
        page.wait_for(lambda: trickle in self.server.requests, message="the trickling request")
        time.sleep(1)  # well into the trickle
        started = time.monotonic()
        # The session's end closes the program; its answer waits for the window to go.
        driver, self.program.driver = self.program.driver, None
        threading.Thread(target=driver.quit, daemon=True).start()
        self.assertEqual(self.program.wait_for_exit(15), 0)
        self.assertLess(time.monotonic() - started, 15)
        self.assertIn("StopChecks: the check thread has ended", self.program.log())


if __name__ == "__main__":
    unittest.main()
