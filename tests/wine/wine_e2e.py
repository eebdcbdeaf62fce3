#!/usr/bin/env python3
"""End-to-end tests of DriverSetup.exe and StatusWatch.exe as real windows under Wine.

  wine_e2e.py [options] prepare          boots the Wine prefix the runs copy
  wine_e2e.py [options] run SCENARIO     runs one scenario

Each run gets its own copy of the prefix, its own Xvfb screen and its own
wineserver, and stops all of them on the way out, also after a failure.
DriverSetup runs with test doubles of difxapi.dll and newdev.dll beside it;
they answer from environment variables and write down every call. The UI
driver (uidriver.exe) runs in the same prefix and reads and clicks the windows.
StatusWatch runs beside the simulated printer (PrnUsbLink.dll), which writes
down every request it receives and keeps its settings in a state file.
Screenshots go to the screenshots folder, named after the scenario.
"""
import argparse
import json
import os
import pathlib
import random
import select
import shutil
import signal
import subprocess
import sys
import time
from xml.etree import ElementTree

# Windows constants the checks use.
WM_CLOSE = 0x0010
WM_SYSCOMMAND = 0x0112
SC_CLOSE = 0xF060
SC_KEYMENU = 0xF100
VK_RETURN = 0x0D
VK_ESCAPE = 0x1B
VK_UP = 0x26
WS_CAPTION = 0x00C00000
WS_SYSMENU = 0x00080000
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000
WS_EX_APPWINDOW = 0x00040000
SS_TYPEMASK = 0x1F
SS_ICON = 0x03
IDOK = 1
MESSAGE_BOX_TEXT_ID = 0xFFFF

TITLE = "Vennholt 激光打印机驱动安装向导 V1.0.3\n"
CAPTION = "DriverSetup"
HARDWARE_ID = "USBPRINT\\BrackwellVX-300032B0"

# The background picture's field and the logo's blue (tools/artwork/make_artwork.py).
BACKGROUND_GREY = (0xE9, 0xEB, 0xEF)
LOGO_BLUE = (0x1F, 0x4E, 0xA8)
WHITE = (0xFF, 0xFF, 0xFF)

M1 = "OrlanVX-3000激光打印机驱动安装成功！\n"
M2 = "error.打印机驱动文件文件找不到！"
M5 = "请检查打印机USB连线是否连接!"
M6 = "setupinf 失败!"
M7 = "OrlanVX-3000打印机驱动已经安装成功！\n"
M8 = "INFO: the driver package VX-3000.inf was successfully staged on the machine.\n"
M9 = "INFO: There aren't any live devnodes with the device ID contained in the INF.\n"
M10 = "INFO: No device IDs found in INF 'VX-3000.inf' for current platform.\n"


def m11(code_hex):
    return f"ERROR: An error occurred while installing driver package VX-3000.inf. Error code - 0x{code_hex}.\n"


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
                 program=None, companions=None, printer=None):
        self.paths, self.name, self.screen = paths, name, screen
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
            self.program = subprocess.Popen([self.paths.wine, self.program_file.name], cwd=self.app, env=env,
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

    def wait_program_end(self, timeout=15):
        try:
            code = self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"the program still runs {timeout} s after its window should have closed")
        check_equal(code, 0, "the program's exit code")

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

    def requests(self):
        """What the simulated printer received, one line per call."""
        if not self.request_log.exists():
            return []
        return self.request_log.read_text(encoding="utf-8").splitlines()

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


# --- the checks -------------------------------------------------------------

def check_window_frame(window, position):
    x, y = position
    check_equal(window["rect"], [x, y, x + 598, y + 420], "window rectangle")
    check_equal(window["text"], TITLE, "window title (it ends with a line feed)")
    style, exstyle = window["style"], window["exstyle"]
    check(style & WS_CAPTION and style & WS_SYSMENU, "the window has a caption and a system menu")
    check(not style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), "the window has no minimize or maximize box")
    check(not style & WS_THICKFRAME, "the window has a fixed frame")
    check(exstyle & WS_EX_APPWINDOW, "the window has a taskbar button")


def check_controls(controls):
    check_equal(sorted(controls), [1000, 1001, 1002, 1003], "control IDs")
    button, name, background, logo = controls[1000], controls[1001], controls[1002], controls[1003]
    check_equal(button["text"], "安装", "install button text")
    check_equal(button["rect"][:2], [450, 280], "install button position in client pixels")
    check(button["enabled"], "the install button is enabled before the click")
    check_equal(name["text"], "VX-3000", "model name")
    check_equal(background["rect"], [0, 0, 598, 398], "background picture rectangle (the picture's size)")
    left, top, right, bottom = logo["rect"]
    check_equal((right - left, bottom - top), (150, 45), "logo size")


def check_pictures_and_model_name(screen, window, controls):
    ox, oy = window["clientX"], window["clientY"]
    check_equal(screen.pixel(ox + 300, oy + 200), BACKGROUND_GREY, "background picture in the middle of the window")
    left, top, _, _ = controls[1003]["rect"]
    check_equal(screen.pixel(ox + left + 2, oy + top + 2), WHITE, "logo's white ground")
    check_equal(screen.pixel(ox + left + 50, oy + top + 34), LOGO_BLUE, "logo's blue bar")

    left, top, right, bottom = controls[1001]["rect"]
    area = screen.pixels(ox + left, oy + top, ox + right, oy + bottom)
    dark = sum(1 for p in area if max(p) < 80)
    grey = sum(1 for p in area if p == BACKGROUND_GREY)
    others = len(area) - grey - sum(1 for p in area if max(p) < 200)
    check(dark >= 30, f"the model name is drawn in black ({dark} dark pixels)")
    check(grey * 2 > len(area), f"the background picture shows around the letters ({grey} of {len(area)} pixels)")
    check(others * 20 < len(area), f"no painted box behind the model name ({others} light pixels not of the picture)")


def scenario_window(position):
    def run(session):
        main = session.main_window()
        check_window_frame(main, position)
        controls = session.children(main["hwnd"])
        check_controls(controls)
        width, height = session.screen
        shot = session.screenshot("window")
        check_pictures_and_model_name(Screen(shot, width, height), main, controls)
        session.ask(f"post {main['hwnd']} {WM_SYSCOMMAND} {SC_CLOSE} 0")
        session.wait_program_end()
        check_equal(session.calls(), [], "setup calls")
    return run


def check_about_box(session, about):
    controls = session.child_list(about["hwnd"])  # its statics share ID -1
    texts = [c["text"] for c in controls if c["class"] == "Static" and c["style"] & SS_TYPEMASK != SS_ICON]
    icons = [c for c in controls if c["class"] == "Static" and c["style"] & SS_TYPEMASK == SS_ICON]
    buttons = [(c["id"], c["text"]) for c in controls if c["class"] == "Button"]
    check_equal(texts, ["DriverSetup，1.0 版"], "about box texts")
    check_equal(buttons, [(IDOK, "确定")], "about box buttons")
    check_equal(len(icons), 1, "about box icon controls")


def scenario_about_box(session):
    main = session.main_window()
    hwnd = main["hwnd"]
    # Choose the system menu's last item with the keyboard, as a user does.
    session.ask(f"post {hwnd} {WM_SYSCOMMAND} {SC_KEYMENU} {ord(' ')}")
    menu = wait_for(lambda: next((w for w in session.top_windows() if w["class"] == "#32768"), None), 10,
                    "the system menu")
    session.screenshot("system-menu")
    session.ask(f"key {menu['hwnd']} {VK_UP}")
    session.ask(f"key {menu['hwnd']} {VK_RETURN}")
    about = session.owned_dialog(hwnd, "关于 DriverSetup")
    check_about_box(session, about)
    session.screenshot("about-box")
    session.ask(f"click {about['hwnd']} {IDOK}")
    session.wait_gone(about["hwnd"], "the about box")

    # Any number of times before the install; its close box ends it too.
    session.ask(f"post {hwnd} {WM_SYSCOMMAND} 16 0")
    about = session.owned_dialog(hwnd, "关于 DriverSetup")
    check_about_box(session, about)
    session.ask(f"post {about['hwnd']} {WM_CLOSE} 0 0")
    session.wait_gone(about["hwnd"], "the about box")

    check(session.children(hwnd)[1000]["enabled"], "the install button is still enabled")
    check(session.window(hwnd) is not None, "the installer window is still open")
    check_equal(session.calls(), [], "setup calls")
    session.ask(f"post {hwnd} {WM_SYSCOMMAND} {SC_CLOSE} 0")
    session.wait_program_end()


def scenario_close(how):
    def run(session):
        main = session.main_window()
        if how == "escape":
            session.ask(f"key {main['hwnd']} {VK_ESCAPE}")
        else:
            session.ask(f"post {main['hwnd']} {WM_SYSCOMMAND} {SC_CLOSE} 0")
        session.wait_program_end()
        check_equal(session.calls(), [], "setup calls (nothing is installed)")
    return run


def modern_calls(session):
    return ["DIFXAPISetLogCallbackW callback=set context=null",
            f"DriverPackageInstallW path={session.inf_path()} exists=yes flags=0 info=null reboot=set rebootBefore=0"]


def legacy_calls(session, exists="yes"):
    return [f"UpdateDriverForPlugAndPlayDevicesW parent=null id={HARDWARE_ID} inf={session.inf_path()} "
            f"exists={exists} flags=1 reboot=null"]


def scenario_install(boxes, expected_calls, after=None):
    """Clicks install, reads and dismisses each box in turn, then sees the program end."""
    def run(session):
        main = session.main_window()
        hwnd = main["hwnd"]
        session.ask(f"click {hwnd} 1000")
        seen = set()
        for index, expected in enumerate(boxes, 1):
            shown = wait_for(lambda: [b for b in session.message_boxes(hwnd) if b["hwnd"] not in seen] or None,
                             20, f"message box {index}")
            check_equal(len(session.message_boxes(hwnd)), 1, f"boxes open at once (box {index})")
            box = shown[0]
            check_equal(box["text"], expected, f"text of box {index}")
            check_equal(box["caption"], CAPTION, f"caption of box {index}")
            check(not session.children(hwnd)[1000]["enabled"], "the install button is disabled")
            check_equal(session.children(hwnd)[1001]["text"], "VX-3000", "model name during the install")
            session.screenshot(f"box{index}")
            seen.add(box["hwnd"])
            session.ask(f"click {box['hwnd']} {IDOK}")
            session.wait_gone(box["hwnd"], f"message box {index}")
        session.wait_program_end()
        check(session.window(hwnd) is None, "the installer window is gone after the last box")
        check_equal(session.calls(), expected_calls(session), "setup calls")
        if after is not None:
            after(session)
    return run


def inf_in_system_store(session):
    check((session.prefix / "drive_c/windows/inf/VX-3000.inf").exists(),
          "SetupAPI copied the INF into the system's INF store")


# Windows messages the framework check sends.
WM_DEVICECHANGE = 0x0219
DBT_DEVICEARRIVAL = 0x8000
VK_LEFT = 0x25
VK_RIGHT = 0x27
PBM_GETRANGE = 0x0407
PBM_GETPOS = 0x0408
TCM_GETITEMCOUNT = 0x1304
TCM_GETCURSEL = 0x130B


def scenario_framework(session):
    """The dialog framework's controls, notifications and message results in a real dialog."""
    main = session.main_window(title_start="框架探针")
    hwnd = main["hwnd"]
    controls = session.children(hwnd)
    tab, progress, combo = controls[1000]["hwnd"], controls[1001]["hwnd"], controls[1002]["hwnd"]
    send = lambda target, message, wparam=0, lparam=0: session.ask(f"send {target} {message} {wparam} {lparam}")["result"]

    check_equal(controls[1005]["text"], "ready", "state after OnInitDialog")
    check_equal(controls[1003]["text"], "你好", "edit text")
    check_equal((send(progress, PBM_GETRANGE, 0), send(progress, PBM_GETPOS)), (40, 25), "progress range top and position")
    check_equal((send(tab, TCM_GETITEMCOUNT), send(tab, TCM_GETCURSEL)), (2, 0), "tab items and selection")
    items = session.ask(f"combo {combo}")
    check_equal((items["items"], items["selection"]), (["甲", "乙", "丙"], 1), "combo box items and selection")
    session.screenshot("probe")

    # A message with its result in DWLP_MSGRESULT: the sender must get TRUE back.
    check_equal(send(hwnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL), 1, "WM_DEVICECHANGE result")
    check_equal(session.children(hwnd)[1005]["text"], f"device {DBT_DEVICEARRIVAL}", "device change seen")

    # A tab switch reaches the dialog as TCN_SELCHANGE.
    session.ask(f"key {tab} {VK_RIGHT}")
    wait_for(lambda: True if session.children(hwnd)[1005]["text"] == "tab 1" else None, 10, "the tab change")

    session.ask(f"click {hwnd} 1004")
    wait_for(lambda: True if session.children(hwnd)[1003]["text"] == "你好\r\nclicked" else None, 10,
             "the button's command")
    check(session.children(hwnd)[1004]["enabled"], "the button is enabled again")

    session.ask(f"key {hwnd} {VK_ESCAPE}")
    session.wait_program_end()


def scenario_resources(session):
    """What Windows reads from the executable: version, manifest, pictures and icon."""
    session.main_window()
    found = session.ask(f"resources {windows_path(session.app / 'DriverSetup.exe')}")
    version = found["version"]
    check(version is not None, "the program has a version resource")
    check_equal((version["fileVersionMS"], version["fileVersionLS"]), (0x00010000, 0x00000001), "file version 1.0.0.1")
    check_equal((version["productVersionMS"], version["productVersionLS"]), (0x00010000, 0x00000001),
                "product version 1.0.0.1")
    check_equal((version["language"], version["codePage"]), (0x0804, 1200), "version language and code page")
    check_equal({k: version[k] for k in ("FileVersion", "ProductVersion", "InternalName", "OriginalFilename")},
                {"FileVersion": "1.0.0.1", "ProductVersion": "1.0.0.1", "InternalName": "DriverSetup.exe",
                 "OriginalFilename": "DriverSetup.exe"}, "version strings")
    check_equal((version["ProductName"], version["FileDescription"]), ("DriverSetup", "DriverSetup"), "program name")

    manifest = ElementTree.fromstring(found["manifest"])
    asm_v3 = "{urn:schemas-microsoft-com:asm.v3}"
    level = manifest.find(f".//{asm_v3}requestedExecutionLevel")
    check(level is not None, "the manifest asks for an execution level")
    check_equal((level.get("level"), level.get("uiAccess")), ("requireAdministrator", "false"), "execution level")
    controls = [a for a in manifest.iter("{urn:schemas-microsoft-com:asm.v1}assemblyIdentity")
                if a.get("name") == "Microsoft.Windows.Common-Controls"]
    check_equal([c.get("version") for c in controls], ["6.0.0.0"], "common controls version")
    dpi = manifest.find(".//{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")
    check(dpi is not None and dpi.text.strip() == "true", "the program declares itself DPI-aware")

    check_equal(found["bitmap128"], {"width": 598, "height": 398, "bits": 32}, "background picture")
    check_equal(found["bitmap130"], {"width": 150, "height": 45, "bits": 24}, "logo")
    check_equal(found["icon132"], [{"width": 48, "height": 48, "bits": 32}], "program icon")
    session.ask(f"key {session.main_window()['hwnd']} {VK_ESCAPE}")
    session.wait_program_end()


# --- StatusWatch ------------------------------------------------------------

SW_TITLE = "Vennholt 激光打印机状态监视器V1.0.6"
SW_CAPTION = "StatusWatch"
LIBRARY_MISSING = "找不到PrnUsbLink.dll文件!"
SETTINGS_SAVED = "成功修改打印机设置,程序自动关闭!"
CONFIRM_DEFAULTS = "请确认是否恢复出厂默认值!"
CONFIRM_DEFAULTS_CAPTION = "恢复出厂默认值提示!"
REPLACE_DRUM = "请更换Vennholt硒鼓!"
IDYES, IDNO = 6, 7
DBT_DEVICEREMOVECOMPLETE = 0x8004
CB_SETCURSEL = 0x014E
WM_COMMAND = 0x0111
FIRST_LIST_ID = 0x1101

# The simulated printer's parameters (simprinter/printer_model.cpp): limits (max, min, default) by
# parameter number, its factory values, and the page it describes: label, parameter, item texts.
SIM_LIMITS = [(5, 1, 3), (1, 0, 1), (60, 1, 5), (3, 0, 0), (4, 0, 0), (1, 0, 0), (2, -2, 0), (3, -3, 0),
              (5, -5, 0), (5, -5, 0), (2, 0, 1), (1, 0, 0), (1, 0, 0), (1000, 0, 0)]
SIM_VALUES = [-1, 1, 15, -1, 0, -1, 0, 1, -1, -1, 1, 0, -1, 0]


def numbers(low, high):
    return [str(v) for v in range(low, high + 1)]


SIM_PAGE = [
    ("打印浓度", 0, numbers(1, 5)),
    ("节能模式", 1, ["关闭", "开启"]),
    ("休眠时间(分钟)", 2, numbers(1, 60)),
    ("纸张类型", 3, ["普通纸", "厚纸", "薄纸", "标签纸"]),
    ("纸张尺寸", 4, ["A4", "A5", "B5", "Letter", "Legal"]),
    ("硒鼓计数模式", 5, ["按A4计数", "A4/A5分别计数"]),
    ("定影温度补偿", 6, numbers(-2, 2)),
    ("转印电压补偿", 7, numbers(-3, 3)),
    ("上边距调整", 8, numbers(-5, 5)),
    ("左边距调整", 9, numbers(-5, 5)),
    ("自动清洁", 10, ["关闭", "每天", "每周"]),
    ("面板语言", 12, ["中文", "English"]),
]
# Text base of each page entry (FF: numbers), for the requests the page makes.
SIM_TEXT_BASES = [0xFF, 0, 0xFF, 2, 6, 11, 0xFF, 0xFF, 0xFF, 0xFF, 13, 16]


def expected_selection(parameter, values=SIM_VALUES, limits=SIM_LIMITS):
    high, low, default = limits[parameter]
    value = values[parameter]
    current = default if value == -1 else value
    return current - low if low <= current <= high else -1


def get(group, index, capacity):
    return f"UsbPrinterGetCmd 17 {group:02X} {index:02X} capacity {capacity}"


def startup_requests():
    """The start-up reads, request by request, each after its own OpenUSBPort."""
    reads = [get(0, 3, 512), get(0, 1, 1536), get(0, 2, 512), get(0, 4, 76), get(0, 6, 4096), get(0, 0, 512),
             "UsbPrinterSetCmd 18 00 03 03 04 05 06 07", get(2, 0, 1960), get(2, 1, 1960)]
    reads += [get(3, j, 1960) for j in range(len(SIM_PAGE))]
    for (_, parameter, _), base in zip(SIM_PAGE, SIM_TEXT_BASES):
        if base != 0xFF:
            high, low, _ = SIM_LIMITS[parameter]
            reads += [get(1, (base + v) % 256, 512) for v in range(high, low - 1, -1)]
    requests = ["OpenUSBPort"]  # the probe
    for read in reads:
        requests += ["OpenUSBPort", read]
    return requests


def request_part(line):
    """A log line without its answer: what the program sent."""
    return line.split(" -> ")[0]


def sent(session):
    return [request_part(line) for line in session.requests()]


def sim_report(status_lines):
    return (status_lines + "\r\n总打印页数: 5231\r\n原厂硒鼓总打印页数: 4870\r\n"
            "\r\nNETID: VX3000-办公室\r\nVersion: V1.0.6\r\nWlan IP: 192.168.1.57\r\nWlan Mac: A4:5E:60:12:34:56\r\n"
            "Lan IP: 192.168.1.58\r\nLan Mac: A4:5E:60:12:34:57\r\nUD: UD-0001\r\nBT Mac: A4:5E:60:12:34:58\r\n"
            "SN ID: VX3K-2024-000187\r\n")


PAPER_JAM_LINES = ("status:0x8002\r\n打印机内部卡纸，或者纸张大小与打印机驱动设置不一致.\r\n210,297,1,3\r\n"
                   "纸张大小与打印机驱动设置不一致，或者打印机内部卡纸.\r\n210,297,1,3\r\n")


def crc16_modbus(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


class StatusWatchWindow:
    """The main window with its pages, as the UI driver finds them."""

    def __init__(self, session, main):
        self.session, self.main, self.hwnd = session, main, main["hwnd"]
        self.tab = session.children(self.hwnd)[1000]["hwnd"]
        pages = session.child_list(self.tab)
        self.status_page = self.lpset_page = None
        for page in pages:
            if page["class"] != "#32770":
                continue
            if 1015 in session.children(page["hwnd"]):
                self.status_page = page["hwnd"]
            else:
                self.lpset_page = page["hwnd"]
        check(self.status_page and self.lpset_page, f"both pages are children of the tab control: {pages}")

    def controls(self):
        return self.session.children(self.hwnd)

    def status(self):
        return self.session.children(self.status_page)

    def pages_visible(self):
        return (self.session.window(self.status_page)["visible"], self.session.window(self.lpset_page)["visible"])

    def gauge(self):
        progress = self.status()[1040]["hwnd"]
        send = lambda message, wparam: self.session.ask(f"send {progress} {message} {wparam} 0")["result"]
        return send(PBM_GETRANGE, 1), send(PBM_GETRANGE, 0), send(PBM_GETPOS, 0)

    def rows(self):
        """The parameter page: (label, list id, items, selection) per row, in page order."""
        children = self.session.child_list(self.lpset_page)
        labels = [c["text"] for c in children if c["class"] == "Static" and c["id"] == 0xFFFF]
        lists = [c for c in children if c["class"] == "ComboBox"]
        rows = []
        for label, box in zip(labels, lists):
            items = self.session.ask(f"combo {box['hwnd']}")
            rows.append((label, box["id"], items["items"], items["selection"]))
        check_equal(len(labels), len(lists), "labels and lists on the parameter page")
        return rows, labels, lists

    def select_tab(self, index):
        key = VK_RIGHT if index == 1 else VK_LEFT
        self.session.ask(f"key {self.tab} {key}")
        expected = (index == 0, index == 1)
        wait_for(lambda: True if self.pages_visible() == expected else None, 10, f"tab {index} to show")


def sw_session(session):
    return StatusWatchWindow(session, session.main_window(title_start=SW_TITLE))


def wait_box(session, owner, seen=(), timeout=20):
    boxes = wait_for(lambda: [b for b in session.message_boxes(owner) if b["hwnd"] not in seen] or None, timeout,
                     "a message box")
    check_equal(len(boxes), 1, "message boxes open at once")
    return boxes[0]


def startup_box(session, seen=(), timeout=20):
    """A message box shown while the main window is still hidden (during its start-up)."""
    def find():
        for window in session.top_windows():
            if window["class"] == "#32770" and window["text"] == SW_CAPTION and window["hwnd"] not in seen:
                children = session.children(window["hwnd"])
                if MESSAGE_BOX_TEXT_ID in children:
                    return {"hwnd": window["hwnd"], "caption": window["text"], "owner": window["owner"],
                            "text": children[MESSAGE_BOX_TEXT_ID]["text"]}
        return None
    return wait_for(find, timeout, "a message box during start-up")


def dismiss(session, box, button=IDOK):
    session.ask(f"click {box['hwnd']} {button}")
    session.wait_gone(box["hwnd"], "the message box")


def close_window(session, window):
    session.ask(f"post {window.hwnd} {WM_SYSCOMMAND} {SC_CLOSE} 0")
    session.wait_program_end()


def scenario_sw_no_library(session):
    box = startup_box(session)
    check_equal((box["text"], box["caption"]), (LIBRARY_MISSING, SW_CAPTION), "the library message")
    session.screenshot("library-missing")
    dismiss(session, box)
    session.wait_program_end()
    check(not any(w["text"].startswith("Vennholt") for w in session.top_windows()), "no window is left")


def scenario_sw_not_answering(session):
    session.wait_program_end()
    session.screenshot("closed")
    check_equal(session.requests(), ["OpenUSBPort -> 0"], "the probe, and nothing after it")


def check_normal_status(window):
    status = window.status()
    check_equal(status[1015]["text"], "打印机固件版本:V2.1.3 b7", "firmware caption")
    check_equal(status[1004]["text"], sim_report(""), "status report of a printer without errors")
    check_equal(window.gauge(), (0, 1500, 854), "drum gauge range and position")
    check_equal(status[1041]["text"], "已打印:640页\r\n其它已打印:12页", "drum counter text")
    check_equal(status[1050]["text"], "硒鼓可打印A4:1500页", "drum capacity text")
    check_equal([status[i]["text"] for i in (1032, 1031, 1033, 1034)], ["有硒鼓,无纸", "有纸", "无纸", "无纸"],
                "sensor texts")
    check(status[1002]["enabled"], "the refresh button is enabled")


def scenario_sw_startup(session):
    window = sw_session(session)
    main = session.window(window.hwnd)
    check_equal(main["text"], SW_TITLE, "window title")
    check(main["style"] & WS_CAPTION and main["style"] & WS_SYSMENU, "caption and system menu")
    check(not main["style"] & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), "no minimise or maximise box")
    controls = window.controls()
    check_equal((controls[1011]["text"], controls[1012]["text"]), ("保存", "恢复默认值"), "button texts")
    check(controls[1011]["enabled"] and controls[1012]["enabled"], "Save and Restore defaults are enabled")
    check_equal(window.session.ask(f"send {window.tab} {TCM_GETITEMCOUNT} 0 0")["result"], 2, "tab items")
    check_equal(window.pages_visible(), (True, False), "the status page shows first")
    check_equal(sent(session), startup_requests(), "requests of the start-up, in order")
    check_normal_status(window)
    dat = (session.app / "dat.bin").read_bytes()
    check_equal(len(dat), 64, "dat.bin holds the whole data block")
    check_equal(int.from_bytes(dat[-4:], "little"), crc16_modbus(dat[:-4]), "dat.bin's check word")
    session.screenshot("status-tab")

    # The refresh button reads the status and the identity again.
    before = len(session.requests())
    session.ask(f"click {window.status_page} 1002")
    wait_for(lambda: True if len(session.requests()) >= before + 4 else None, 10, "the refresh's requests")
    check_equal(sent(session)[before:], ["OpenUSBPort", get(0, 4, 76), "OpenUSBPort", get(0, 6, 4096)],
                "requests of a refresh")
    check_normal_status(window)
    close_window(session, window)


def scenario_sw_paper_jam(session):
    window = sw_session(session)
    status = window.status()
    check_equal(status[1004]["text"], sim_report(PAPER_JAM_LINES), "status report of a paper jam")
    check_equal([status[i]["text"] for i in (1032, 1031, 1033, 1034)], ["有硒鼓,无纸", "有纸", "有纸", "无纸"],
                "sensor texts")
    session.screenshot("status-tab")
    close_window(session, window)


def scenario_sw_drum_worn_out(session):
    box = startup_box(session)
    check_equal((box["text"], box["caption"]), (REPLACE_DRUM, SW_CAPTION), "the replace-drum message")
    # The report is in place while the box is open; the drum and sensor texts wait for it.
    owner = box["owner"]
    status_page = next(p["hwnd"] for p in session.child_list(session.children(owner)[1000]["hwnd"])
                       if 1015 in session.children(p["hwnd"]))
    during = session.children(status_page)
    check_equal(during[1004]["text"], sim_report(""), "the report before the box")
    check(not during[1002]["enabled"], "the refresh button is disabled while the box is open")
    check_equal((during[1041]["text"], during[1032]["text"]), ("", ""), "drum and sensor texts wait for the box")
    session.screenshot("replace-drum")
    dismiss(session, box)

    window = sw_session(session)
    check_equal(window.hwnd, owner, "the box's owner is the main window")
    status = window.status()
    check_equal(window.gauge(), (0, 1500, 1500), "a worn drum's gauge stands at its capacity")
    check_equal(status[1041]["text"], "Status:0x1\r\nA4已打印:1480页\r\nA5已打印:60页", "counter text, counting mode 1")
    check_equal(status[1050]["text"], "硒鼓可打印A4:1500页", "capacity text")
    check(status[1002]["enabled"], "the refresh button is enabled after the box")
    session.screenshot("status-tab")

    # Every refresh while the drum is worn shows the message again.
    session.ask(f"click {window.status_page} 1002")
    box = wait_box(session, window.hwnd)
    check_equal((box["text"], box["caption"]), (REPLACE_DRUM, SW_CAPTION), "the message on a refresh")
    dismiss(session, box)
    close_window(session, window)


def scenario_sw_bad_check(session):
    first = startup_box(session)
    check_equal(first["text"], "eds data bad!", "first message of a bad check word")
    dismiss(session, first)
    second = startup_box(session, seen={first["hwnd"]})
    dismiss(session, second)
    # dat.bin is written after the messages, check word and all.
    dat = (session.app / "dat.bin").read_bytes()
    expected = f"cr:0x{crc16_modbus(dat[:-4]):x} 0x{int.from_bytes(dat[-4:], 'little'):x}"
    check_equal((second["text"], second["caption"]), (expected, SW_CAPTION), "the computed and the stored check")
    check(crc16_modbus(dat[:-4]) != int.from_bytes(dat[-4:], "little"), "the check word is wrong indeed")
    # Start-up goes on: every table is read and the pages are filled.
    window = sw_session(session)
    check_equal(sent(session), startup_requests(), "requests of the start-up, in order")
    rows, _, _ = window.rows()
    check_equal(len(rows), len(SIM_PAGE), "parameter rows")
    close_window(session, window)


def check_sim_page(window):
    rows, labels, lists = window.rows()
    expected = [(label + ":", FIRST_LIST_ID + j, items, expected_selection(parameter))
                for j, (label, parameter, items) in enumerate(SIM_PAGE)]
    check_equal(rows, expected, "parameter page rows")
    for j, box in enumerate(lists):
        left, top, right, _ = box["rect"]
        check_equal((left, top, right), (160, 10 + 25 * j, 260), f"list {j}'s place")
        check(box["style"] & 0x3 == 0x3, f"list {j} is a drop-down list")


def scenario_sw_parameter_page(session):
    window = sw_session(session)
    window.select_tab(1)
    check_sim_page(window)
    label_rects = [c["rect"] for c in session.child_list(window.lpset_page) if c["class"] == "Static"]
    check_equal(label_rects[:2], [[0, 10, 150, 100], [0, 35, 150, 125]], "the first labels' rectangles")
    session.screenshot("parameter-tab")
    window.select_tab(0)
    session.screenshot("status-tab")
    close_window(session, window)


def scenario_sw_bad_tables(session):
    window = sw_session(session)
    window.select_tab(1)
    rows, _, _ = window.rows()
    # 13 entries arrive although the count says 20: rows for what arrived only.
    check_equal(len(rows), 13, "rows made for the entries that arrived")
    check_equal(rows[3], ("纸张类型:", FIRST_LIST_ID + 3, ["普通纸", "厚纸", "薄纸", "标签纸"], -1),
                "a value outside its limits selects nothing")
    check_equal(rows[9], ("左边距调整:", FIRST_LIST_ID + 9, [], -1), "limits upside down give an empty list")
    # Bytes the code page has no character for show as its replacement characters; the item keeps
    # its place, so positions still stand for values.
    label, list_id, items, selection = rows[10]
    check_equal((label, list_id, items[1:], selection), ("自动清洁:", FIRST_LIST_ID + 10, ["每天", "每周"], 1),
                "the list with a text that is not GBK")
    check(len(items) == 3 and items[0] not in ("关闭", "每天"), f"the text that is not GBK holds its place: {items}")
    check_equal(rows[11], ("面板语言:", FIRST_LIST_ID + 11, ["中文", "English"], -1),
                "a parameter without a value selects nothing")
    label, list_id, items, selection = rows[12]
    check_equal((label[-1:], list_id, items, selection), (":", FIRST_LIST_ID + 12, [], -1),
                "a parameter without limits or value")
    session.screenshot("parameter-tab")

    # Save keeps every entry it cannot take a value from, and sends nothing when nothing changed.
    before = len(session.requests())
    session.ask(f"click {window.hwnd} 1011")
    wait_for(lambda: True if window.status()[1004]["text"].startswith("col i:0") else None, 10, "the Save log")
    log = window.status()[1004]["text"].split("\r\n")
    check_equal(log[3], "col i:3 j:3 ipos:9 pnt_params:9", "an entry without selection keeps its value")
    check_equal(log[9], "col i:9 j:9 ipos:-1 pnt_params:-1", "an empty list keeps its value")
    check_equal(log[12], "col i:12 j:40 ipos:-1 pnt_params:-1", "an entry without a record")
    check(not any(line.startswith("@@") for line in log), "no entry changed")
    check_equal(session.requests()[before:], [], "nothing sent")
    close_window(session, window)


def save_log(changed):
    """Save's log for the simulated printer, with some entries changed: {entry: new position}."""
    lines = []
    for i, (_, parameter, _) in enumerate(SIM_PAGE):
        position = changed.get(i, expected_selection(parameter))
        new = position + SIM_LIMITS[parameter][1]
        mark = "@@" if i in changed else ""
        lines.append(f"{mark}col i:{i} j:{parameter} ipos:{new} pnt_params:{SIM_VALUES[parameter]}\r\n")
    return "".join(lines)


def pick(session, window, entry, position):
    """Picks a list position as the user would, telling the page as the list does."""
    box = session.children(window.lpset_page)[FIRST_LIST_ID + entry]["hwnd"]
    session.ask(f"send {box} {CB_SETCURSEL} {position} 0")


def scenario_sw_save(session):
    window = sw_session(session)
    window.select_tab(1)
    pick(session, window, 0, 3)   # print density 4 instead of the default 3
    pick(session, window, 9, 7)   # left margin 2 instead of the default 0
    session.screenshot("parameter-tab-edited")
    before = len(session.requests())
    session.ask(f"click {window.hwnd} 1011")
    box = wait_box(session, window.hwnd)
    check_equal((box["text"], box["caption"]), (SETTINGS_SAVED, SW_CAPTION), "the success message")
    check(window.controls()[1011]["enabled"], "Save is enabled again before the message")
    check_equal(window.status()[1004]["text"], save_log({0: 3, 9: 7}), "Save's log in the status report box")
    values = list(SIM_VALUES)
    values[0], values[9] = 4, 2
    table = " ".join(f"{v & 0xFF:02X} {(v >> 8) & 0xFF:02X} {(v >> 16) & 0xFF:02X} {(v >> 24) & 0xFF:02X}"
                     for v in values)
    check_equal(session.requests()[before:],
                ["OpenUSBPort -> 1", "UsbPrinterSetCmd 18 01 00 08 09 0A 0B 0C -> 1",
                 f"PrinterWriteUsb {4 * len(values)} bytes: {table} -> applied"], "what the printer received")
    check(session.printer_state.read_text().startswith("values " + " ".join(map(str, values)) + "\n"),
          "the printer keeps the new values")
    session.screenshot("saved")
    dismiss(session, box)
    session.wait_program_end()


def scenario_sw_save_unchanged(session):
    window = sw_session(session)
    pick(session, window, 0, 2)  # the default again: still unchanged against -1
    before = len(session.requests())
    session.ask(f"click {window.hwnd} 1011")
    wait_for(lambda: True if window.status()[1004]["text"] == save_log({}) else None, 10, "Save's log")
    check_equal(session.requests()[before:], [], "nothing sent")
    check(window.controls()[1011]["enabled"], "Save is enabled again")
    check_equal(session.message_boxes(window.hwnd), [], "no message")
    session.screenshot("unchanged")
    close_window(session, window)


def scenario_sw_restore(answer):
    def run(session):
        window = sw_session(session)
        before = len(session.requests())
        session.ask(f"click {window.hwnd} 1012")
        box = wait_box(session, window.hwnd)
        check_equal((box["text"], box["caption"]), (CONFIRM_DEFAULTS, CONFIRM_DEFAULTS_CAPTION), "the question")
        check(not window.controls()[1012]["enabled"], "Restore defaults is disabled while it asks")
        buttons = sorted(c["id"] for c in box["children"].values() if c["class"] == "Button")
        check_equal(buttons, [IDYES, IDNO], "Yes and No")
        session.screenshot("question")
        dismiss(session, box, answer)
        if answer == IDNO:
            wait_for(lambda: True if window.controls()[1012]["enabled"] else None, 10, "the button back")
            check_equal(session.requests()[before:], [], "nothing sent after No")
            check_equal(session.message_boxes(window.hwnd), [], "no message after No")
            close_window(session, window)
            return
        done = wait_box(session, window.hwnd, seen={box["hwnd"]})
        check_equal((done["text"], done["caption"]), (SETTINGS_SAVED, SW_CAPTION), "the success message")
        check_equal(session.requests()[before:],
                    ["OpenUSBPort -> 1", "UsbPrinterSetCmd 18 01 01 08 09 0A 0B 0C -> 1"], "only the 8-byte request")
        check("factory-resets 1" in session.printer_state.read_text(), "the printer restored its defaults")
        dismiss(session, done)
        session.wait_program_end()
    return run


def send_device_change(session, window, event):
    check_equal(session.ask(f"send {window.hwnd} {WM_DEVICECHANGE} {event} 0")["result"], 1,
                "WM_DEVICECHANGE's result")


def buttons_enabled(window):
    controls = window.controls()
    return controls[1011]["enabled"], controls[1012]["enabled"]


def scenario_sw_device_change(session):
    """After a full start-up: removal and arrival switch the buttons, and no read runs again."""
    window = sw_session(session)
    before = len(session.requests())
    send_device_change(session, window, DBT_DEVICEREMOVECOMPLETE)
    check_equal(buttons_enabled(window), (False, False), "buttons after a removal")
    session.screenshot("removed")
    send_device_change(session, window, DBT_DEVICEARRIVAL)
    check_equal(buttons_enabled(window), (True, True), "buttons after an arrival")
    check_equal(session.requests()[before:], ["OpenUSBPort -> 1"], "an arrival only probes once the tables are read")
    send_device_change(session, window, 0x0007)  # DBT_DEVNODES_CHANGED: nothing
    check_equal(session.requests()[before:], ["OpenUSBPort -> 1"], "other events do nothing")
    close_window(session, window)


def scenario_sw_device_retry(session):
    """A start-up whose data block fails: arrivals retry the reads until a failed probe."""
    window = sw_session(session)
    check_equal(sent(session), ["OpenUSBPort", "OpenUSBPort", get(0, 3, 512)], "start-up stops after the check")
    rows, _, _ = window.rows()
    check_equal(rows, [], "the parameter page stays empty")
    session.screenshot("empty")
    before = len(session.requests())
    send_device_change(session, window, DBT_DEVICEARRIVAL)
    check_equal(sent(session)[before:], ["OpenUSBPort", "OpenUSBPort", get(0, 3, 512)], "an arrival retries")

    # The library goes: the arrival's probe fails and PrinterFlags drops to 0.
    library = session.app / "PrnUsbLink.dll"
    library.rename(session.app / "PrnUsbLink.dll.away")
    send_device_change(session, window, DBT_DEVICEREMOVECOMPLETE)
    check_equal(buttons_enabled(window), (False, False), "buttons after a removal")
    # An arrival carries data, so it can only be sent; the send runs out while the box is open.
    session.driver.stdin.write(f"send {window.hwnd} {WM_DEVICECHANGE} {DBT_DEVICEARRIVAL} 0\n".encode())
    session.driver.stdin.flush()
    session.answers.read_line(15)
    box = wait_box(session, window.hwnd)
    check_equal((box["text"], box["caption"]), (LIBRARY_MISSING, SW_CAPTION), "the library message")
    dismiss(session, box)
    check_equal(buttons_enabled(window), (False, False), "a failed probe leaves the buttons")

    # Back again: the buttons come back, but no read runs any more.
    (session.app / "PrnUsbLink.dll.away").rename(library)
    before = len(session.requests())
    send_device_change(session, window, DBT_DEVICEARRIVAL)
    check_equal(buttons_enabled(window), (True, True), "buttons after the arrival")
    check_equal(session.requests()[before:], ["OpenUSBPort -> 1"], "no reads once PrinterFlags is 0")
    close_window(session, window)


def scenario_sw_no_tables(session):
    """Save and Restore defaults before any table was read send nothing and leave the program open."""
    window = sw_session(session)
    status = window.status()
    check(status[1004]["text"] == "" and status[1015]["text"] == "打印机固件版本", "the pages stay empty")
    session.ask(f"click {window.status_page} 1002")  # a report with some text to be cleared
    wait_for(lambda: True if window.status()[1004]["text"] != "" else None, 10, "the refresh")
    before = len(session.requests())
    session.ask(f"click {window.hwnd} 1011")
    wait_for(lambda: True if window.status()[1004]["text"] == "" else None, 10, "Save to clear the report box")
    session.ask(f"click {window.hwnd} 1012")
    box = wait_box(session, window.hwnd)
    check_equal(box["text"], CONFIRM_DEFAULTS, "the question")
    dismiss(session, box, IDYES)
    wait_for(lambda: True if buttons_enabled(window) == (True, True) else None, 10, "both buttons back")
    check_equal(session.message_boxes(window.hwnd), [], "no message")
    check_equal(session.requests()[before:], [], "nothing sent")
    session.screenshot("nothing-read")
    close_window(session, window)


def scenario_sw_misbehaving(session):
    """Replies longer than their buffers: the tables refuse them with their messages."""
    texts = []
    seen = set()
    for _ in range(2):
        box = startup_box(session, seen=seen)
        texts.append(box["text"])
        owner = box["owner"]
        seen.add(box["hwnd"])
        dismiss(session, box)
    check_equal(texts, ["Error too big! EDS_LMT_SIZE:1636", "pnt size:612 too big!"], "the refusals")
    window = sw_session(session)
    check_equal(owner, window.hwnd, "the boxes belong to the main window")
    status = window.status()
    check_equal(status[1015]["text"], "打印机固件版本", "no firmware caption from a refused reply")
    check_equal(window.rows()[0], [], "no rows from a refused page list")
    check_equal(window.gauge()[:2], (0, 0), "no drum from a refused status reply")
    session.screenshot("status-tab")
    close_window(session, window)


def scenario_sw_about_box(session):
    window = sw_session(session)
    # The system menu's last item, chosen with the keyboard as a user does.
    session.ask(f"post {window.hwnd} {WM_SYSCOMMAND} {SC_KEYMENU} {ord(' ')}")
    menu = wait_for(lambda: next((w for w in session.top_windows() if w["class"] == "#32768"), None), 10,
                    "the system menu")
    session.screenshot("system-menu")
    session.ask(f"key {menu['hwnd']} {VK_UP}")
    session.ask(f"key {menu['hwnd']} {VK_RETURN}")
    about = session.owned_dialog(window.hwnd, "关于 StatusWatch")
    controls = session.child_list(about["hwnd"])
    texts = [c["text"] for c in controls if c["class"] == "Static" and c["style"] & SS_TYPEMASK != SS_ICON]
    check_equal(texts, ["StatusWatch，1.0 版"], "about box texts")
    check_equal([(c["id"], c["text"]) for c in controls if c["class"] == "Button"], [(IDOK, "确定")], "about box buttons")
    session.screenshot("about-box")
    session.ask(f"click {about['hwnd']} {IDOK}")
    session.wait_gone(about["hwnd"], "the about box")
    close_window(session, window)


def sw(printer="normal", library=True):
    options = dict(program_key="status_watch", printer=printer,
                   companion_keys=["simulated_printer"] if library else [])
    return options


SW_SCENARIOS = {
    "sw-no-library": (sw(library=False), scenario_sw_no_library),
    "sw-not-answering": (sw("unplugged"), scenario_sw_not_answering),
    "sw-startup": (sw(), scenario_sw_startup),
    "sw-paper-jam": (sw("paper-jam"), scenario_sw_paper_jam),
    "sw-drum-worn-out": (sw("drum-worn-out"), scenario_sw_drum_worn_out),
    "sw-bad-check": (sw("bad-check"), scenario_sw_bad_check),
    "sw-parameter-page": (sw(), scenario_sw_parameter_page),
    "sw-bad-tables": (sw("bad-tables"), scenario_sw_bad_tables),
    "sw-save": (sw(), scenario_sw_save),
    "sw-save-unchanged": (sw(), scenario_sw_save_unchanged),
    "sw-restore-yes": (sw(), scenario_sw_restore(IDYES)),
    "sw-restore-no": (sw(), scenario_sw_restore(IDNO)),
    "sw-device-change": (sw(), scenario_sw_device_change),
    "sw-device-retry": (sw("no-data-block"), scenario_sw_device_retry),
    "sw-no-tables": (sw("no-data-block"), scenario_sw_no_tables),
    "sw-misbehaving": (sw("misbehaving"), scenario_sw_misbehaving),
    "sw-about-box": (sw(), scenario_sw_about_box),
}


def no_devnode(error):
    return {"VX_NEWDEV_RESULT": "0", "VX_NEWDEV_ERROR": error}


SCENARIOS = {
    "framework-controls": (dict(program_key="framework_probe"), scenario_framework),
    "window-1024x768": (dict(screen=(1024, 768)), scenario_window((213, 174))),
    "window-1920x1080": (dict(screen=(1920, 1080)), scenario_window((661, 330))),
    "about-box": (dict(), scenario_about_box),
    "resources": (dict(), scenario_resources),
    "close-with-escape": (dict(), scenario_close("escape")),
    "close-from-system-menu": (dict(), scenario_close("system-menu")),
    "modern-success": (dict(double_env={"VX_DIFX_RESULT": "0"}), scenario_install([M7], modern_calls)),
    "modern-no-more-items-is-success": (dict(double_env={"VX_DIFX_RESULT": "259"}),
                                        scenario_install([M7], modern_calls)),
    "modern-no-devnodes": (dict(double_env={"VX_DIFX_RESULT": "0xE000020B"}),
                           scenario_install([M8, M9], modern_calls)),
    "modern-no-device-ids": (dict(double_env={"VX_DIFX_RESULT": "0xE0000301"}),
                             scenario_install([M8, M10], modern_calls)),
    "modern-error-code": (dict(double_env={"VX_DIFX_RESULT": "1004"}), scenario_install([m11("3EC")], modern_calls)),
    "modern-on-windows-2000": (dict(version="win2k", double_env={"VX_DIFX_RESULT": "0"}),
                               scenario_install([M7], modern_calls)),
    "legacy-xp-success": (dict(version="winxp", double_env={"VX_NEWDEV_RESULT": "1"}),
                          scenario_install([M1], legacy_calls)),
    "legacy-xp64-no-device-copies-inf": (dict(version="winxp64", double_env=no_devnode("0xE000020B")),
                                         scenario_install([M5], legacy_calls, after=inf_in_system_store)),
    "legacy-no-device-copy-fails": (dict(version="winxp", with_inf=False, double_env=no_devnode("0xE000020B")),
                                    scenario_install([M6], lambda s: legacy_calls(s, exists="no"))),
    "legacy-file-not-found": (dict(version="winxp64", double_env=no_devnode("2")), scenario_install([M2], legacy_calls)),
    "legacy-unknown-error-reported": (dict(version="winxp", double_env=no_devnode("5")),
                                      scenario_install([m11("5")], legacy_calls)),
}


SCENARIOS.update(SW_SCENARIOS)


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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--wineserver", required=True)
    parser.add_argument("--win64-build", required=True)
    parser.add_argument("--inf", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("command", choices=["prepare", "run", "list"])
    parser.add_argument("scenario", nargs="?")
    args = parser.parse_args()
    paths = Paths(args)
    try:
        if args.command == "prepare":
            prepare(paths)
        elif args.command == "list":
            print("\n".join(SCENARIOS))
        else:
            run_scenario(paths, args.scenario)
    except (TestFailure, subprocess.SubprocessError, OSError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
