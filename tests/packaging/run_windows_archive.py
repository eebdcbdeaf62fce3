#!/usr/bin/env python3
"""Both programs of the x86-64 test archive start from the unpacked folder under Wine.

  run_windows_archive.py --wine W --wineserver S --uidriver U --printer PrnUsbLink.dll
                         --difxapi difxapi.dll --archive ZIP --work DIR [--template PREFIX]

The archive is unpacked as a user would; the simulated printer (PrnUsbLink.dll)
and a DIFxAPI double go beside the programs, as the maker's files would. Then,
on a private Xvfb screen and Wine prefix (a copy of TEMPLATE when given):
StatusWatch.exe opens its window, reads the simulated printer and writes
dat.bin into the unpacked folder; DriverSetup.exe opens its window. Both are
closed again. The UI driver (tools/uidriver) finds the windows.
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
import zipfile

STATUS_WATCH_TITLE = "Vennholt 激光打印机状态监视器V1.0.6"
DRIVER_SETUP_TITLE = "Vennholt 激光打印机驱动安装向导"
WM_CLOSE = 0x0010


class Failure(Exception):
    pass


def wait_for(probe, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = probe()
        if result:
            return result
        time.sleep(0.2)
    raise Failure(f"timed out waiting for {what}")


def stop_group(process):
    if process is None or process.poll() is not None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
            process.wait(timeout=5)
            return
        except ProcessLookupError:
            return
        except subprocess.TimeoutExpired:
            continue


def start_xvfb():
    """Xvfb on a free display: neither its lock file nor its socket may exist."""
    for number in random.sample(range(100, 1000), 20):
        if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
            continue
        with open("/proc/net/unix", encoding="utf-8", errors="replace") as sockets:
            if f"@/tmp/.X11-unix/X{number}" in sockets.read():
                continue
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        answer = b""
        deadline = time.monotonic() + 15
        while not answer.endswith(b"\n") and time.monotonic() < deadline:
            if not select.select([read_end], [], [], deadline - time.monotonic())[0]:
                break
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            answer += chunk
        os.close(read_end)
        if answer.decode().strip() == str(number) and xvfb.poll() is None:
            return xvfb, f":{number}"
        stop_group(xvfb)
    raise Failure("found no free X display")


class UiDriver:
    def __init__(self, wine, uidriver, cwd, env):
        with open(pathlib.Path(cwd) / "uidriver.err", "wb") as err:
            self.process = subprocess.Popen([wine, str(uidriver)], cwd=cwd, env=env, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=err, start_new_session=True)
        self.buffer = b""

    def ask(self, command, timeout=15):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.process.stdout], [], [], remaining)[0]:
                raise Failure(f"the UI driver did not answer '{command}'")
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                raise Failure("the UI driver ended")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        answer = json.loads(line.decode("utf-8"))
        if not answer.get("ok"):
            raise Failure(f"UI driver: {command}: {answer.get('error')}")
        return answer

    def window_titled(self, start):
        return next((w for w in self.ask("top")["windows"] if w["text"].startswith(start)), None)


def run_program(driver, wine, folder, env, program, title, output):
    with open(output, "wb") as out:
        process = subprocess.Popen([wine, program], cwd=folder, env=env, stdout=out, stderr=subprocess.STDOUT,
                                   start_new_session=True)
    try:
        window = wait_for(lambda: driver.window_titled(title), 60, f"{program}'s window")
        print(f"ok: {program} from the unpacked folder shows its window \"{window['text'].strip()}\"")
        return process, window
    except Failure:
        stop_group(process)
        raise


def close(driver, process, window, program):
    driver.ask(f"post {window['hwnd']} {WM_CLOSE} 0 0")
    wait_for(lambda: process.poll() is not None, 30, f"{program} to end")
    print(f"ok: {program} ended when its window was closed")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("--wine", "--wineserver", "--uidriver", "--printer", "--difxapi", "--archive", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--template")
    args = parser.parse_args()
    args.uidriver = pathlib.Path(args.uidriver).resolve()  # Wine runs it from the work folder
    work = pathlib.Path(args.work).resolve()
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)

    with zipfile.ZipFile(args.archive) as archive:
        archive.extractall(work)
    folder = work / pathlib.Path(args.archive).name[:-len(".zip")]
    shutil.copy2(args.printer, folder / "PrnUsbLink.dll")
    shutil.copy2(args.difxapi, folder / "difxapi.dll")

    prefix = work / "prefix"
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEARCH="win64", LC_ALL="zh_CN.UTF-8",
               WINEDLLOVERRIDES="difxapi=n", VX_DOUBLE_LOG="Z:" + str(work / "setup-calls.log").replace("/", "\\"),
               VX_SIM_SCENARIO="normal", VX_SIM_LOG=str(work / "printer-requests.log"),
               VX_SIM_STATE=str(work / "printer.state"))
    env.pop("DISPLAY", None)
    xvfb = driver = None
    processes = []
    try:
        if args.template and pathlib.Path(args.template).exists():
            shutil.copytree(args.template, prefix, symlinks=True)
        else:
            subprocess.run([args.wine, "wineboot", "-i"], env=env, check=True, timeout=180,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run([args.wineserver, "-w"], env=env, check=True, timeout=60)
            with open(prefix / "user.reg", "a", encoding="utf-8") as hive:  # no window manager: unmanaged windows
                hive.write(f'\n[Software\\\\Wine\\\\X11 Driver] {int(time.time())}\n"Managed"="N"\n')
        xvfb, display = start_xvfb()
        env["DISPLAY"] = display
        driver = UiDriver(args.wine, args.uidriver, work, env)
        wait_for(lambda: driver.ask("ready", timeout=90)["ready"], 90, "the Wine desktop")

        process, window = run_program(driver, args.wine, folder, env, "StatusWatch.exe", STATUS_WATCH_TITLE,
                                      work / "StatusWatch.out")
        processes.append(process)
        requests = work / "printer-requests.log"
        wait_for(lambda: (folder / "dat.bin").exists(), 30, "dat.bin in the unpacked folder")
        if "OpenUSBPort" not in requests.read_text(encoding="utf-8", errors="replace"):
            raise Failure("StatusWatch did not talk to the PrnUsbLink.dll beside it")
        print("ok: StatusWatch read the simulated printer beside it and wrote dat.bin into its folder")
        close(driver, process, window, "StatusWatch.exe")

        process, window = run_program(driver, args.wine, folder, env, "DriverSetup.exe", DRIVER_SETUP_TITLE,
                                      work / "DriverSetup.out")
        processes.append(process)
        close(driver, process, window, "DriverSetup.exe")
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        if driver is not None and driver.process.poll() is None:
            try:
                driver.process.stdin.write(b"quit\n")
                driver.process.stdin.flush()
            except OSError:
                pass
        if prefix.exists():
            subprocess.run([args.wineserver, "-k"], env=env, timeout=30, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        for process in [*processes, driver.process if driver else None, xvfb]:
            stop_group(process)
    shutil.rmtree(prefix, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
