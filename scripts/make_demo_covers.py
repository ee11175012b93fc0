#!/usr/bin/env python3
"""Draws the three cover pictures of the demo board (assets/images/demo_image_*.png).

Plain Python (zlib only): a soft diagonal gradient with a few circles, one palette per picture.
"""
import math
import os
import struct
import zlib

W, H = 400, 300
PALETTES = {
    "demo_image_first.png": ((0x3A, 0x7B, 0xD5), (0x00, 0xD2, 0xFF), (0xFF, 0xFF, 0xFF)),
    "demo_image_second.png": ((0x11, 0x99, 0x8E), (0x38, 0xEF, 0x7D), (0xFF, 0xF7, 0xD6)),
    "demo_image_third.png": ((0xF7, 0x79, 0x7D), (0xFB, 0xD7, 0x86), (0xFF, 0xFF, 0xFF)),
}
CIRCLES = [(0.25, 0.35, 0.16), (0.68, 0.58, 0.22), (0.82, 0.22, 0.08)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def draw(a, b, light):
    rows = bytearray()
    for y in range(H):
        rows.append(0)
        for x in range(W):
            t = (x / W + y / H) / 2
            c = [round(a[i] + (b[i] - a[i]) * t) for i in range(3)]
            for cx, cy, r in CIRCLES:
                d = math.hypot(x / W - cx, (y / H - cy) * H / W)
                if d < r:
                    k = 0.35 * (1 - d / r)
                    c = [round(c[i] + (light[i] - c[i]) * k) for i in range(3)]
            rows += bytes(c)
    header = struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


def main():
    out = os.path.join(os.path.dirname(__file__), "..", "assets", "images")
    os.makedirs(out, exist_ok=True)
    for name, (a, b, light) in PALETTES.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(draw(a, b, light))


if __name__ == "__main__":
    main()
