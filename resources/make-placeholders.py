#!/usr/bin/env python3
"""Writes the placeholder pictures and animations of the resource bundle.

Each picture is a flat square in a colour of its own with a light ring, so a
view shows which name it loaded. The user interface replaces them with drawn
ones. Run from this folder; the outputs are committed.
"""
import colorsys
import struct
import zlib
from pathlib import Path

OUT = Path(__file__).resolve().parent / "pictures"

ICONS = """toBeProcessed notSelected processed failedState sad
single single_checked single_inactive split split_checked split_inactive
compare compare_checked compare_inactive batch batch_checked batch_inactive
pointer pointer_plus pointer_minus project newproject disabledProject
down down_inactive checkDisabled disabledChecked select_photos warning discover needIcon""".split()
PICTURES = {"logo_velkaro": (200, 60), "mediumVelkaroLogo": (320, 100), "hugeVelkaroLogo": (640, 200),
            "startup": (480, 300)}
ANIMATIONS = ["batchLoadingAnimation", "singleLoadingAnimation"]


def colour(index):
    r, g, b = colorsys.hls_to_rgb((index * 0.137) % 1.0, 0.45, 0.6)
    return int(r * 255), int(g * 255), int(b * 255)


def png(path, width, height, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    path.write_bytes(data)


def ring(width, height, fill):
    edge = max(2, min(width, height) // 8)

    def pixel(x, y):
        d = min(x, y, width - 1 - x, height - 1 - y)
        return (240, 240, 240) if edge <= d < 2 * edge else fill
    return pixel


def gif(path, size, frames):
    """frames: list of palette indices per frame (one flat colour each); palette of 4."""
    palette = [(60, 60, 60), (0, 154, 217), (184, 184, 184), (240, 240, 240)]
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", size, size, 0xF1, 0, 0))
    for c in palette:
        out += bytes(c)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for index in frames:
        out += b"\x21\xF9\x04\x00" + struct.pack("<H", 10) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        # LZW with 8-bit codes kept by a clear code every 200 pixels, so the
        # code width never grows past 9 bits.
        min_size = 7
        clear, end = 1 << min_size, (1 << min_size) + 1
        codes = []
        for i in range(size * size):
            if i % 200 == 0:
                codes.append(clear)
            codes.append(index)
        codes.append(end)
        bits, nbits, data = 0, 0, bytearray()
        for code in codes:
            bits |= code << nbits
            nbits += min_size + 1
            while nbits >= 8:
                data.append(bits & 0xFF)
                bits >>= 8
                nbits -= 8
        if nbits:
            data.append(bits & 0xFF)
        out.append(min_size)
        for i in range(0, len(data), 255):
            block = data[i:i + 255]
            out += bytes([len(block)]) + block
        out.append(0)
    out.append(0x3B)
    path.write_bytes(bytes(out))


def main():
    OUT.mkdir(exist_ok=True)
    for i, name in enumerate(ICONS):
        png(OUT / f"{name}.png", 32, 32, ring(32, 32, colour(i)))
    for i, (name, (w, h)) in enumerate(PICTURES.items()):
        png(OUT / f"{name}.png", w, h, ring(w, h, colour(len(ICONS) + i)))
    for i, name in enumerate(ANIMATIONS):
        gif(OUT / f"{name}.gif", 32, [0, 1 + i, 2, 3])


if __name__ == "__main__":
    main()
