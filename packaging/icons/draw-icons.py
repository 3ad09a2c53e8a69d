#!/usr/bin/env python3
"""Draws the program's icon, a row of books on a shelf, at every size the desktop asks for.

16 and 32 pixels are the window's own icon (src/resources/Books16.xpm and Books32.xpm), pixel
for pixel. The larger sizes lay the same six books out on their own pixel grid, with outlines,
bands and shading chosen for that size, so that nothing is a blown-up copy of a smaller one.

Run it from anywhere after changing a picture; it rewrites hicolor/NxN/apps/zelmora05.png
beside itself, and zelmora05.ico, the same pictures as the Windows programs' icon. Only
Python's standard library is needed.
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "..", "src", "resources")

BLACK = (0, 0, 0)
YELLOW = (0xFF, 0xFF, 0x00)
YELLOW_SHADE = (0xC0, 0xB0, 0x00)
YELLOW_LIGHT = (0xFF, 0xFF, 0xA0)
GREY = (0x80, 0x80, 0x80)
GREY_LIGHT = (0xC0, 0xC0, 0xC0)
GREY_DARK = (0x50, 0x50, 0x50)

# Each book: its colour (base, light, dark), its left and right outline columns and its top
# row on the 32-pixel grid, and the row of its own band near the top. Every book stands on
# row 28 and all share a second band at row 24, as in Books32.xpm.
BOOKS = [
    ((0xFF, 0x00, 0x00), (0xFF, 0x70, 0x70), (0xA8, 0x00, 0x00), 1, 6, 6, 9),
    ((0x00, 0x80, 0x00), (0x40, 0xB8, 0x40), (0x00, 0x50, 0x00), 6, 10, 3, 6),
    ((0x00, 0x00, 0x80), (0x38, 0x38, 0xC8), (0x00, 0x00, 0x50), 10, 16, 8, 11),
    ((0x80, 0x80, 0x00), (0xB8, 0xB8, 0x38), (0x50, 0x50, 0x00), 16, 20, 4, 7),
    ((0x80, 0x00, 0x80), (0xB8, 0x40, 0xB8), (0x50, 0x00, 0x50), 20, 25, 7, 10),
    ((0x00, 0x80, 0x80), (0x38, 0xB8, 0xB8), (0x00, 0x50, 0x50), 25, 30, 2, 5),
]
COMMON_BAND = 24
BASE = 28


def read_xpm(name):
    """The pixels of one of our XPM pictures: a list of rows of (r, g, b, a)."""
    with open(os.path.join(RESOURCES, name), encoding="ascii") as f:
        strings = [line.split('"')[1] for line in f if line.startswith('"')]
    width, height, colours, per = (int(v) for v in strings[0].split())
    palette = {}
    for entry in strings[1 : 1 + colours]:
        key, value = entry[:per], entry[per:].split()[-1]
        palette[key] = (0, 0, 0, 0) if value == "None" else (
            int(value[1:3], 16), int(value[3:5], 16), int(value[5:7], 16), 255)
    rows = strings[1 + colours : 1 + colours + height]
    return [[palette[row[i : i + per]] for i in range(0, width * per, per)] for row in rows]


class Canvas:
    def __init__(self, size):
        self.size = size
        self.pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]

    def fill(self, left, top, right, bottom, colour, alpha=255):
        """Fills columns left..right-1 and rows top..bottom-1."""
        for y in range(max(0, top), min(self.size, bottom)):
            row = self.pixels[y]
            for x in range(max(0, left), min(self.size, right)):
                if alpha == 255:
                    row[x] = colour + (255,)
                else:
                    r, g, b, a = row[x]
                    k = alpha / 255
                    out = min(255, a + alpha)
                    row[x] = (round(r * (1 - k) + colour[0] * k), round(g * (1 - k) + colour[1] * k),
                              round(b * (1 - k) + colour[2] * k), out)


def draw(size):
    """The row of books laid out for SIZE pixels."""
    c = Canvas(size)
    scale = size / 32
    # Outline width: one pixel up to 48, then growing slower than the picture.
    line = 1 if size <= 48 else 2 if size <= 64 else 3 if size <= 128 else 5

    def at(v):
        return round(v * scale)

    base_top = at(BASE)
    for colour, light, dark, left, right, top, band in BOOKS:
        x0, x1 = at(left), at(right) + line  # outline columns are shared between neighbours
        y0 = at(top)
        c.fill(x0, y0, x1, base_top + line, BLACK)
        ix0, ix1, iy0 = x0 + line, x1 - line, y0 + line
        c.fill(ix0, iy0, ix1, base_top, colour)
        inner = ix1 - ix0
        # Light falls from the left: a lit stripe, and a shaded one on the right.
        lit = max(1, inner // 4)
        c.fill(ix0, iy0, ix0 + lit, base_top, light)
        if size >= 64:
            c.fill(ix1 - max(1, inner // 5), iy0, ix1, base_top, dark)
        # The bands: the book's own near the top and the one all books share near the foot.
        thick = max(2, at(1.4))
        for row in (band, COMMON_BAND):
            by = at(row)
            if size >= 64:
                rule = max(1, line - 1)
                c.fill(ix0, by - rule, ix1, by + thick + rule, dark)
            c.fill(ix0, by, ix1, by + thick, YELLOW)
            c.fill(ix0, by, ix0 + lit, by + thick, YELLOW_LIGHT)
            if size >= 64:
                c.fill(ix1 - max(1, inner // 5), by, ix1, by + thick, YELLOW_SHADE)
        # A title label between the bands, with lines of lettering, on the large sizes.
        if size >= 128:
            label_top = at(band) + thick + at(2.2)
            label_bottom = label_top + at(4.5)
            lx0, lx1 = ix0 + max(2, inner // 6), ix1 - max(2, inner // 6)
            c.fill(lx0 - line + 1, label_top - line + 1, lx1 + line - 1, label_bottom + line - 1,
                   BLACK)
            c.fill(lx0, label_top, lx1, label_bottom, (0xF4, 0xEC, 0xC8))
            step = max(3, at(0.9))
            for ty in range(label_top + step, label_bottom - step // 2, step):
                c.fill(lx0 + max(1, inner // 10), ty, lx1 - max(1, inner // 10),
                       ty + max(1, step // 3), GREY_DARK)
        # Page ends show above the lowest band on the largest size.
        if size >= 256:
            for k in range(3):
                gy = at(COMMON_BAND) - at(1.6) - k * at(0.7)
                c.fill(ix0 + lit, gy, ix1 - lit, gy + 1, dark)
    # The shelf: a black edge under the books, the grey board, a black foot line.
    board_top = base_top + line
    board_bottom = at(BASE + 2) + line
    if size < 64:
        c.fill(0, board_top, size, board_bottom, GREY)
    else:
        c.fill(0, board_top, size, board_bottom, GREY)
        c.fill(0, board_top, size, board_top + max(1, line // 2 + 1), GREY_LIGHT)
        c.fill(0, board_bottom - max(1, line // 2 + 1), size, board_bottom, GREY_DARK)
    c.fill(0, board_bottom, size, board_bottom + line, BLACK)
    return c.pixels


def png_bytes(pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    return png


def write_png(path, pixels):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png_bytes(pixels))


def write_ico(path, pictures):
    """An icon file of PNG images, one for each size, smallest first (Windows Vista and later
    read PNG images at every size)."""
    images = [(size, png_bytes(pixels)) for size, pixels in sorted(pictures.items())]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        # A size of 256 is written as 0; 32 bits a pixel, one plane.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png),
                               offset + len(data))
        data += png
    with open(path, "wb") as f:
        f.write(header + entries + data)


def main():
    pictures = {16: read_xpm("Books16.xpm"), 32: read_xpm("Books32.xpm")}
    for size in (48, 64, 128, 256):
        pictures[size] = draw(size)
    for size, pixels in sorted(pictures.items()):
        write_png(os.path.join(HERE, "hicolor", f"{size}x{size}", "apps", "zelmora05.png"), pixels)
    write_ico(os.path.join(HERE, "zelmora05.ico"), pictures)


if __name__ == "__main__":
    main()
