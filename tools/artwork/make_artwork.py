#!/usr/bin/env python3
"""Draws DriverSetup's pictures at build time:

  background.bmp  598 x 398, 32 bits: light grey field, blue and silver curves
                  along the bottom edge, two thin blue lines at the upper right
  logo.bmp        150 x 45, 24 bits: the maker's name in blue on white
  DriverSetup.ico 48 x 48, 32 bits with alpha: a printer
  StatusWatch.ico the same printer, StatusWatch's icon

Usage: make_artwork.py OUTPUT_DIR
"""
import math
import os
import struct
import sys

GREY_FIELD = (0xE9, 0xEB, 0xEF)
BLUE = (0x1F, 0x4E, 0xA8)
LIGHT_BLUE = (0x5C, 0x8F, 0xD6)
SILVER = (0xC2, 0xC7, 0xCF)
WHITE = (0xFF, 0xFF, 0xFF)


class Canvas:
    def __init__(self, width, height, colour, alpha=255):
        self.width, self.height = width, height
        self.pixels = [[colour + (alpha,) for _ in range(width)] for _ in range(height)]

    def put(self, x, y, colour, alpha=255):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour + (alpha,)

    def fill(self, left, top, right, bottom, colour, alpha=255):
        for y in range(max(top, 0), min(bottom, self.height)):
            for x in range(max(left, 0), min(right, self.width)):
                self.pixels[y][x] = colour + (alpha,)

    def rows_bottom_up(self):
        return reversed(self.pixels)


def bmp_bytes(canvas, bits):
    bytes_per_pixel = bits // 8
    row_size = (canvas.width * bytes_per_pixel + 3) & ~3
    data = bytearray()
    for row in canvas.rows_bottom_up():
        line = bytearray()
        for r, g, b, a in row:
            line += bytes((b, g, r, a)) if bits == 32 else bytes((b, g, r))
        line += b"\0" * (row_size - len(line))
        data += line
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, bits, 0, len(data), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return header + info + data


def ico_bytes(canvas):
    pixels = bytearray()
    for row in canvas.rows_bottom_up():
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_row = ((canvas.width + 31) // 32) * 4
    mask = b"\0" * (mask_row * canvas.height)  # alpha decides; the mask shows everything
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height * 2, 1, 32, 0,
                       len(pixels) + len(mask), 0, 0, 0, 0)
    image = info + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", canvas.width % 256, canvas.height % 256, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def blend(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def draw_background():
    canvas = Canvas(598, 398, GREY_FIELD)
    # Bands of colour between curves along the bottom edge.
    for x in range(canvas.width):
        phase = x / canvas.width * math.pi
        silver_top = 330 + 22 * math.sin(phase * 1.6 + 0.4)
        blue_top = 350 + 18 * math.sin(phase * 1.3 + 1.2)
        light_top = 372 + 10 * math.sin(phase * 2.1 + 0.2)
        for y in range(int(silver_top), canvas.height):
            if y >= light_top:
                colour = LIGHT_BLUE
            elif y >= blue_top:
                colour = blend(BLUE, LIGHT_BLUE, (y - blue_top) / 40)
            else:
                colour = blend(SILVER, GREY_FIELD, 0.3 * (1 - (y - silver_top) / 30))
            canvas.put(x, y, colour)
    # Two thin blue lines at the upper right.
    for x in range(380, canvas.width):
        canvas.put(x, 28, BLUE)
        canvas.put(x, 33, LIGHT_BLUE)
    return canvas


# 5 x 7 capitals for the maker's name.
GLYPHS = {
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
}


def draw_text(canvas, text, left, top, scale, colour):
    for index, letter in enumerate(text):
        glyph = GLYPHS[letter]
        origin = left + index * 6 * scale
        for row, bits in enumerate(glyph):
            for column, bit in enumerate(bits):
                if bit == "1":
                    canvas.fill(origin + column * scale, top + row * scale,
                                origin + (column + 1) * scale, top + (row + 1) * scale, colour)


def draw_logo():
    canvas = Canvas(150, 45, WHITE)
    draw_text(canvas, "VENNHOLT", 4, 6, 3, BLUE)
    canvas.fill(4, 33, 142, 36, BLUE)
    canvas.fill(4, 38, 100, 40, LIGHT_BLUE)
    return canvas


def draw_icon():
    canvas = Canvas(48, 48, (0, 0, 0), alpha=0)
    canvas.fill(12, 4, 36, 18, WHITE)          # paper coming in
    canvas.fill(4, 16, 44, 36, BLUE)           # body
    canvas.fill(6, 18, 42, 22, LIGHT_BLUE)     # top edge
    canvas.fill(34, 25, 39, 29, (0x7C, 0xE0, 0x5A))  # ready lamp
    canvas.fill(10, 30, 38, 44, WHITE)         # the printed page
    for y in (34, 37, 40):
        canvas.fill(13, y, 35, y + 1, SILVER)
    return canvas


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "background.bmp"), "wb") as f:
        f.write(bmp_bytes(draw_background(), 32))
    with open(os.path.join(out, "logo.bmp"), "wb") as f:
        f.write(bmp_bytes(draw_logo(), 24))
    for icon in ("DriverSetup.ico", "StatusWatch.ico"):
        with open(os.path.join(out, icon), "wb") as f:
            f.write(ico_bytes(draw_icon()))


if __name__ == "__main__":
    main()
