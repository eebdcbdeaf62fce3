"""StatusWatch's scenarios: the monitor window beside the simulated printer (PrnUsbLink.dll),
whose tables come from the printer itself (simprinter_table) and whose request log shows what
the monitor sent."""
from wine_harness import (DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, DBT_DEVNODES_CHANGED, CB_SETCURSEL,
                          CBS_DROPDOWNLIST, IDNO, IDOK, IDYES, PBM_GETPOS, PBM_GETRANGE, SC_CLOSE, TCM_GETITEMCOUNT,
                          VK_LEFT, VK_RIGHT, WM_DEVICECHANGE, WM_SYSCOMMAND, WS_CAPTION, WS_MAXIMIZEBOX,
                          WS_MINIMIZEBOX, WS_SYSMENU, WS_THICKFRAME, ResourceIds, about_box_contents, box_captioned,
                          check, check_equal, choose_about_item, dismiss, scenario, send_click, wait_box, wait_for)

PROGRAM = "StatusWatch"
ids = ResourceIds("monitor/ui/resource.h")

TITLE = "Vennholt 激光打印机状态监视器V1.0.6"
CAPTION = "StatusWatch"
ABOUT_CAPTION = "关于 StatusWatch"
LIBRARY_MISSING = "找不到PrnUsbLink.dll文件!"
SETTINGS_SAVED = "成功修改打印机设置,程序自动关闭!"
CONFIRM_DEFAULTS = "请确认是否恢复出厂默认值!"
CONFIRM_DEFAULTS_CAPTION = "恢复出厂默认值提示!"
REPLACE_DRUM = "请更换Vennholt硒鼓!"
EDS_DATA_BAD = "eds data bad!"
FIRMWARE_GROUP_CAPTION = "打印机固件版本"
NUMERIC_VALUES = 0xFF  # a text base that shows the values as numbers
# The most values a parameter's list holds; wider limits are a faulty table and offer nothing.
MAX_LIST_ITEMS = 4096


def printer(scenario_name="normal", library=True):
    return dict(program_key="status_watch", printer=scenario_name,
                companion_keys=["simulated_printer"] if library else [])


# --- the printer's tables and what the monitor makes of them --------------------

class PrinterTable:
    """The simulated printer's tables for a scenario, and the page and requests they give."""

    def __init__(self, session):
        table = session.printer_table()
        self.limits = [tuple(record) for record in table["limits"]]  # (max, min, default)
        self.values = table["values"]
        self.page = table["page"]
        self.texts = {int(number): text for number, text in table["texts"].items()}

    def listable(self, parameter):
        """The limits record a list is made from, or None (no record, or wider than a list may be)."""
        if parameter >= len(self.limits):
            return None
        high, low, _ = self.limits[parameter]
        return self.limits[parameter] if high - low + 1 <= MAX_LIST_ITEMS else None

    def items(self, entry):
        record = self.listable(entry["parameter"])
        if record is None:
            return []
        high, low, _ = record
        if entry["textBase"] == NUMERIC_VALUES:
            return [str(v) for v in range(low, high + 1)]
        return [self.texts[(entry["textBase"] + v) % 256] for v in range(low, high + 1)]

    def selection(self, parameter, values=None):
        values = self.values if values is None else values
        record = self.listable(parameter)
        if record is None or parameter >= len(values):
            return -1
        high, low, default = record
        current = default if values[parameter] == -1 else values[parameter]
        return current - low if low <= current <= high else -1

    def rows(self):
        """(label, list id, items, selection) of each row of the parameter page."""
        return [(entry["label"] + ":", ids.IDC_FIRST_PARAMETER_LIST + j, self.items(entry),
                 self.selection(entry["parameter"])) for j, entry in enumerate(self.page)]

    def startup_requests(self):
        """The start-up reads, request by request, each after its own OpenUSBPort."""
        reads = [get(0, 3, 512), get(0, 1, 1536), get(0, 2, 512), get(0, 4, 76), get(0, 6, 4096), get(0, 0, 512),
                 "UsbPrinterSetCmd 18 00 03 03 04 05 06 07", get(2, 0, 1960), get(2, 1, 1960)]
        reads += [get(3, j, 1960) for j in range(len(self.page))]
        for entry in self.page:
            record = self.listable(entry["parameter"])
            if entry["textBase"] != NUMERIC_VALUES and record is not None:
                high, low, _ = record
                reads += [get(1, (entry["textBase"] + v) % 256, 512) for v in range(high, low - 1, -1)]
        requests = ["OpenUSBPort"]  # the probe
        for read in reads:
            requests += ["OpenUSBPort", read]
        return requests

    def save_log(self, changed):
        """Save's log with some entries changed: {entry: new position}."""
        lines = []
        for i, entry in enumerate(self.page):
            parameter = entry["parameter"]
            stored = self.values[parameter]
            record = self.listable(parameter)
            if i in changed:
                lines.append(f"@@col i:{i} j:{parameter} ipos:{changed[i] + record[1]} pnt_params:{stored}\r\n")
            elif record is None or self.selection(parameter) == -1:
                lines.append(f"col i:{i} j:{parameter} ipos:{stored} pnt_params:{stored}\r\n")
            else:
                lines.append(f"col i:{i} j:{parameter} ipos:{self.selection(parameter) + record[1]} "
                             f"pnt_params:{stored}\r\n")
        return "".join(lines)


def get(group, index, capacity):
    return f"UsbPrinterGetCmd 17 {group:02X} {index:02X} capacity {capacity}"


def request_part(line):
    """A log line without its answer: what the program sent."""
    return line.split(" -> ")[0]


def sent(session):
    return [request_part(line) for line in session.requests()]


def value_bytes(values):
    return " ".join(f"{v & 0xFF:02X} {(v >> 8) & 0xFF:02X} {(v >> 16) & 0xFF:02X} {(v >> 24) & 0xFF:02X}"
                    for v in values)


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


# --- the window ---------------------------------------------------------------

class StatusWatchWindow:
    """The main window with its pages, as the UI driver finds them."""

    def __init__(self, session):
        main = session.main_window(title_start=TITLE)
        self.session, self.hwnd = session, main["hwnd"]
        self.tab = session.children(self.hwnd)[ids.IDC_TAB]["hwnd"]
        pages = session.child_list(self.tab)
        self.status_page = self.lpset_page = None
        for page in pages:
            if page["class"] != "#32770":
                continue
            if ids.IDC_FIRMWARE_GROUP in session.children(page["hwnd"]):
                self.status_page = page["hwnd"]
            else:
                self.lpset_page = page["hwnd"]
        check(self.status_page and self.lpset_page, f"both pages are children of the tab control: {pages}")

    def controls(self):
        return self.session.children(self.hwnd)

    def status(self):
        return self.session.children(self.status_page)

    def buttons_enabled(self):
        controls = self.controls()
        return controls[ids.IDC_SAVE]["enabled"], controls[ids.IDC_RESTORE_DEFAULTS]["enabled"]

    def pages_visible(self):
        return (self.session.window(self.status_page)["visible"], self.session.window(self.lpset_page)["visible"])

    def gauge(self):
        progress = self.status()[ids.IDC_DRUM_GAUGE]["hwnd"]
        send = lambda message, wparam: self.session.ask(f"send {progress} {message} {wparam} 0")["result"]
        return send(PBM_GETRANGE, 1), send(PBM_GETRANGE, 0), send(PBM_GETPOS, 0)

    def sensors(self):
        status = self.status()
        return [status[i]["text"] for i in (ids.IDC_DRUM_SENSOR, ids.IDC_PAPER_FEED_SENSOR,
                                            ids.IDC_PAPER_EXIT_SENSOR1, ids.IDC_PAPER_EXIT_SENSOR2)]

    def report(self):
        return self.status()[ids.IDC_STATUS_REPORT]["text"]

    def rows(self, most_items=None):
        """The parameter page: (label, list id, items, selection) per row, in page order; with
        `most_items`, each list's first items only."""
        children = self.session.child_list(self.lpset_page)
        labels = [c["text"] for c in children if c["class"] == "Static" and c["id"] == ids.IDC_PARAMETER_LABEL]
        lists = [c for c in children if c["class"] == "ComboBox"]
        rows = []
        for label, box in zip(labels, lists):
            part = "" if most_items is None else f" 0 {most_items}"
            items = self.session.ask(f"combo {box['hwnd']}{part}")
            rows.append((label, box["id"], items["items"], items["selection"]))
        check_equal(len(labels), len(lists), "labels and lists on the parameter page")
        return rows, labels, lists

    def select_tab(self, index):
        key = VK_RIGHT if index == 1 else VK_LEFT
        self.session.ask(f"key {self.tab} {key}")
        expected = (index == 0, index == 1)
        wait_for(lambda: True if self.pages_visible() == expected else None, 10, f"tab {index} to show")

    def list_size_and_item(self, entry, position):
        """How many items row `entry`'s list holds, and the text of one of them."""
        box = self.session.children(self.lpset_page)[ids.IDC_FIRST_PARAMETER_LIST + entry]["hwnd"]
        answer = self.session.ask(f"combo {box} {position} 1")
        return answer["count"], answer["items"][0]

    def pick(self, entry, position):
        """Picks a list position as the user would."""
        box = self.session.children(self.lpset_page)[ids.IDC_FIRST_PARAMETER_LIST + entry]["hwnd"]
        self.session.ask(f"send {box} {CB_SETCURSEL} {position} 0")

    def click(self, control_id):
        page = self.status_page if control_id == ids.IDC_UPDATE_STATUS else self.hwnd
        self.session.ask(f"click {page} {control_id}")

    def send_device_change(self, event):
        check_equal(self.session.ask(f"send {self.hwnd} {WM_DEVICECHANGE} {event} 0")["result"], 1,
                    "WM_DEVICECHANGE's result")

    def close(self):
        self.session.ask(f"post {self.hwnd} {WM_SYSCOMMAND} {SC_CLOSE} 0")
        program_ended(self.session)


def program_ended(session):
    """The program has ended, and every load of the library was released before it did."""
    session.wait_program_end()
    events = session.library_events()
    check(events, "the library logged its loads")
    check_equal(events, ["library loaded", "library released"] * (len(events) // 2),
                "every load of PrnUsbLink.dll released")


def startup_box(session, seen=()):
    """A message box shown while the main window is still hidden (during its start-up)."""
    return box_captioned(session, CAPTION, seen=seen)


def check_normal_status(window):
    status = window.status()
    check_equal(status[ids.IDC_FIRMWARE_GROUP]["text"], "打印机固件版本:V2.1.3 b7", "firmware caption")
    check_equal(window.report(), sim_report(""), "status report of a printer without errors")
    check_equal(window.gauge(), (0, 1500, 854), "drum gauge range and position")
    check_equal(status[ids.IDC_DRUM_COUNTER]["text"], "已打印:640页\r\n其它已打印:12页", "drum counter text")
    check_equal(status[ids.IDC_DRUM_GROUP]["text"], "硒鼓可打印A4:1500页", "drum capacity text")
    check_equal(window.sensors(), ["有硒鼓,无纸", "有纸", "无纸", "无纸"], "sensor texts")
    check(status[ids.IDC_UPDATE_STATUS]["enabled"], "the refresh button is enabled")


# --- start-up -----------------------------------------------------------------

@scenario(PROGRAM, "no-library", **printer(library=False))
def no_library(session):
    box = startup_box(session)
    check_equal(box["text"], LIBRARY_MISSING, "the library message")
    session.screenshot("library-missing")
    dismiss(session, box)
    session.wait_program_end()
    check(not any(w["text"].startswith("Vennholt") for w in session.top_windows()), "no window is left")


@scenario(PROGRAM, "not-answering", **printer("unplugged"))
def not_answering(session):
    program_ended(session)
    session.screenshot("closed")
    check_equal(session.requests(), ["OpenUSBPort -> 0"], "the probe, and nothing after it")


@scenario(PROGRAM, "startup", **printer())
def startup(session):
    window = StatusWatchWindow(session)
    main = session.window(window.hwnd)
    check_equal(main["text"], TITLE, "window title")
    check(main["style"] & WS_CAPTION and main["style"] & WS_SYSMENU, "caption and system menu")
    check(not main["style"] & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), "no minimise or maximise box")
    controls = window.controls()
    check_equal((controls[ids.IDC_SAVE]["text"], controls[ids.IDC_RESTORE_DEFAULTS]["text"]), ("保存", "恢复默认值"),
                "button texts")
    check_equal(window.buttons_enabled(), (True, True), "Save and Restore defaults are enabled")
    check_equal(session.ask(f"send {window.tab} {TCM_GETITEMCOUNT} 0 0")["result"], 2, "tab items")
    check_equal(window.pages_visible(), (True, False), "the status page shows first")
    check_equal(sent(session), PrinterTable(session).startup_requests(), "requests of the start-up, in order")
    check_normal_status(window)
    dat = (session.app / "dat.bin").read_bytes()
    check_equal(len(dat), 64, "dat.bin holds the whole data block")
    check_equal(int.from_bytes(dat[-4:], "little"), crc16_modbus(dat[:-4]), "dat.bin's check word")
    session.screenshot("status-tab")

    # The refresh button reads the status and the identity again.
    before = len(session.requests())
    window.click(ids.IDC_UPDATE_STATUS)
    wait_for(lambda: True if len(session.requests()) >= before + 4 else None, 10, "the refresh's requests")
    check_equal(sent(session)[before:], ["OpenUSBPort", get(0, 4, 76), "OpenUSBPort", get(0, 6, 4096)],
                "requests of a refresh")
    check_normal_status(window)
    window.close()


@scenario(PROGRAM, "paper-jam", **printer("paper-jam"))
def paper_jam(session):
    window = StatusWatchWindow(session)
    check_equal(window.report(), sim_report(PAPER_JAM_LINES), "status report of a paper jam")
    check_equal(window.sensors(), ["有硒鼓,无纸", "有纸", "有纸", "无纸"], "sensor texts")
    session.screenshot("status-tab")
    window.close()


@scenario(PROGRAM, "drum-worn-out", **printer("drum-worn-out"))
def drum_worn_out(session):
    box = startup_box(session)
    check_equal(box["text"], REPLACE_DRUM, "the replace-drum message")
    # The report is in place while the box is open; the drum and sensor texts wait for it.
    owner = box["owner"]
    status_page = next(p["hwnd"] for p in session.child_list(session.children(owner)[ids.IDC_TAB]["hwnd"])
                       if ids.IDC_FIRMWARE_GROUP in session.children(p["hwnd"]))
    during = session.children(status_page)
    check_equal(during[ids.IDC_STATUS_REPORT]["text"], sim_report(""), "the report before the box")
    check(not during[ids.IDC_UPDATE_STATUS]["enabled"], "the refresh button is disabled while the box is open")
    check_equal((during[ids.IDC_DRUM_COUNTER]["text"], during[ids.IDC_DRUM_SENSOR]["text"]), ("", ""),
                "drum and sensor texts wait for the box")
    session.screenshot("replace-drum")
    dismiss(session, box)

    window = StatusWatchWindow(session)
    check_equal(window.hwnd, owner, "the box's owner is the main window")
    status = window.status()
    check_equal(window.gauge(), (0, 1500, 1500), "a worn drum's gauge stands at its capacity")
    check_equal(status[ids.IDC_DRUM_COUNTER]["text"], "Status:0x1\r\nA4已打印:1480页\r\nA5已打印:60页",
                "counter text, counting mode 1")
    check_equal(status[ids.IDC_DRUM_GROUP]["text"], "硒鼓可打印A4:1500页", "capacity text")
    check(status[ids.IDC_UPDATE_STATUS]["enabled"], "the refresh button is enabled after the box")
    session.screenshot("status-tab")

    # Every refresh while the drum is worn shows the message again.
    window.click(ids.IDC_UPDATE_STATUS)
    box = wait_box(session, window.hwnd)
    check_equal((box["text"], box["caption"]), (REPLACE_DRUM, CAPTION), "the message on a refresh")
    dismiss(session, box)
    window.close()


@scenario(PROGRAM, "bad-check", **printer("bad-check"))
def bad_check(session):
    first = startup_box(session)
    check_equal(first["text"], EDS_DATA_BAD, "first message of a bad check word")
    dismiss(session, first)
    second = startup_box(session, seen={first["hwnd"]})
    dismiss(session, second)
    # dat.bin is written after the messages, check word and all.
    dat = (session.app / "dat.bin").read_bytes()
    expected = f"cr:0x{crc16_modbus(dat[:-4]):x} 0x{int.from_bytes(dat[-4:], 'little'):x}"
    check_equal(second["text"], expected, "the computed and the stored check")
    check(crc16_modbus(dat[:-4]) != int.from_bytes(dat[-4:], "little"), "the check word is wrong indeed")
    # Start-up goes on: every table is read and the pages are filled.
    window = StatusWatchWindow(session)
    table = PrinterTable(session)
    check_equal(sent(session), table.startup_requests(), "requests of the start-up, in order")
    check_equal(len(window.rows()[0]), len(table.page), "parameter rows")
    window.close()


# --- the parameter page, Save and Restore defaults ------------------------------

@scenario(PROGRAM, "parameter-page", **printer())
def parameter_page(session):
    window = StatusWatchWindow(session)
    window.select_tab(1)
    rows, _, lists = window.rows()
    check_equal(rows, PrinterTable(session).rows(), "parameter page rows")
    for j, box in enumerate(lists):
        left, top, right, _ = box["rect"]
        check_equal((left, top, right), (160, 10 + 25 * j, 260), f"list {j}'s place")
        check(box["style"] & CBS_DROPDOWNLIST == CBS_DROPDOWNLIST, f"list {j} is a drop-down list")
    label_rects = [c["rect"] for c in session.child_list(window.lpset_page) if c["class"] == "Static"]
    check_equal(label_rects[:2], [[0, 10, 150, 100], [0, 35, 150, 125]], "the first labels' rectangles")
    session.screenshot("parameter-tab")
    window.select_tab(0)
    session.screenshot("status-tab")
    window.close()


@scenario(PROGRAM, "bad-tables", **printer("bad-tables"))
def bad_tables(session):
    window = StatusWatchWindow(session)
    window.select_tab(1)
    rows, _, _ = window.rows()
    first_list = ids.IDC_FIRST_PARAMETER_LIST
    # 13 entries arrive although the count says 20: rows for what arrived only.
    check_equal(len(rows), 13, "rows made for the entries that arrived")
    check_equal(rows[3], ("纸张类型:", first_list + 3, ["普通纸", "厚纸", "薄纸", "标签纸"], -1),
                "a value outside its limits selects nothing")
    check_equal(rows[9], ("左边距调整:", first_list + 9, [], -1), "limits upside down give an empty list")
    # Bytes the code page has no character for show as its replacement characters; the item keeps
    # its place, so positions still stand for values.
    label, list_id, items, selection = rows[10]
    check_equal((label, list_id, items[1:], selection), ("自动清洁:", first_list + 10, ["每天", "每周"], 1),
                "the list with a text that is not GBK")
    check(len(items) == 3 and items[0] not in ("关闭", "每天"), f"the text that is not GBK holds its place: {items}")
    check_equal(rows[11], ("面板语言:", first_list + 11, ["中文", "English"], -1),
                "a parameter without a value selects nothing")
    label, list_id, items, selection = rows[12]
    check_equal((label[-1:], list_id, items, selection), (":", first_list + 12, [], -1),
                "a parameter without limits or value")
    session.screenshot("parameter-tab")

    # Save keeps every entry it cannot take a value from, and sends nothing when nothing changed.
    before = len(session.requests())
    window.click(ids.IDC_SAVE)
    wait_for(lambda: True if window.report().startswith("col i:0") else None, 10, "the Save log")
    log = window.report().split("\r\n")
    check_equal(log[3], "col i:3 j:3 ipos:9 pnt_params:9", "an entry without selection keeps its value")
    check_equal(log[9], "col i:9 j:9 ipos:-1 pnt_params:-1", "an empty list keeps its value")
    check_equal(log[12], "col i:12 j:40 ipos:-1 pnt_params:-1", "an entry without a record")
    check(not any(line.startswith("@@") for line in log), "no entry changed")
    check_equal(session.requests()[before:], [], "nothing sent")
    window.close()


@scenario(PROGRAM, "wide-limits", **printer("wide-limits"))
def wide_limits(session):
    """Limits of billions of values are a faulty table: the window opens at once with those lists
    empty (and reads none of their value texts); the widest list a parameter may have is kept;
    Save keeps the faulty entries' values and stores the others."""
    window = StatusWatchWindow(session)
    table = PrinterTable(session)
    check_equal(sent(session), table.startup_requests(), "start-up requests: no value text of a faulty list")
    window.select_tab(1)
    first = 64  # reading 4096 items from another process takes long: the first ones and the last
    rows, _, _ = window.rows(most_items=first)
    check_equal(rows, [(label, list_id, items[:first], selection) for label, list_id, items, selection in table.rows()],
                "parameter page rows")
    names = {entry["parameter"]: j for j, entry in enumerate(table.page)}
    for faulty in (0, 1, 8):  # print density, power saving, top margin
        check_equal(rows[names[faulty]][2:], ([], -1), f"parameter {faulty}'s list is empty")
    sleep = names[2]
    check_equal((rows[sleep][2][0], rows[sleep][3]), ("1", 14), "the sleep time's first item and selection")
    check_equal(window.list_size_and_item(sleep, MAX_LIST_ITEMS - 1), (MAX_LIST_ITEMS, "4096"),
                "the widest list a parameter may have, to its last item")
    session.screenshot("parameter-tab")

    window.pick(sleep, MAX_LIST_ITEMS - 1)
    before = len(session.requests())
    window.click(ids.IDC_SAVE)
    box = wait_box(session, window.hwnd)
    check_equal(box["text"], SETTINGS_SAVED, "the success message")
    check_equal(window.report(), table.save_log({sleep: MAX_LIST_ITEMS - 1}), "Save's log")
    values = list(table.values)
    values[2] = 4096
    check_equal(session.requests()[before:],
                ["OpenUSBPort -> 1", "UsbPrinterSetCmd 18 01 00 08 09 0A 0B 0C -> 1",
                 f"PrinterWriteUsb {4 * len(values)} bytes: {value_bytes(values)} -> applied"],
                "what the printer received")
    dismiss(session, box)
    program_ended(session)


@scenario(PROGRAM, "save", **printer())
def save(session):
    window = StatusWatchWindow(session)
    table = PrinterTable(session)
    window.select_tab(1)
    window.pick(0, 3)   # print density 4 instead of the default 3
    window.pick(9, 7)   # left margin 2 instead of the default 0
    session.screenshot("parameter-tab-edited")
    before = len(session.requests())
    window.click(ids.IDC_SAVE)
    box = wait_box(session, window.hwnd)
    check_equal((box["text"], box["caption"]), (SETTINGS_SAVED, CAPTION), "the success message")
    check(window.controls()[ids.IDC_SAVE]["enabled"], "Save is enabled again before the message")
    check_equal(window.report(), table.save_log({0: 3, 9: 7}), "Save's log in the status report box")
    values = list(table.values)
    values[0], values[9] = 4, 2
    check_equal(session.requests()[before:],
                ["OpenUSBPort -> 1", "UsbPrinterSetCmd 18 01 00 08 09 0A 0B 0C -> 1",
                 f"PrinterWriteUsb {4 * len(values)} bytes: {value_bytes(values)} -> applied"],
                "what the printer received")
    check(session.printer_state.read_text().startswith("values " + " ".join(map(str, values)) + "\n"),
          "the printer keeps the new values")
    session.screenshot("saved")
    dismiss(session, box)
    program_ended(session)


@scenario(PROGRAM, "save-unchanged", **printer())
def save_unchanged(session):
    window = StatusWatchWindow(session)
    table = PrinterTable(session)
    window.pick(0, 2)  # the default again: still unchanged against -1
    before = len(session.requests())
    window.click(ids.IDC_SAVE)
    wait_for(lambda: True if window.report() == table.save_log({}) else None, 10, "Save's log")
    check_equal(session.requests()[before:], [], "nothing sent")
    check(window.controls()[ids.IDC_SAVE]["enabled"], "Save is enabled again")
    check_equal(session.message_boxes(window.hwnd), [], "no message")
    session.screenshot("unchanged")
    window.close()


def restore_scenario(name, answer):
    @scenario(PROGRAM, name, **printer())
    def run(session):
        window = StatusWatchWindow(session)
        before = len(session.requests())
        window.click(ids.IDC_RESTORE_DEFAULTS)
        box = wait_box(session, window.hwnd)
        check_equal((box["text"], box["caption"]), (CONFIRM_DEFAULTS, CONFIRM_DEFAULTS_CAPTION), "the question")
        check(not window.controls()[ids.IDC_RESTORE_DEFAULTS]["enabled"],
              "Restore defaults is disabled while it asks")
        buttons = sorted(c["id"] for c in box["children"].values() if c["class"] == "Button")
        check_equal(buttons, [IDYES, IDNO], "Yes and No")
        session.screenshot("question")
        dismiss(session, box, answer)
        if answer == IDNO:
            wait_for(lambda: True if window.controls()[ids.IDC_RESTORE_DEFAULTS]["enabled"] else None, 10,
                     "the button back")
            check_equal(session.requests()[before:], [], "nothing sent after No")
            check_equal(session.message_boxes(window.hwnd), [], "no message after No")
            window.close()
            return
        done = wait_box(session, window.hwnd, seen={box["hwnd"]})
        check_equal((done["text"], done["caption"]), (SETTINGS_SAVED, CAPTION), "the success message")
        check_equal(session.requests()[before:],
                    ["OpenUSBPort -> 1", "UsbPrinterSetCmd 18 01 01 08 09 0A 0B 0C -> 1"], "only the 8-byte request")
        check("factory-resets 1" in session.printer_state.read_text(), "the printer restored its defaults")
        dismiss(session, done)
        program_ended(session)


restore_scenario("restore-yes", IDYES)
restore_scenario("restore-no", IDNO)


@scenario(PROGRAM, "no-tables", **printer("no-data-block"))
def no_tables(session):
    """Save and Restore defaults before any table was read send nothing and leave the program open."""
    window = StatusWatchWindow(session)
    status = window.status()
    check_equal((status[ids.IDC_STATUS_REPORT]["text"], status[ids.IDC_FIRMWARE_GROUP]["text"]),
                ("", FIRMWARE_GROUP_CAPTION), "the pages stay empty")
    window.click(ids.IDC_UPDATE_STATUS)  # a report with some text to be cleared
    wait_for(lambda: True if window.report() != "" else None, 10, "the refresh")
    before = len(session.requests())
    window.click(ids.IDC_SAVE)
    wait_for(lambda: True if window.report() == "" else None, 10, "Save to clear the report box")
    window.click(ids.IDC_RESTORE_DEFAULTS)
    box = wait_box(session, window.hwnd)
    check_equal(box["text"], CONFIRM_DEFAULTS, "the question")
    dismiss(session, box, IDYES)
    wait_for(lambda: True if window.buttons_enabled() == (True, True) else None, 10, "both buttons back")
    check_equal(session.message_boxes(window.hwnd), [], "no message")
    check_equal(session.requests()[before:], [], "nothing sent")
    session.screenshot("nothing-read")
    window.close()


# --- the printer coming and going ----------------------------------------------

@scenario(PROGRAM, "device-change", **printer())
def device_change(session):
    """After a full start-up: removal and arrival switch the buttons, and no read runs again."""
    window = StatusWatchWindow(session)
    before = len(session.requests())
    window.send_device_change(DBT_DEVICEREMOVECOMPLETE)
    check_equal(window.buttons_enabled(), (False, False), "buttons after a removal")
    session.screenshot("removed")
    window.send_device_change(DBT_DEVICEARRIVAL)
    check_equal(window.buttons_enabled(), (True, True), "buttons after an arrival")
    check_equal(session.requests()[before:], ["OpenUSBPort -> 1"], "an arrival only probes once the tables are read")
    window.send_device_change(DBT_DEVNODES_CHANGED)
    check_equal(session.requests()[before:], ["OpenUSBPort -> 1"], "other events do nothing")
    window.close()


def send_while_a_box_opens(session, window, event):
    """An arrival carries data, so it can only be sent; the send runs out while the box it opens
    waits, and its answer is read and dropped."""
    session.driver.stdin.write(f"send {window.hwnd} {WM_DEVICECHANGE} {event} 0\n".encode())
    session.driver.stdin.flush()
    session.answers.read_line(15)


@scenario(PROGRAM, "device-retry", **printer("no-data-block"))
def device_retry(session):
    """A start-up whose data block fails: arrivals retry the reads until a failed probe."""
    window = StatusWatchWindow(session)
    check_equal(sent(session), ["OpenUSBPort", "OpenUSBPort", get(0, 3, 512)], "start-up stops after the check")
    check_equal(window.rows()[0], [], "the parameter page stays empty")
    session.screenshot("empty")
    before = len(session.requests())
    window.send_device_change(DBT_DEVICEARRIVAL)
    check_equal(sent(session)[before:], ["OpenUSBPort", "OpenUSBPort", get(0, 3, 512)], "an arrival retries")

    # The library goes: the arrival's probe fails and PrinterFlags drops to 0.
    library = session.app / "PrnUsbLink.dll"
    library.rename(session.app / "PrnUsbLink.dll.away")
    window.send_device_change(DBT_DEVICEREMOVECOMPLETE)
    check_equal(window.buttons_enabled(), (False, False), "buttons after a removal")
    send_while_a_box_opens(session, window, DBT_DEVICEARRIVAL)
    box = wait_box(session, window.hwnd)
    check_equal((box["text"], box["caption"]), (LIBRARY_MISSING, CAPTION), "the library message")
    dismiss(session, box)
    check_equal(window.buttons_enabled(), (False, False), "a failed probe leaves the buttons")

    # Back again: the buttons come back, but no read runs any more.
    (session.app / "PrnUsbLink.dll.away").rename(library)
    before = len(session.requests())
    window.send_device_change(DBT_DEVICEARRIVAL)
    check_equal(window.buttons_enabled(), (True, True), "buttons after the arrival")
    check_equal(session.requests()[before:], ["OpenUSBPort -> 1"], "no reads once PrinterFlags is 0")
    window.close()


@scenario(PROGRAM, "input-during-message-box", **printer("bad-check"))
def input_during_message_box(session):
    """While a message box is open inside the start-up reads (the library loaded for the data
    block), an arrival waits until the reads have ended and then only probes; clicks on Save,
    Restore defaults and the refresh button are refused; no table is read twice."""
    first = startup_box(session)
    check_equal(first["text"], EDS_DATA_BAD, "a box inside the data block's exchange")
    main = first["owner"]
    window_tab = session.children(main)[ids.IDC_TAB]["hwnd"]
    status_page = next(p["hwnd"] for p in session.child_list(window_tab)
                       if ids.IDC_FIRMWARE_GROUP in session.children(p["hwnd"]))
    check_equal(session.ask(f"send {main} {WM_DEVICECHANGE} {DBT_DEVICEARRIVAL} 0")["result"], 1,
                "the arrival's result while the box is open")
    send_click(session, main, ids.IDC_SAVE)
    send_click(session, main, ids.IDC_RESTORE_DEFAULTS)
    send_click(session, status_page, ids.IDC_UPDATE_STATUS)
    session.screenshot("box-with-input")
    check_equal([b["text"] for b in session.message_boxes(main)], [EDS_DATA_BAD], "only the first box is open")
    dismiss(session, first)
    second = startup_box(session, seen={first["hwnd"]})
    check(second["text"].startswith("cr:0x"), f"the second box of the check: {second['text']}")
    dismiss(session, second)

    window = StatusWatchWindow(session)
    table = PrinterTable(session)
    # The deferred arrival probes after the whole start-up; the tables are read, so no reads follow.
    expected = table.startup_requests() + ["OpenUSBPort"]
    wait_for(lambda: True if len(sent(session)) >= len(expected) else None, 10, "the arrival's probe")
    check_equal(sent(session), expected, "start-up requests, then the arrival's probe alone")
    check_equal(session.message_boxes(window.hwnd), [], "no other box: no second check, no question, no Save")
    check_equal(window.rows()[0], table.rows(), "the parameter page, built once")
    window.close()


@scenario(PROGRAM, "library-gone-refresh", **printer())
def library_gone_refresh(session):
    """The library vanishes after the start-up: a refresh makes two exchanges (status words and
    network identity) but tells the user once."""
    window = StatusWatchWindow(session)
    before = window.report()
    (session.app / "PrnUsbLink.dll").rename(session.app / "PrnUsbLink.dll.away")
    for refresh in (1, 2):
        window.click(ids.IDC_UPDATE_STATUS)
        box = wait_box(session, window.hwnd)
        check_equal((box["text"], box["caption"]), (LIBRARY_MISSING, CAPTION), f"the message of refresh {refresh}")
        session.screenshot(f"refresh-{refresh}")
        dismiss(session, box)
        wait_for(lambda: True if window.status()[ids.IDC_UPDATE_STATUS]["enabled"] else None, 10, "the refresh's end")
        check_equal(session.message_boxes(window.hwnd), [], f"one message for refresh {refresh}")
    check_equal(window.report(), before, "the report is built from the previous data")
    window.close()


@scenario(PROGRAM, "misbehaving", **printer("misbehaving"))
def misbehaving(session):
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
    window = StatusWatchWindow(session)
    check_equal(owner, window.hwnd, "the boxes belong to the main window")
    check_equal(window.status()[ids.IDC_FIRMWARE_GROUP]["text"], FIRMWARE_GROUP_CAPTION,
                "no firmware caption from a refused reply")
    check_equal(window.rows()[0], [], "no rows from a refused page list")
    check_equal(window.gauge()[:2], (0, 0), "no drum from a refused status reply")
    session.screenshot("status-tab")
    window.close()


@scenario(PROGRAM, "about-box", **printer())
def about_box(session):
    window = StatusWatchWindow(session)
    choose_about_item(session, window.hwnd)
    about = session.owned_dialog(window.hwnd, ABOUT_CAPTION)
    texts, buttons, icons = about_box_contents(session, about)
    check_equal(texts, ["StatusWatch，1.0 版"], "about box texts")
    check_equal(buttons, [(IDOK, "确定")], "about box buttons")
    check_equal(icons, 1, "about box icon controls")
    session.screenshot("about-box")
    session.ask(f"click {about['hwnd']} {IDOK}")
    session.wait_gone(about["hwnd"], "the about box")
    window.close()
