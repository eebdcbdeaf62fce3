#!/usr/bin/env python3
"""End-to-end tests of DriverSetup.exe as a real window under Wine.

  wine_e2e.py [options] prepare          boots the Wine prefix the runs copy
  wine_e2e.py [options] run SCENARIO     runs one scenario

Each run gets its own copy of the prefix, its own Xvfb screen and its own
wineserver, and stops all of them on the way out, also after a failure.
DriverSetup runs with test doubles of difxapi.dll and newdev.dll beside it;
they answer from environment variables and write down every call. The UI
driver (uidriver.exe) runs in the same prefix and reads and clicks the windows.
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
    for required in [paths.program, paths.uidriver, paths.framework_probe, *paths.doubles]:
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
                 program=None):
        self.paths, self.name, self.screen = paths, name, screen
        self.program_file = pathlib.Path(program or paths.program)
        self.version, self.with_inf = version, with_inf
        self.double_env = double_env or {}
        self.dir = paths.work / "runs" / name
        self.prefix = self.dir / "prefix"
        self.app = self.dir / "app"
        self.call_log = self.dir / "calls.log"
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
        for file in [self.program_file, *self.paths.doubles]:
            shutil.copy2(file, self.app)
        if self.with_inf:
            shutil.copy2(self.paths.inf, self.app / "VX-3000.inf")

        self.display = self._start_xvfb()
        env = wine_environment(self.prefix, self.display)
        env.update(WINEDLLOVERRIDES="difxapi,newdev=n", VX_DOUBLE_LOG=windows_path(self.call_log))
        env.update(self.double_env)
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


def run_scenario(paths, name):
    check(name in SCENARIOS, f"unknown scenario {name}")
    options, body = dict(SCENARIOS[name][0]), SCENARIOS[name][1]
    if "program_key" in options:
        options["program"] = getattr(paths, options.pop("program_key"))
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
