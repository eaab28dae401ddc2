#!/usr/bin/env python3
"""Draws the placeholder application icon (256 x 256 PNG): a dark rounded
tile with a short piano keyboard and an accent bar in the tool's colours.
The package takes its icon from resources/icon/quillon-midi-control.png;
the finished logo artwork replaces that file, and this script is then no
longer needed.

Usage: scripts/make-placeholder-icon.py [OUTPUT.png]"""
import struct
import sys
import zlib

SIZE = 256
SUB = 4  # samples per pixel side, for smooth edges

BACKGROUND = (0x2E, 0x33, 0x33)
FRAME = (0x80, 0x80, 0x80)
WHITE_KEY = (0xD3, 0xD3, 0xD3)
BLACK_KEY = (0x12, 0x14, 0x14)
ACCENT = (0xDE, 0x6A, 0x40)


def inside_rounded(x, y, left, top, right, bottom, radius):
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


KEYS_LEFT, KEYS_RIGHT, KEYS_TOP, KEYS_BOTTOM = 40, 216, 92, 204
WHITE_COUNT = 7
WHITE_WIDTH = (KEYS_RIGHT - KEYS_LEFT) / WHITE_COUNT
BLACK_AFTER = (0, 1, 3, 4, 5)  # black keys follow these white keys (C D F G A)


def colour_at(x, y):
    """Colour and coverage of one sample point, or None outside the tile."""
    if not inside_rounded(x, y, 8, 8, 248, 248, 44):
        return None
    if inside_rounded(x, y, 40, 52, 216, 72, 6):
        return ACCENT
    if KEYS_LEFT <= x < KEYS_RIGHT and KEYS_TOP <= y < KEYS_BOTTOM:
        for k in BLACK_AFTER:
            centre = KEYS_LEFT + (k + 1) * WHITE_WIDTH
            if abs(x - centre) < WHITE_WIDTH * 0.32 and y < KEYS_TOP + 68:
                return BLACK_KEY
        offset = (x - KEYS_LEFT) % WHITE_WIDTH
        if offset < 2.5:
            return FRAME
        return WHITE_KEY
    return BACKGROUND


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            r = g = b = a = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    c = colour_at(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            if a:
                row += bytes((r // a, g // a, b // a, a * 255 // (SUB * SUB)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "resources/icon/quillon-midi-control.png"
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(), 9)) + chunk(b"IEND", b"")
    with open(output, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
