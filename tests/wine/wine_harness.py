#!/usr/bin/env python3
"""The harness of the Wine end-to-end tests: one run of one program as a real window under Wine.

Each run gets its own copy of the prefix, its own Xvfb screen and its own wineserver, and stops
all of them on the way out, also after a failure. The UI driver (uidriver.exe) runs in the same
prefix and reads and clicks the windows. DriverSetup runs with test doubles of difxapi.dll and
newdev.dll beside it, which answer from environment variables and write down every call;
StatusWatch runs beside the simulated printer (PrnUsbLink.dll), which writes down every request
and keeps its settings in a state file. Screenshots go to the screenshots folder, named after
the scenario.

A program's scenarios live in a module of their own (driver_setup_scenarios.py…), registered with
@scenario; wine_e2e.py is the command that lists and runs them.
"""
import argparse
import json
import os
import pathlib
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import time

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]

# Windows' own numbers, by their SDK names.
WM_CLOSE = 0x0010
WM_KEYDOWN = 0x0100
WM_COMMAND = 0x0111
WM_SYSCOMMAND = 0x0112
WM_DEVICECHANGE = 0x0219
BN_CLICKED = 0
SC_CLOSE = 0xF060
SC_KEYMENU = 0xF100
VK_RETURN = 0x0D
VK_ESCAPE = 0x1B
VK_LEFT = 0x25
VK_UP = 0x26
VK_RIGHT = 0x27
WS_CAPTION = 0x00C00000
WS_SYSMENU = 0x00080000
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000
WS_EX_APPWINDOW = 0x00040000
SS_TYPEMASK = 0x1F
SS_ICON = 0x03
CBS_DROPDOWNLIST = 0x0003
IDOK, IDYES, IDNO = 1, 6, 7
PBM_GETRANGE = 0x0407
PBM_GETPOS = 0x0408
TCM_GETITEMCOUNT = 0x1304
TCM_GETCURSEL = 0x130B
CB_SETCURSEL = 0x014E
DBT_DEVNODES_CHANGED = 0x0007
DBT_DEVICEARRIVAL = 0x8000
DBT_DEVICEREMOVECOMPLETE = 0x8004
# A message box's text is the static control with this ID.
MESSAGE_BOX_TEXT_ID = 0xFFFF


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def check_equal(actual, expected, what):
    check(actual == expected, f"{what}: expected {expected!r}, got {actual!r}")


def wait_for(probe, timeout, what, interval=0.1):
    """Polls `probe` until it returns something other than None."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value is not None:
            return value
        if time.monotonic() > deadline:
            raise TestFailure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class ResourceIds:
    """A program's resource and control numbers, read from its resource.h: ids.IDC_SAVE…"""

    DEFINE = re.compile(r"^\s*#define\s+(\w+)\s+\(?\s*(-?(?:0[xX][0-9a-fA-F]+|\d+))\s*\)?\s*(?://.*)?$")

    def __init__(self, header):
        self.header = REPOSITORY / header
        for line in self.header.read_text(encoding="utf-8").splitlines():
            match = self.DEFINE.match(line)
            if match:
                setattr(self, match.group(1), int(match.group(2), 0))

    def __getattr__(self, name):
        raise AttributeError(f"{name} is not defined in {self.header}")


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Paths:
    def __init__(self, args):
        self.wine = args.wine
        self.wineserver = args.wineserver
        build = pathlib.Path(args.win64_build)
        self.program = build / "installer/windows/DriverSetup.exe"
        self.doubles = [build / "tests/wine/doubles/difxapi.dll", build / "tests/wine/doubles/newdev.dll"]
        self.uidriver = build / "tools/uidriver/uidriver.exe"
        self.framework_probe = build / "tests/wine/framework_probe/framework_probe.exe"
        self.status_watch = build / "monitor/ui/StatusWatch.exe"
        self.simulated_printer = build / "simprinter/PrnUsbLink.dll"
        self.simprinter_table = pathlib.Path(args.simprinter_table)
        self.inf = pathlib.Path(args.inf)
        self.work = pathlib.Path(args.work)
        self.template = self.work / "prefix-template"
        self.screenshots = pathlib.Path(args.screenshots)


def wine_environment(prefix, display=None):
    env = dict(os.environ)
    env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEARCH="win64", LC_ALL="zh_CN.UTF-8")
    env.pop("DISPLAY", None)
    if display is not None:
        env["DISPLAY"] = display
    return env


def add_registry_values(prefix, key, values):
    """Adds a key to the user hive while no wineserver runs on the prefix."""
    lines = [f"\n[{key}] {int(time.time())}"] + [f'"{name}"="{value}"' for name, value in values.items()]
    with open(prefix / "user.reg", "a", encoding="utf-8") as hive:
        hive.write("\n".join(lines) + "\n")


def prepare(paths):
    for required in [paths.program, paths.uidriver, paths.framework_probe, *paths.doubles, paths.status_watch,
                     paths.simulated_printer]:
        check(required.exists(), f"{required} is missing: build the win64 preset first")
    if paths.template.exists():
        shutil.rmtree(paths.template)
    paths.template.parent.mkdir(parents=True, exist_ok=True)
    env = wine_environment(paths.template)
    subprocess.run([paths.wine, "wineboot", "-i"], env=env, check=True, timeout=180,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([paths.wineserver, "-w"], env=env, check=True, timeout=60)
    # Without a window manager Wine stalls on every close unless it manages no windows.
    add_registry_values(paths.template, "Software\\\\Wine\\\\X11 Driver", {"Managed": "N"})
    print(f"prefix ready in {paths.template}")


class LineReader:
    """Reads answer lines from a pipe without ever blocking past a deadline."""

    def __init__(self, stream):
        self.stream = stream
        self.buffer = b""

    def read_line(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            remaining = deadline - time.monotonic()
            check(remaining > 0, "the UI driver did not answer in time")
            ready, _, _ = select.select([self.stream], [], [], remaining)
            if ready:
                chunk = os.read(self.stream.fileno(), 65536)
                check(chunk != b"", "the UI driver ended")
                self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("utf-8")


class Session:
    """One run of DriverSetup on its own screen, prefix and wineserver."""

    def __init__(self, paths, name, screen=(1024, 768), version=None, with_inf=True, double_env=None,
                 program=None, companions=None, printer=None, arguments=()):
        self.paths, self.name, self.screen = paths, name, screen
        self.arguments = list(arguments)
        self.program_file = pathlib.Path(program or paths.program)
        # The files beside the program: the setup doubles unless told otherwise.
        self.companions = paths.doubles if companions is None else companions
        # The simulated printer's scenario, for StatusWatch.
        self.printer = printer
        self.version, self.with_inf = version, with_inf
        self.double_env = double_env or {}
        self.dir = paths.work / "runs" / name
        self.prefix = self.dir / "prefix"
        self.app = self.dir / "app"
        self.call_log = self.dir / "calls.log"
        self.request_log = self.dir / "requests.log"
        self.printer_state = self.dir / "printer.state"
        self.xvfb = self.program = self.driver = None
        self.shot_count = 0

    # --- start and stop -------------------------------------------------
    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self._stop()
            raise
        return self

    def __exit__(self, *exc):
        self._stop()
        return False

    def _start(self):
        check(self.paths.template.exists(), "no prefix: run 'prepare' first")
        if self.dir.exists():
            shutil.rmtree(self.dir)
        self.dir.mkdir(parents=True)
        for old_shot in self.paths.screenshots.glob(f"{self.name}-[0-9]*.png"):
            old_shot.unlink()
        shutil.copytree(self.paths.template, self.prefix, symlinks=True)
        if self.version:
            add_registry_values(self.prefix, "Software\\\\Wine\\\\AppDefaults\\\\DriverSetup.exe",
                                {"Version": self.version})
        self.app.mkdir()
        for file in [self.program_file, *self.companions]:
            shutil.copy2(file, self.app)
        if self.with_inf:
            shutil.copy2(self.paths.inf, self.app / "VX-3000.inf")

        self.display = self._start_xvfb()
        env = wine_environment(self.prefix, self.display)
        env.update(WINEDLLOVERRIDES="difxapi,newdev=n", VX_DOUBLE_LOG=windows_path(self.call_log))
        env.update(self.double_env)
        if self.printer is not None:
            env.update(VX_SIM_SCENARIO=self.printer, VX_SIM_LOG=str(self.request_log),
                       VX_SIM_STATE=str(self.printer_state))
        # The UI driver starts the Wine session first: a program that makes
        # its window before the desktop has its display driver ends at once.
        with open(self.dir / "session.out", "wb") as out:
            self.driver = subprocess.Popen([self.paths.wine, str(self.paths.uidriver)], cwd=self.dir, env=env,
                                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=out,
                                           start_new_session=True)
        self.answers = LineReader(self.driver.stdout)
        wait_for(lambda: True if self.ask("ready", timeout=90)["ready"] else None, 60, "the Wine desktop",
                 interval=0.5)
        with open(self.dir / "program.out", "wb") as out:
            self.program = subprocess.Popen([self.paths.wine, self.program_file.name, *self.arguments], cwd=self.app,
                                            env=env,
                                            stdout=out, stderr=subprocess.STDOUT, start_new_session=True)

    def _start_xvfb(self):
        # X servers of other sandboxes may share the abstract socket namespace
        # without sharing /tmp, so a display is free only when neither its
        # lock file nor its abstract socket exists.
        width, height = self.screen
        for number in random.sample(range(100, 1000), 20):
            if display_in_use(number):
                continue
            read_end, write_end = os.pipe()
            self.xvfb = subprocess.Popen(
                ["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                 "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            os.close(write_end)
            try:
                answer = read_display_number(read_end, timeout=15)
            finally:
                os.close(read_end)
            if answer == str(number) and self.xvfb.poll() is None:
                return f":{number}"
            stop_process_group(self.xvfb)
        raise TestFailure("found no free X display for Xvfb")

    def _stop(self):
        if self.driver is not None and self.driver.poll() is None:
            try:
                self.driver.stdin.write(b"quit\n")
                self.driver.stdin.flush()
            except OSError:
                pass
        if self.prefix.exists():
            try:
                subprocess.run([self.paths.wineserver, "-k"], env=wine_environment(self.prefix), timeout=15,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            except subprocess.TimeoutExpired:
                pass
        for process in (self.driver, self.program, self.xvfb):
            stop_process_group(process)

    # --- talking to the UI driver ------------------------------------------
    def ask(self, command, timeout=15):
        self.driver.stdin.write((command + "\n").encode("utf-8"))
        self.driver.stdin.flush()
        answer = json.loads(self.answers.read_line(timeout))
        check(answer.get("ok"), f"UI driver: {command}: {answer.get('error')}")
        return answer

    def top_windows(self):
        return self.ask("top")["windows"]

    def window(self, hwnd):
        answer = self.ask(f"window {hwnd}")
        return answer["window"] if answer["exists"] else None

    def child_list(self, hwnd):
        return self.ask(f"children {hwnd}")["children"]

    def children(self, hwnd):
        """Children by control ID, for windows whose IDs are all different."""
        return {child["id"]: child for child in self.child_list(hwnd)}

    def main_window(self, title_start="Vennholt", timeout=20):
        def find():
            for window in self.top_windows():
                if window["class"] == "#32770" and window["text"].startswith(title_start):
                    return window
            check(self.program.poll() is None, f"the program ended with {self.program.poll()} before its window showed")
            return None
        return wait_for(find, timeout, "the program's window")

    def message_boxes(self, owner):
        boxes = []
        for window in self.top_windows():
            if window["class"] != "#32770" or window["owner"] != owner:
                continue
            children = self.children(window["hwnd"])
            if MESSAGE_BOX_TEXT_ID in children:
                boxes.append({"hwnd": window["hwnd"], "caption": window["text"],
                              "text": children[MESSAGE_BOX_TEXT_ID]["text"], "children": children})
        return boxes

    def owned_dialog(self, owner, caption, timeout=10):
        def find():
            for window in self.top_windows():
                if window["class"] == "#32770" and window["owner"] == owner and window["text"] == caption:
                    return window
            return None
        return wait_for(find, timeout, f"the window {caption!r}")

    def wait_gone(self, hwnd, what, timeout=10):
        wait_for(lambda: True if self.window(hwnd) is None else None, timeout, f"{what} to close")

    def wait_program_end(self, timeout=15, exit_code=0):
        try:
            code = self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"the program still runs {timeout} s after its window should have closed")
        check_equal(code, exit_code, "the program's exit code")

    # --- evidence -------------------------------------------------------
    def screenshot(self, label):
        self.paths.screenshots.mkdir(parents=True, exist_ok=True)
        self.shot_count += 1
        path = self.paths.screenshots / f"{self.name}-{self.shot_count}-{label}.png"
        subprocess.run(["import", "-display", self.display, "-window", "root", str(path)], check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def calls(self):
        if not self.call_log.exists():
            return []
        return self.call_log.read_text(encoding="utf-8").splitlines()

    def printer_log(self):
        if not self.request_log.exists():
            return []
        return self.request_log.read_text(encoding="utf-8").splitlines()

    def requests(self):
        """What the simulated printer received, one line per call."""
        return [line for line in self.printer_log() if not line.startswith("library ")]

    def library_events(self):
        """The simulated library's loads and releases, in order."""
        return [line for line in self.printer_log() if line.startswith("library ")]

    def printer_table(self):
        """The simulated printer's tables in this run's scenario (simprinter_table)."""
        answer = subprocess.run([str(self.paths.simprinter_table), self.printer or "normal"], check=True, timeout=30,
                                stdout=subprocess.PIPE)
        return json.loads(answer.stdout)

    def inf_path(self):
        return windows_path(self.app / "VX-3000.inf")


def read_display_number(fd, timeout):
    """Reads Xvfb's whole answer: it writes the number and the line feed
    separately, and dies if the pipe is closed in between."""
    deadline = time.monotonic() + timeout
    answer = b""
    while not answer.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([fd], [], [], remaining)[0]:
            break
        chunk = os.read(fd, 64)
        if not chunk:
            break
        answer += chunk
    return answer.decode().strip()


def display_in_use(number):
    if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
        return True
    try:
        with open("/proc/net/unix", encoding="utf-8", errors="replace") as sockets:
            return f"@/tmp/.X11-unix/X{number}" in sockets.read()
    except OSError:
        return False


def stop_process_group(process):
    if process is None or process.poll() is not None:
        return
    for sig, grace in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(timeout=grace)
            return
        except subprocess.TimeoutExpired:
            continue


class Screen:
    """The pixels of a screenshot."""

    def __init__(self, png, width, height):
        self.width, self.height = width, height
        self.rgb = subprocess.run(["convert", str(png), "-depth", "8", "rgb:-"], check=True, timeout=30,
                                  stdout=subprocess.PIPE).stdout
        check_equal(len(self.rgb), width * height * 3, "screenshot size in bytes")

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.rgb[offset:offset + 3])

    def pixels(self, left, top, right, bottom):
        return [self.pixel(x, y) for y in range(top, bottom) for x in range(left, right)]




# --- what every program's scenarios use ---------------------------------------

def wait_box(session, owner, seen=(), timeout=20):
    """The one new message box owned by `owner`."""
    boxes = wait_for(lambda: [b for b in session.message_boxes(owner) if b["hwnd"] not in seen] or None, timeout,
                     "a message box")
    check_equal(len(boxes), 1, "message boxes open at once")
    return boxes[0]


def box_captioned(session, caption, seen=(), timeout=20):
    """A message box with this caption, whoever owns it (the main window may still be hidden)."""
    def find():
        for window in session.top_windows():
            if window["class"] == "#32770" and window["text"] == caption and window["hwnd"] not in seen:
                children = session.children(window["hwnd"])
                if MESSAGE_BOX_TEXT_ID in children:
                    return {"hwnd": window["hwnd"], "caption": window["text"], "owner": window["owner"],
                            "text": children[MESSAGE_BOX_TEXT_ID]["text"], "children": children}
        return None
    return wait_for(find, timeout, f"a message box captioned {caption!r}")


def dismiss(session, box, button=IDOK):
    session.ask(f"click {box['hwnd']} {button}")
    session.wait_gone(box["hwnd"], "the message box")


def send_click(session, dialog, control_id):
    """A click on a dialog's button as its parent receives it: WM_COMMAND with BN_CLICKED, sent,
    so that the handler has run when this returns. Unlike BM_CLICK it reaches the dialog also
    while a modal box has disabled the window."""
    button = session.children(dialog)[control_id]["hwnd"]
    session.ask(f"send {dialog} {WM_COMMAND} {BN_CLICKED << 16 | control_id} {button}")


def choose_about_item(session, hwnd):
    """Opens the system menu with the keyboard, as a user does, and chooses its last item."""
    session.ask(f"post {hwnd} {WM_SYSCOMMAND} {SC_KEYMENU} {ord(' ')}")
    menu = wait_for(lambda: next((w for w in session.top_windows() if w["class"] == "#32768"), None), 10,
                    "the system menu")
    session.screenshot("system-menu")
    session.ask(f"key {menu['hwnd']} {VK_UP}")
    session.ask(f"key {menu['hwnd']} {VK_RETURN}")


def about_box_contents(session, about):
    """The about box's texts, buttons and icon controls (its statics share ID -1)."""
    controls = session.child_list(about["hwnd"])
    statics = [c for c in controls if c["class"] == "Static"]
    texts = [c["text"] for c in statics if c["style"] & SS_TYPEMASK != SS_ICON]
    icons = [c for c in statics if c["style"] & SS_TYPEMASK == SS_ICON]
    buttons = [(c["id"], c["text"]) for c in controls if c["class"] == "Button"]
    return texts, buttons, len(icons)


# --- scenarios ----------------------------------------------------------------

SCENARIOS = {}


def scenario(program, name, **options):
    """Registers the decorated function as the scenario PROGRAM.NAME. Options are Session's; a
    `program_key` or `companion_keys` names files of Paths."""
    def register(body):
        full_name = f"{program}.{name}"
        check(full_name not in SCENARIOS, f"scenario {full_name} is registered twice")
        SCENARIOS[full_name] = (options, body)
        return body
    return register


def run_scenario(paths, name):
    check(name in SCENARIOS, f"unknown scenario {name}")
    options, body = dict(SCENARIOS[name][0]), SCENARIOS[name][1]
    if "program_key" in options:
        options["program"] = getattr(paths, options.pop("program_key"))
    if "companion_keys" in options:
        options["companions"] = [getattr(paths, key) for key in options.pop("companion_keys")]
    session = Session(paths, name, **options)
    with session:
        try:
            body(session)
        except TestFailure:
            try:
                print(f"screenshot at failure: {session.screenshot('failure')}")
            except Exception:  # the failure itself matters more
                pass
            raise
    shutil.rmtree(session.prefix, ignore_errors=True)  # 700 MB each; kept only after a failure
    print(f"{name}: passed; screenshots in {paths.screenshots}")


def main(description):
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine")
    parser.add_argument("--wineserver")
    parser.add_argument("--win64-build")
    parser.add_argument("--simprinter-table")
    parser.add_argument("--inf")
    parser.add_argument("--work")
    parser.add_argument("--screenshots")
    parser.add_argument("command", choices=["prepare", "run", "list"])
    parser.add_argument("scenario", nargs="?")
    args = parser.parse_args()
    if args.command == "list":
        print("\n".join(SCENARIOS))
        return 0
    missing = [option for option in ("wine", "wineserver", "win64_build", "simprinter_table", "inf", "work",
                                      "screenshots") if getattr(args, option) is None]
    if missing:
        parser.error("missing " + ", ".join("--" + option.replace("_", "-") for option in missing))
    if args.command == "run" and args.scenario is None:
        parser.error("run needs a scenario; 'list' names them")
    paths = Paths(args)
    try:
        if args.command == "prepare":
            prepare(paths)
        else:
            run_scenario(paths, args.scenario)
    except (TestFailure, subprocess.SubprocessError, OSError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    return 0
