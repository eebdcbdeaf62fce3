"""The dialog framework in a real dialog (tests/wine/framework_probe): controls, notifications,
message results, and how a program over it ends."""
from wine_harness import (DBT_DEVICEARRIVAL, PBM_GETPOS, PBM_GETRANGE, TCM_GETCURSEL, TCM_GETITEMCOUNT, VK_ESCAPE,
                          VK_RIGHT, WM_DEVICECHANGE, ResourceIds, check, check_equal, scenario, wait_for)

PROGRAM = "dialogframework"
ids = ResourceIds("tests/wine/framework_probe/probe_ids.h")
PROBE = dict(program_key="framework_probe", companions=[])


@scenario(PROGRAM, "controls", **PROBE)
def controls(session):
    hwnd = session.main_window(title_start="框架探针")["hwnd"]
    children = session.children(hwnd)
    tab, progress = children[ids.IDC_PROBE_TAB]["hwnd"], children[ids.IDC_PROBE_PROGRESS]["hwnd"]
    combo = children[ids.IDC_PROBE_COMBO]["hwnd"]
    state = lambda: session.children(hwnd)[ids.IDC_PROBE_STATE]["text"]

    def send(target, message, wparam=0, lparam=0):
        return session.ask(f"send {target} {message} {wparam} {lparam}")["result"]


    check_equal(state(), "ready", "state after OnInitDialog")
    check_equal(children[ids.IDC_PROBE_EDIT]["text"], "你好", "edit text")
    check_equal((send(progress, PBM_GETRANGE, 0), send(progress, PBM_GETPOS)), (40, 25),
                "progress range top and position")
    check_equal((send(tab, TCM_GETITEMCOUNT), send(tab, TCM_GETCURSEL)), (2, 0), "tab items and selection")
    items = session.ask(f"combo {combo}")
    check_equal((items["items"], items["selection"]), (["甲", "乙", "丙"], 1), "combo box items and selection")
    session.screenshot("probe")

    # A message with its result in DWLP_MSGRESULT: the sender must get TRUE back.
    check_equal(send(hwnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL), 1, "WM_DEVICECHANGE result")
    check_equal(state(), f"device {DBT_DEVICEARRIVAL}", "device change seen")

    # A tab switch reaches the dialog as TCN_SELCHANGE.
    session.ask(f"key {tab} {VK_RIGHT}")
    wait_for(lambda: True if state() == "tab 1" else None, 10, "the tab change")

    session.ask(f"click {hwnd} {ids.IDC_PROBE_BUTTON}")
    wait_for(lambda: True if session.children(hwnd)[ids.IDC_PROBE_EDIT]["text"] == "你好\r\nclicked" else None, 10,
             "the button's command")
    check(session.children(hwnd)[ids.IDC_PROBE_BUTTON]["enabled"], "the button is enabled again")

    session.ask(f"key {hwnd} {VK_ESCAPE}")
    session.wait_program_end(exit_code=0)


@scenario(PROGRAM, "message-loop-exit-code", arguments=["message-loop"], **PROBE)
def message_loop_exit_code(session):
    """InitInstance asks for a message loop: the program ends with WM_QUIT's code."""
    session.wait_program_end(exit_code=7)


@scenario(PROGRAM, "main-window-missing-exit-code", arguments=["no-window"], **PROBE)
def main_window_missing_exit_code(session):
    """A main dialog that cannot be made ends the program with exit code 1, not as a success."""
    session.wait_program_end(exit_code=1)
