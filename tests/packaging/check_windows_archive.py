#!/usr/bin/env python3
"""Checks the Windows archive as a user unpacks it.

  check_windows_archive.py ARCHIVE VERSION [--x86-64-test]

The archive holds one folder named after it with exactly StatusWatch.exe,
DriverSetup.exe, README.txt and LICENSE.txt. Each program must be a Windows
graphical program of the right machine (StatusWatch 32-bit and DriverSetup
64-bit as shipped; both 64-bit in the x86-64 test archive), with a version
resource carrying VERSION and a manifest asking for the right rights.
"""
import pathlib
import struct
import sys
import tempfile
import zipfile
from xml.etree import ElementTree

MACHINE_I386, MACHINE_AMD64 = 0x14C, 0x8664
SUBSYSTEM_WINDOWS_GUI = 2
RT_VERSION, RT_MANIFEST = 16, 24
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"

failures = []


def check(condition, message):
    print(("ok: " if condition else "FAIL: ") + message)
    if not condition:
        failures.append(message)


class PeFile:
    """The few parts of a PE image the checks need: header fields and resources."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            size, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((rva, max(size, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def resource(self, type_id):
        """The first resource of a type (any name, any language), or None."""
        if not self.resource_rva:
            return None
        base = self.offset(self.resource_rva)
        entry = self._entry(base, base, type_id)
        for _ in range(2):  # name level, then language level: take the first
            if entry is None or not entry & 0x80000000:
                return None
            entry = self._entry(base, base + (entry & 0x7FFFFFFF), None)
        if entry is None:
            return None
        rva, size = struct.unpack_from("<II", self.data, base + entry)
        at = self.offset(rva)
        return self.data[at:at + size]

    def _entry(self, base, directory, wanted):
        named, numbered = struct.unpack_from("<HH", self.data, directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
            if wanted is None or (not name & 0x80000000 and name == wanted):
                return target
        return None


def version_info(block):
    """The fixed file and product versions and the strings of a VS_VERSIONINFO block."""
    strings = {}

    def walk(at, end, depth):
        while at + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", block, at)
            if length == 0:
                break
            key_end = at + 6
            while block[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = block[at + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            if depth == 3 and kind == 1:
                strings[key] = block[value_at:value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
            if depth < 3:
                children = value_at + (value_length if kind == 0 else 2 * value_length)
                walk((children + 3) & ~3, at + length, depth + 1)
            at = (at + length + 3) & ~3

    signature_at = block.find(struct.pack("<I", FIXED_FILE_INFO_SIGNATURE))
    if signature_at < 0:
        return None, None, strings
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", block, signature_at + 8)
    walk(0, len(block), 0)

    def numbers(ms, ls):
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    return numbers(file_ms, file_ls), numbers(product_ms, product_ls), strings


def windows_version(version):
    parts = version.split(".") + ["0"] * 4
    return ".".join(parts[:4])


def check_program(path, machine, level, version):
    name = path.name
    pe = PeFile(path.read_bytes())
    check(pe.machine == machine, f"{name}: machine {pe.machine:#x}, expected {machine:#x}")
    check(pe.subsystem == SUBSYSTEM_WINDOWS_GUI, f"{name}: Windows graphical subsystem ({pe.subsystem})")

    block = pe.resource(RT_VERSION)
    check(block is not None, f"{name}: has a version resource")
    if block is not None:
        file_version, product_version, strings = version_info(block)
        four = windows_version(version)
        check(file_version == four, f"{name}: file version {file_version}, expected {four}")
        check(product_version == four, f"{name}: product version {product_version}, expected {four}")
        for key, expected in (("FileVersion", version), ("ProductVersion", version),
                              ("OriginalFilename", name), ("InternalName", name)):
            check(strings.get(key) == expected, f"{name}: {key} {strings.get(key)!r}, expected {expected!r}")

    manifest = pe.resource(RT_MANIFEST)
    check(manifest is not None, f"{name}: has a manifest")
    if manifest is not None:
        root = ElementTree.fromstring(manifest)
        requested = root.find(f".//{ASM_V3}requestedExecutionLevel")
        got = requested.get("level") if requested is not None else None
        check(got == level, f"{name}: manifest asks for {got}, expected {level}")
        identity = root.find(f"{ASM_V1}assemblyIdentity")
        architecture = {MACHINE_I386: "x86", MACHINE_AMD64: "amd64"}[machine]
        check(identity is not None and identity.get("processorArchitecture") == architecture,
              f"{name}: manifest's processor architecture is {architecture}")
        check(identity is not None and identity.get("version") == windows_version(version),
              f"{name}: manifest's assembly version is {windows_version(version)}")


def check_read_me(path, version):
    raw = path.read_bytes()
    check(raw.startswith(b"\xef\xbb\xbf"), "README.txt: UTF-8 with a byte order mark (Notepad)")
    check(b"\r\n" in raw and b"\n" not in raw.replace(b"\r\n", b""), "README.txt: CRLF line ends")
    text = raw.decode("utf-8-sig")
    for needle in ("中文", "English", "StatusWatch.exe", "DriverSetup.exe", "PrnUsbLink.dll", "VX-3000.inf",
                   "管理员权限", "administrator rights", "打印机厂商", "printer's maker", "LICENSE.txt", version):
        check(needle in text, f"README.txt mentions {needle}")


def main():
    archive, version = pathlib.Path(sys.argv[1]), sys.argv[2]
    x86_64_test = "--x86-64-test" in sys.argv[3:]
    folder = archive.name[:-len(".zip")]
    if not archive.exists():
        print(f"FAIL: {archive} is missing: make it with cmake --build --preset win32 (or win64) --target package")
        return 1
    with zipfile.ZipFile(archive) as zipped, tempfile.TemporaryDirectory() as unpacked:
        names = sorted(n for n in zipped.namelist() if not n.endswith("/"))
        expected = sorted(f"{folder}/{n}" for n in ("StatusWatch.exe", "DriverSetup.exe", "README.txt", "LICENSE.txt"))
        check(names == expected, f"archive holds {names}, expected {expected}")
        zipped.extractall(unpacked)
        root = pathlib.Path(unpacked) / folder
        status_watch_machine = MACHINE_AMD64 if x86_64_test else MACHINE_I386
        if (root / "StatusWatch.exe").exists():
            check_program(root / "StatusWatch.exe", status_watch_machine, "asInvoker", version)
        if (root / "DriverSetup.exe").exists():
            check_program(root / "DriverSetup.exe", MACHINE_AMD64, "requireAdministrator", version)
        if (root / "README.txt").exists():
            check_read_me(root / "README.txt", version)
        if (root / "LICENSE.txt").exists():
            check("MIT License" in (root / "LICENSE.txt").read_text(encoding="utf-8"), "LICENSE.txt: the MIT licence")
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
