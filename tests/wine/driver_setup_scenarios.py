"""DriverSetup's scenarios: the installer window, its about box, and every install outcome
with the setup doubles (difxapi.dll, newdev.dll) answering as the scenario says."""
from xml.etree import ElementTree

from wine_harness import (IDOK, SC_CLOSE, VK_ESCAPE, WM_CLOSE, WM_SYSCOMMAND, WS_CAPTION, WS_EX_APPWINDOW,
                          WS_MAXIMIZEBOX, WS_MINIMIZEBOX, WS_SYSMENU, WS_THICKFRAME, ResourceIds, Screen,
                          about_box_contents, check, check_equal, choose_about_item, scenario, wait_for,
                          windows_path)

PROGRAM = "DriverSetup"
ids = ResourceIds("installer/windows/resource.h")

TITLE = "Vennholt 激光打印机驱动安装向导 V1.0.3\n"
CAPTION = "DriverSetup"
ABOUT_CAPTION = "关于 DriverSetup"
HARDWARE_ID = "USBPRINT\\BrackwellVX-300032B0"

# The background picture's field and the logo's blue (tools/artwork/make_artwork.py).
BACKGROUND_GREY = (0xE9, 0xEB, 0xEF)
LOGO_BLUE = (0x1F, 0x4E, 0xA8)
WHITE = (0xFF, 0xFF, 0xFF)

# What the install tells the user.
LEGACY_INSTALLED = "OrlanVX-3000激光打印机驱动安装成功！\n"
DRIVER_FILE_NOT_FOUND = "error.打印机驱动文件文件找不到！"
CHECK_USB_CABLE = "请检查打印机USB连线是否连接!"
INF_COPY_FAILED = "setupinf 失败!"
PACKAGE_INSTALLED = "OrlanVX-3000打印机驱动已经安装成功！\n"
PACKAGE_STAGED = "INFO: the driver package VX-3000.inf was successfully staged on the machine.\n"
NO_LIVE_DEVNODES = "INFO: There aren't any live devnodes with the device ID contained in the INF.\n"
NO_DEVICE_IDS = "INFO: No device IDs found in INF 'VX-3000.inf' for current platform.\n"


def install_error(code_hex):
    return f"ERROR: An error occurred while installing driver package VX-3000.inf. Error code - 0x{code_hex}.\n"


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
    check_equal(sorted(controls), sorted([ids.IDC_INSTALL, ids.IDC_MODEL_NAME, ids.IDC_BACKGROUND, ids.IDC_LOGO]),
                "control IDs")
    button, name = controls[ids.IDC_INSTALL], controls[ids.IDC_MODEL_NAME]
    check_equal(button["text"], "安装", "install button text")
    check_equal(button["rect"][:2], [450, 280], "install button position in client pixels")
    check(button["enabled"], "the install button is enabled before the click")
    check_equal(name["text"], "VX-3000", "model name")
    check_equal(controls[ids.IDC_BACKGROUND]["rect"], [0, 0, 598, 398],
                "background picture rectangle (the picture's size)")
    left, top, right, bottom = controls[ids.IDC_LOGO]["rect"]
    check_equal((right - left, bottom - top), (150, 45), "logo size")


def check_pictures_and_model_name(screen, window, controls):
    ox, oy = window["clientX"], window["clientY"]
    check_equal(screen.pixel(ox + 300, oy + 200), BACKGROUND_GREY, "background picture in the middle of the window")
    left, top, _, _ = controls[ids.IDC_LOGO]["rect"]
    check_equal(screen.pixel(ox + left + 2, oy + top + 2), WHITE, "logo's white ground")
    check_equal(screen.pixel(ox + left + 50, oy + top + 34), LOGO_BLUE, "logo's blue bar")

    left, top, right, bottom = controls[ids.IDC_MODEL_NAME]["rect"]
    area = screen.pixels(ox + left, oy + top, ox + right, oy + bottom)
    dark = sum(1 for p in area if max(p) < 80)
    grey = sum(1 for p in area if p == BACKGROUND_GREY)
    others = len(area) - grey - sum(1 for p in area if max(p) < 200)
    check(dark >= 30, f"the model name is drawn in black ({dark} dark pixels)")
    check(grey * 2 > len(area), f"the background picture shows around the letters ({grey} of {len(area)} pixels)")
    check(others * 20 < len(area), f"no painted box behind the model name ({others} light pixels not of the picture)")


def window_scenario(name, screen, position):
    @scenario(PROGRAM, name, screen=screen)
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


window_scenario("window-1024x768", (1024, 768), (213, 174))
window_scenario("window-1920x1080", (1920, 1080), (661, 330))


def check_about_box(session, about):
    texts, buttons, icons = about_box_contents(session, about)
    check_equal(texts, ["DriverSetup，1.0 版"], "about box texts")
    check_equal(buttons, [(IDOK, "确定")], "about box buttons")
    check_equal(icons, 1, "about box icon controls")


@scenario(PROGRAM, "about-box")
def about_box(session):
    hwnd = session.main_window()["hwnd"]
    choose_about_item(session, hwnd)
    about = session.owned_dialog(hwnd, ABOUT_CAPTION)
    check_about_box(session, about)
    session.screenshot("about-box")
    session.ask(f"click {about['hwnd']} {IDOK}")
    session.wait_gone(about["hwnd"], "the about box")

    # Any number of times before the install; its close box ends it too.
    session.ask(f"post {hwnd} {WM_SYSCOMMAND} {ids.IDM_ABOUTBOX} 0")
    about = session.owned_dialog(hwnd, ABOUT_CAPTION)
    check_about_box(session, about)
    session.ask(f"post {about['hwnd']} {WM_CLOSE} 0 0")
    session.wait_gone(about["hwnd"], "the about box")

    check(session.children(hwnd)[ids.IDC_INSTALL]["enabled"], "the install button is still enabled")
    check(session.window(hwnd) is not None, "the installer window is still open")
    check_equal(session.calls(), [], "setup calls")
    session.ask(f"post {hwnd} {WM_SYSCOMMAND} {SC_CLOSE} 0")
    session.wait_program_end()


def close_scenario(name, how):
    @scenario(PROGRAM, name)
    def run(session):
        main = session.main_window()
        if how == "escape":
            session.ask(f"key {main['hwnd']} {VK_ESCAPE}")
        else:
            session.ask(f"post {main['hwnd']} {WM_SYSCOMMAND} {SC_CLOSE} 0")
        session.wait_program_end()
        check_equal(session.calls(), [], "setup calls (nothing is installed)")


close_scenario("close-with-escape", "escape")
close_scenario("close-from-system-menu", "system-menu")


def inf_path(session):
    return windows_path(session.app / "VX-3000.inf")


def modern_calls(session):
    return ["DIFXAPISetLogCallbackW callback=set context=null",
            f"DriverPackageInstallW path={inf_path(session)} exists=yes flags=0 info=null reboot=set rebootBefore=0"]


def legacy_calls(session, exists="yes"):
    return [f"UpdateDriverForPlugAndPlayDevicesW parent=null id={HARDWARE_ID} inf={inf_path(session)} "
            f"exists={exists} flags=1 reboot=null"]


def inf_in_system_store(session):
    check((session.prefix / "drive_c/windows/inf/VX-3000.inf").exists(),
          "SetupAPI copied the INF into the system's INF store")


def install_scenario(name, boxes, expected_calls, after=None, **options):
    """Clicks install, reads and dismisses each box in turn, then sees the program end."""
    @scenario(PROGRAM, name, **options)
    def run(session):
        hwnd = session.main_window()["hwnd"]
        session.ask(f"click {hwnd} {ids.IDC_INSTALL}")
        seen = set()
        for index, expected in enumerate(boxes, 1):
            shown = wait_for(lambda: [b for b in session.message_boxes(hwnd) if b["hwnd"] not in seen] or None,
                             20, f"message box {index}")
            check_equal(len(session.message_boxes(hwnd)), 1, f"boxes open at once (box {index})")
            box = shown[0]
            check_equal(box["text"], expected, f"text of box {index}")
            check_equal(box["caption"], CAPTION, f"caption of box {index}")
            controls = session.children(hwnd)
            check(not controls[ids.IDC_INSTALL]["enabled"], "the install button is disabled")
            check_equal(controls[ids.IDC_MODEL_NAME]["text"], "VX-3000", "model name during the install")
            session.screenshot(f"box{index}")
            seen.add(box["hwnd"])
            session.ask(f"click {box['hwnd']} {IDOK}")
            session.wait_gone(box["hwnd"], f"message box {index}")
        session.wait_program_end()
        check(session.window(hwnd) is None, "the installer window is gone after the last box")
        check_equal(session.calls(), expected_calls(session), "setup calls")
        if after is not None:
            after(session)


def difx_result(code):
    return {"VX_DIFX_RESULT": code}


def no_devnode(error):
    return {"VX_NEWDEV_RESULT": "0", "VX_NEWDEV_ERROR": error}


install_scenario("modern-success", [PACKAGE_INSTALLED], modern_calls, double_env=difx_result("0"))
install_scenario("modern-no-more-items-is-success", [PACKAGE_INSTALLED], modern_calls, double_env=difx_result("259"))
install_scenario("modern-no-devnodes", [PACKAGE_STAGED, NO_LIVE_DEVNODES], modern_calls,
                 double_env=difx_result("0xE000020B"))
install_scenario("modern-no-device-ids", [PACKAGE_STAGED, NO_DEVICE_IDS], modern_calls,
                 double_env=difx_result("0xE0000301"))
install_scenario("modern-error-code", [install_error("3EC")], modern_calls, double_env=difx_result("1004"))
install_scenario("modern-on-windows-2000", [PACKAGE_INSTALLED], modern_calls, version="win2k",
                 double_env=difx_result("0"))
install_scenario("legacy-xp-success", [LEGACY_INSTALLED], legacy_calls, version="winxp",
                 double_env={"VX_NEWDEV_RESULT": "1"})
install_scenario("legacy-xp64-no-device-copies-inf", [CHECK_USB_CABLE], legacy_calls, after=inf_in_system_store,
                 version="winxp64", double_env=no_devnode("0xE000020B"))
install_scenario("legacy-no-device-copy-fails", [INF_COPY_FAILED], lambda s: legacy_calls(s, exists="no"),
                 version="winxp", with_inf=False, double_env=no_devnode("0xE000020B"))
install_scenario("legacy-file-not-found", [DRIVER_FILE_NOT_FOUND], legacy_calls, version="winxp64",
                 double_env=no_devnode("2"))
install_scenario("legacy-unknown-error-reported", [install_error("5")], legacy_calls, version="winxp",
                 double_env=no_devnode("5"))


@scenario(PROGRAM, "resources")
def resources(session):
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

    check_equal(found[f"bitmap{ids.IDB_BACKGROUND}"], {"width": 598, "height": 398, "bits": 32}, "background picture")
    check_equal(found[f"bitmap{ids.IDB_LOGO}"], {"width": 150, "height": 45, "bits": 24}, "logo")
    check_equal(found[f"icon{ids.IDR_MAINFRAME}"], [{"width": 48, "height": 48, "bits": 32}], "program icon")
    session.ask(f"key {session.main_window()['hwnd']} {VK_ESCAPE}")
    session.wait_program_end()
