#!/usr/bin/env python3
"""Writes zodader.ico: one icon group with 16, 24, 32 and 48 pixel images (32-bit
BGRA with an AND mask) and a 256 pixel image stored as PNG, drawn here so the
icon needs no image tools to rebuild.

    python3 resources/make_icon.py resources/zodader.ico
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)


def pixel(x, y, n):
    """Colour (b, g, r, a) of the icon at x, y on an n x n grid: a blue tile with
    a white Z, and a green corner that stands for the handheld's screen."""
    s = n / 16.0
    inset = max(1, round(s))
    if x < inset - 1 or y < inset - 1 or x > n - inset or y > n - inset:
        return (0, 0, 0, 0)
    u, v = x / s, y / s
    in_top = 3 <= v < 5 and 3 <= u < 13
    in_bottom = 11 <= v < 13 and 3 <= u < 13
    # The diagonal of the Z from the top right to the bottom left.
    in_diag = 5 <= v < 11 and abs((u + v) - 15.5) < 1.4
    if in_top or in_bottom or in_diag:
        return (255, 255, 255, 255)
    if u >= 11 and v >= 13:
        return (60, 190, 60, 255)
    return (150, 70, 20, 255)


def image(n):
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    mask_rows = []
    mask_stride = ((n + 31) // 32) * 4
    for y in reversed(range(n)):  # bottom-up
        row = b""
        bits = bytearray(mask_stride)
        for x in range(n):
            b, g, r, a = pixel(x, y, n)
            row += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        rows.append(row)
        mask_rows.append(bytes(bits))
    return header + b"".join(rows) + b"".join(mask_rows)


def png(n):
    """The n x n image as a PNG (8-bit RGBA), the form icons of 256 pixels take."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b""
    for y in range(n):
        raw += b"\0" + b"".join(bytes((r, g, b, a)) for b, g, r, a in
                                (pixel(x, y, n) for x in range(n)))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "zodader.ico"
    images = [png(n) if n >= 256 else image(n) for n in SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, img in zip(SIZES, images):
        # A width or height of 256 is written as 0.
        data += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    data += b"".join(images)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
