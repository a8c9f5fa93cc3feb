"""End-to-end harness: the packed demo release driven as a process through WebDriver.

A test case derives from ProgramTest: each test gets a fresh simulated machine
(`self.machine`, made by `qzu-machine create`) and a hard time limit; `self.start()` starts the
program through WebKitWebDriver on that machine and returns the session's page (`Page`), once
the first scan has shown the home page. Screenshots go to <build>/screenshots/e2e-<name>.png,
the program's output and the driver's log to <build>/e2e-logs/<test>/.

Run by ctest (tests/e2e/CMakeLists.txt), which names the build in QZU_E2E_BUILD.
"""

import ctypes
import html
import json
import os
import re
import shutil
import signal
import ssl
import subprocess
import tempfile
import threading
import time
import unittest
import warnings
from functools import partial
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

from selenium.common.exceptions import (ElementClickInterceptedException,
                                        ElementNotInteractableException, NoSuchElementException,
                                        StaleElementReferenceException, TimeoutException,
                                        WebDriverException)
from selenium.webdriver.common.by import By
from selenium.webdriver.remote.webdriver import WebDriver
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.webkitgtk.options import Options
from selenium.webdriver.webkitgtk.service import Service

BUILD = os.environ.get("QZU_E2E_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
BIN = os.path.join(BUILD, "bin")
RELEASE = os.path.join(BIN, "qelvari-zod-urizavu-demo")
MACHINE_TOOL = os.path.join(BIN, "qzu-machine")
SCREENSHOTS = os.path.join(BUILD, "screenshots")
LOGS = os.path.join(BUILD, "e2e-logs")
LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "launch-program")
LANGUAGE_PACKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "langpacks")
DRIVER = "/usr/bin/WebKitWebDriver"
BROWSER_NAME = "qelvari-zod-urizavu"
PROGRAM_ARGUMENTS = ("--automation", "-DEBUG")
WORK_FILES = ("lista_devices.xml", "device_capabilities.xml", "QelUpdater.cfg", "qelupdater.PRO",
              "update.flu", "engine.dll")
# The page keeps its scanning message at least this long; a wait for a scan allows for it.
SCAN_SECONDS = 4


# Selenium's WebKitGTK options still send the old "platform" capability; the driver ignores it.
warnings.filterwarnings("ignore", "platform is not a w3c capability", DeprecationWarning)


class TimeLimitExceeded(Exception):
    pass


def arm_time_limit(seconds, what):
    """Raises TimeLimitExceeded in the main thread once `seconds` have passed (a program that
    ends at once leaves WebDriver's new-session request hanging); returns the call that
    disarms it."""

    def time_is_up(signum, frame):
        raise TimeLimitExceeded(f"{what} ran past {seconds} s")

    signal.signal(signal.SIGALRM, time_is_up)
    signal.alarm(seconds)
    return partial(signal.alarm, 0)


def program_windows(pid):
    """X ids of the shown top-level windows of program process `pid`."""
    def tool(*args):
        return subprocess.run(args, capture_output=True, text=True, timeout=30).stdout

    windows = []
    for line in tool("xwininfo", "-root", "-children").splitlines():
        found = re.match(r'\s*(0x[0-9a-f]+) "Qelvari ZOD Urizavu', line)
        if not found:
            continue
        window = found.group(1)
        if (tool("xprop", "-id", window, "_NET_WM_PID").strip().endswith(f"= {pid}") and
                "Map State: IsViewable" in tool("xwininfo", "-id", window)):
            windows.append(int(window, 16))
    return windows


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def close_window(window):
    """Asks X window `window` to close as a window manager's close button does: the
    WM_DELETE_WINDOW message of the WM_PROTOCOLS the window takes."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(_XEvent)]
    x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        raise AssertionError("no X display to send the close to")
    event = _XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    sent = x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)
    if not sent:
        raise AssertionError(f"the close could not be sent to window {window:#x}")


def pack_text(language, string_id):
    """Text `string_id` of a language pack's string table as a page shows it: markup dropped,
    entities read, blanks joined."""
    with open(os.path.join(LANGUAGE_PACKS, language, "strings.json"), encoding="utf-8") as f:
        text = json.load(f)[str(string_id)]
    return " ".join(html.unescape(re.sub(r"<[^>]*>", "", text)).split())


def merged(base, changes):
    """`base` with the members of `changes` put in, objects merged member by member."""
    result = dict(base)
    for key, value in changes.items():
        if isinstance(value, dict) and isinstance(result.get(key), dict):
            result[key] = merged(result[key], value)
        else:
            result[key] = value
    return result


def cleanup_arguments(run_once):
    """The arguments a RunOnce command line gives the program it names first, in quotes."""
    return run_once[run_once.index('" ') + 2:].split()


class Machine:
    """A simulated machine in `folder`: the default one, with `profile_changes` merged into its
    profile, and `files` (path inside the machine folder -> bytes or text) written into it."""

    def __init__(self, folder, profile_changes=None, files=None):
        self.folder = folder
        self.tool("create", folder)
        if profile_changes:
            profile = merged(self.profile(), profile_changes)
            changed = os.path.join(os.path.dirname(folder), os.path.basename(folder) + ".json")
            with open(changed, "w") as out:
                json.dump(profile, out)
            self.tool("create", "--replace", folder, changed)
        for name, content in (files or {}).items():
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(content.encode() if isinstance(content, str) else content)

    def tool(self, *args):
        """Runs qzu-machine; its standard output, or AssertionError with what it said."""
        run = subprocess.run([MACHINE_TOOL, *args], capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            raise AssertionError(f"qzu-machine {' '.join(args)}: {run.returncode}: {run.stderr}")
        return run.stdout

    def profile(self):
        with open(os.path.join(self.folder, "machine.json")) as f:
            return json.load(f)

    def plug(self, drive):
        """Plugs in a drive (a dict as the profile's "drives" list writes one)."""
        return self.tool("plug", self.folder, json.dumps(drive))

    def unplug(self, serial):
        return self.tool("unplug", self.folder, serial)

    def show(self):
        return self.tool("show", self.folder)

    def reboot(self):
        """`qzu-machine reboot`: the update image's job, then the RunOnce command lines that the
        restart would start, in order (they are taken off the registry, not started)."""
        out = self.tool("reboot", "--print-run-once", self.folder)
        return [line[len("run-once: "):] for line in out.splitlines()
                if line.startswith("run-once: ")]

    def firmware(self, serial):
        """The firmware `qzu-machine show` reports for drive `serial`."""
        return re.search(rf"{serial}\s+PhysicalDrive\d+\s+firmware (.*)", self.show()).group(1)

    def events(self):
        """Records of the machine's event log (message boxes, plugs, ...), oldest first."""
        path = os.path.join(self.folder, "state", "events.jsonl")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]

    def host_path(self, windows_path):
        """Host path of a Windows path on a lettered volume of the profile."""
        letter, rest = windows_path[0].upper(), windows_path[2:].strip("\\")
        for disk in self.profile().get("disks", []):
            for part in disk.get("partitions", []):
                if part.get("letter", "").upper().rstrip(":") == letter and part.get("folder"):
                    return os.path.join(self.folder, part["folder"], *rest.split("\\"))
        raise AssertionError(f"{windows_path}: no volume of the machine holds it")

    def work_folder(self):
        """Host path of the program's work folder on this machine."""
        return self.host_path(self.profile()["environment"]["TEMP"] + "\\QelvariZODUrizavu")


class Page:
    """The program's page in a WebDriver session: find by the page's ids or by CSS, click, read,
    wait, screenshot."""

    def __init__(self, driver, screenshot_prefix="e2e-"):
        self.driver = driver
        self.screenshot_prefix = screenshot_prefix

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def find_all(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def by_id(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def text(self, css):
        """Text the first element `css` finds shows, blanks joined; "" when there is none.
        (The page's innerText: WebDriver's own element text misses text in clipped boxes.)"""
        texts = self.texts(css)
        return texts[0] if texts else ""

    def texts(self, css):
        """Texts of every element `css` finds, in page order, blanks joined."""
        found = self.script("return Array.from(document.querySelectorAll(arguments[0]), "
                            "e => e.innerText);", css)
        return [" ".join(text.split()) for text in found]

    def visible(self, css):
        """Whether an element `css` finds is laid out and not hidden."""
        return self.script("const e = document.querySelector(arguments[0]);"
                           "return !!e && e.getClientRects().length > 0 &&"
                           " getComputedStyle(e).visibility !== 'hidden';", css)

    def click(self, css):
        """Clicks the first element `css` finds, once the page shows one that takes the click
        (the host rewrites layers whole, so an element found a moment ago may be gone, and a
        layer on its way out may still cover it)."""
        self.wait_for(lambda: self.find(css).click() or True, message=f"click on {css}",
                      also_ignored=(ElementClickInterceptedException,
                                    ElementNotInteractableException))

    def click_closing(self, css):
        """Clicks an element whose action ends the program: the session ends with it, so the
        click's own answer may be an error."""
        try:
            self.find(css).click()
        except WebDriverException:
            pass

    def script(self, code, *args):
        return self.driver.execute_script(code, *args)

    def body_text(self):
        return self.script("return document.body.innerText")

    def wait_for(self, condition, seconds=20, message="", also_ignored=()):
        """Waits until `condition()` is true (an element it reads may be rewritten meanwhile);
        TimeoutException with `message` otherwise."""
        ignored = (NoSuchElementException, StaleElementReferenceException, *also_ignored)
        return WebDriverWait(self.driver, seconds, poll_frequency=0.1,
                             ignored_exceptions=ignored).until(lambda _: condition(), message)

    def wait_for_value(self, read, expected, seconds=20, what="value"):
        """Waits until `read()` gives `expected`; AssertionError with the last value otherwise."""
        seen = []

        def matches():
            seen[:] = [read()]
            return seen[0] == expected

        try:
            self.wait_for(matches, seconds)
        except TimeoutException:
            raise AssertionError(f"{what}: {seen[0] if seen else None!r} != {expected!r} "
                                 f"after {seconds} s") from None

    def start_update(self):
        """Update Firmware of the selected drive, its warning, the confirm: the update runs."""
        # The layers are rewritten one after another: the button may come after the list.
        self.wait_for(lambda: self.visible(".fwAction a.flatButtonG"), message="Update Firmware")
        self.click(".fwAction a.flatButtonG")
        self.wait_for_text(pack_text("english", 40072))
        self.click("#MessageLayer a.flatButtonG[href*='DownloadFirmwareConfirm']")

    def message(self):
        """Text of the message box while it is shown; "" when none is."""
        return " ".join(self.script(
            "const layer = document.getElementById('MessageLayer');"
            "return getComputedStyle(layer).visibility === 'visible' ? layer.innerText : '';")
            .split())

    def wait_for_text(self, text, seconds=20):
        return self.wait_for(lambda: text in self.body_text(), seconds, f"page text {text!r}")

    def select_drive(self, model):
        """Clicks `model` in the drive list and waits for the home page to show it selected."""
        for link in self.find_all("#DevicesLayer a.driveUnselected"):
            if self.script("return arguments[0].innerText.trim()", link) == model:
                link.click()
                break
        else:
            raise AssertionError(f"{model} is not an unselected drive of the list")
        self.wait_for_value(lambda: self.text("#DevicesLayer .driveSelected"), model,
                            what="selected drive")
        self.wait_for_home()

    def choose_language(self, culture_id, title):
        """On the language page: clicks culture `culture_id` and waits for the page to be
        redrawn with `title`, the page's title in that culture."""
        self.click(f"#CultureLayer input[value='{culture_id}']")
        self.wait_for_value(lambda: self.text("#CultureLayer .titleSub"), title,
                            what=f"language page title in culture {culture_id}")

    def wait_for_home(self, seconds=60, hint=""):
        """Waits for the home page a scan shows: no message over it, a drive selected in the
        list and that drive in the contents' summary (before the scan the contents list the
        release's models; a machine without a listed drive waits for its own page instead)."""
        self.wait_for(lambda: self.script(
            "const selected = document.querySelector('#DevicesLayer .driveSelected');"
            "const message = document.getElementById('MessageLayer');"
            "const summary = document.querySelectorAll('#ContentsLayer .summaryValue');"
            "return !!selected && message.innerText.trim() === '' && Array.from(summary)"
            ".some(value => value.innerText.trim() === selected.innerText.trim());"), seconds,
            f"the home page after the scan {hint}")

    def screenshot(self, name):
        """Saves what the view shows as <build>/screenshots/<prefix><name>.png; returns the
        path."""
        os.makedirs(SCREENSHOTS, exist_ok=True)
        path = os.path.join(SCREENSHOTS, f"{self.screenshot_prefix}{name}.png")
        # WebKit takes the picture at the view's next presentation update, which a still page
        # never has: a dot changing between two colours no eye tells apart keeps it updating.
        self.script(
            "const dot = document.createElement('div'); dot.id = 'qzuE2eTick';"
            "dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;"
            "opacity:0.01;pointer-events:none';"
            "document.body.appendChild(dot); let n = 0;"
            "window.qzuE2eTick = setInterval(() => {"
            " dot.style.background = n++ % 2 ? '#000001' : '#000002'; }, 20);")
        try:
            saved = self.driver.get_screenshot_as_file(path)
        finally:
            self.script("clearInterval(window.qzuE2eTick);"
                        "document.getElementById('qzuE2eTick').remove();")
        if not saved:
            raise AssertionError(f"screenshot {path} was not saved")
        return path


class Program:
    """The release started by WebKitWebDriver with `arguments` on `machine` (None: the machine
    the program finds itself), its output in `run_folder`."""

    def __init__(self, machine, run_folder, arguments=PROGRAM_ARGUMENTS, release=RELEASE,
                 environment=None):
        self.machine = machine
        self.run_folder = run_folder
        self.release = release
        self.arguments = list(arguments)
        self.environment = dict(environment or {})
        self.service = None
        self.driver = None

    def start(self, screenshot_prefix="e2e-"):
        """Starts the driver and the session; the program's page."""
        os.makedirs(self.run_folder, exist_ok=True)
        for stale in ("pid", "exit"):
            if os.path.exists(self.file(stale)):
                os.remove(self.file(stale))
        env = dict(os.environ, QZU_HEADLESS="1", QZU_E2E_PROGRAM=self.release,
                   QZU_E2E_RUN=self.run_folder, **self.environment)
        if self.machine:
            env["QZU_MACHINE"] = self.machine.folder
        self.service = Service(DRIVER, log_path=self.file("driver.log"), env=env)
        self.service.start()
        options = Options()
        options.binary_location = LAUNCHER
        for argument in self.arguments:
            options.add_argument(argument)
        options.set_capability("browserName", BROWSER_NAME)
        self.driver = WebDriver(command_executor=self.service.service_url, options=options)
        return Page(self.driver, screenshot_prefix)

    def file(self, name):
        return os.path.join(self.run_folder, name)

    def number_in(self, name):
        """The number the launcher left in file `name` of the run folder; None before."""
        try:
            with open(self.file(name)) as f:
                return int(f.read())
        except (OSError, ValueError):
            return None

    def pid(self):
        return self.number_in("pid")

    def exit_code(self):
        """The program's exit code once it has ended; None while it runs."""
        return self.number_in("exit")

    def wait_for_exit(self, seconds=30):
        deadline = time.monotonic() + seconds
        while self.exit_code() is None:
            if time.monotonic() > deadline:
                raise AssertionError(f"the program did not end within {seconds} s; "
                                     f"see {self.file('program.log')}")
            time.sleep(0.1)
        return self.exit_code()

    def log(self):
        try:
            with open(self.file("program.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        """Ends the session, which ends the program; kills a program that does not end, then
        stops the driver (which would take the launcher, and the exit code, with it)."""
        if self.driver:
            try:
                self.driver.quit()
            except (WebDriverException, OSError):
                pass  # the program may have ended the session itself
            self.driver = None
        pid = self.pid()
        if pid and self.exit_code() is None:
            try:
                self.wait_for_exit(15)
            except AssertionError:
                try:
                    os.kill(pid, signal.SIGKILL)
                    self.wait_for_exit(5)
                except (ProcessLookupError, AssertionError):
                    pass
        if self.service:
            self.service.stop()
            self.service = None


def run_second_copy(machine, arguments=("-DEBUG",), release=RELEASE):
    """Starts the release once more on `machine`, as a user does while it runs, and waits for
    that copy's end; the finished process (output in .stderr)."""
    env = dict(os.environ, QZU_HEADLESS="1", QZU_MACHINE=machine.folder)
    return subprocess.run([release, *arguments], env=env, capture_output=True, text=True,
                          timeout=60)


class LocalServer:
    """A local HTTP or HTTPS server of the files in `root`, on 127.0.0.1 and a free port. With
    `https` its certificate, for `host_name`, is signed by a test authority made at run time;
    `machine_fields()` and `machine_files()` give a machine the hosts entry and the trust."""

    def __init__(self, root, host_name="www.qelvari.example", https=True):
        self.root = root
        self.host_name = host_name
        self.requests = []  # paths asked for, in order
        self.keys = tempfile.mkdtemp(prefix="qzu-e2e-certs-")
        served = self

        class Handler(SimpleHTTPRequestHandler):
            def do_GET(self):
                served.requests.append(self.path)
                super().do_GET()

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), partial(Handler, directory=root))
        if https:
            self.make_certificates()
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(self.key_file("server.pem"), self.key_file("server.key"))
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.https = https
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def key_file(self, name):
        return os.path.join(self.keys, name)

    def make_certificates(self):
        def openssl(*args):
            subprocess.run(["openssl", *args], check=True, capture_output=True, timeout=60)

        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                "-subj", "/CN=Qelvari test authority", "-keyout", self.key_file("ca.key"),
                "-out", self.key_file("ca.pem"), "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={self.host_name}",
                "-keyout", self.key_file("server.key"), "-out", self.key_file("server.csr"))
        with open(self.key_file("server.ext"), "w") as ext:
            ext.write(f"subjectAltName=DNS:{self.host_name}\nextendedKeyUsage=serverAuth\n")
        openssl("x509", "-req", "-in", self.key_file("server.csr"), "-CA", self.key_file("ca.pem"),
                "-CAkey", self.key_file("ca.key"), "-CAcreateserial", "-days", "2",
                "-extfile", self.key_file("server.ext"), "-out", self.key_file("server.pem"))

    def url(self, path="/"):
        scheme = "https" if self.https else "http"
        return f"{scheme}://{self.host_name}{path}"

    def machine_fields(self, ca_path="certs/test-ca.pem"):
        """Profile changes that lead the server's name (default port) here and trust it."""
        default_port = 443 if self.https else 80
        network = {"hosts": {f"{self.host_name}:{default_port}": f"127.0.0.1:{self.port}"}}
        if self.https:
            network["trusted_ca"] = ca_path
        return {"network": network}

    def machine_files(self, ca_path="certs/test-ca.pem"):
        """Files the machine needs: the authority it trusts."""
        if not self.https:
            return {}
        with open(self.key_file("ca.pem"), "rb") as f:
            return {ca_path: f.read()}

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.keys, ignore_errors=True)


class ProgramTest(unittest.TestCase):
    """A test of the program as a process: a fresh default machine (`profile_changes` and
    `machine_files` of the class change it), a hard time limit of `time_limit` seconds (a program
    that ends at once leaves WebDriver's new-session request hanging), and the program's session
    from `start()`, ended when the test ends, when the program must end with
    `expected_exit_code`."""

    time_limit = 180
    profile_changes = None
    machine_files = None
    # What the program ends with once the test is done (None: not checked); the program's rule
    # is 0 on every path, and a sanitizer build makes it other than 0 when it found a fault.
    expected_exit_code = 0

    def setUp(self):
        if not os.environ.get("DISPLAY"):
            self.fail("a display is needed (xvfb-run)")
        if not os.access(DRIVER, os.X_OK):
            self.fail(f"{DRIVER} is missing (scripts/install-deps)")
        self.run_folder = os.path.join(LOGS, self.id().rsplit(".", 2)[-2] + "." +
                                       self._testMethodName)
        shutil.rmtree(self.run_folder, ignore_errors=True)
        self.addCleanup(arm_time_limit(self.time_limit, f"{self.id()} (see {self.run_folder})"))
        self.folder = tempfile.mkdtemp(prefix="qzu-e2e-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.machine = Machine(os.path.join(self.folder, "machine"), self.profile_changes,
                               self.machine_files)
        self.program = None

    def change_profile(self, change):
        """Changes the machine's profile before the program starts: `change(profile)` edits it
        in place."""
        profile = self.machine.profile()
        change(profile)
        changed = os.path.join(self.folder, "changed.json")
        with open(changed, "w") as out:
            json.dump(profile, out)
        self.machine.tool("create", "--replace", self.machine.folder, changed)

    def end_program(self):
        self.program.stop()
        code = self.program.exit_code()
        if self.expected_exit_code is not None and code != self.expected_exit_code:
            self.fail(f"the program ended with {code}, not {self.expected_exit_code}; "
                      f"see {self.program.file('program.log')}")

    def start(self, arguments=PROGRAM_ARGUMENTS, environment=None, wait_for_home=True,
              release=RELEASE):
        """Starts the program (`release`, the demo release unless given); its page, on the home
        page unless `wait_for_home` is false."""
        self.program = Program(self.machine, self.run_folder, arguments, release=release,
                               environment=environment)
        self.addCleanup(self.end_program)
        page = self.program.start()
        if wait_for_home:
            page.wait_for_home(hint=f"(see {self.run_folder}/program.log)")
        return page

    def start_cleanup(self, arguments, verdict):
        """Starts the clean-up start with `arguments`; its page once it shows `verdict`, having
        drawn no drive list and no menu."""
        page = self.start(arguments=(*PROGRAM_ARGUMENTS, *arguments), wait_for_home=False)
        page.wait_for(lambda: verdict in page.message(), 30,
                      f"the verdict {verdict!r} (see {self.run_folder}/program.log)")
        for layer in ("DevicesLayer", "MenuLayer"):
            self.assertEqual(page.script("return document.getElementById(arguments[0])"
                                         ".innerText.trim()", layer), "", layer)
        return page

    def close_cleanup(self, page):
        """Closes the clean-up start's message: the program ends with 0."""
        page.click_closing("#MessageLayer a.flatButtonG")
        self.assertEqual(self.program.wait_for_exit(), 0)

