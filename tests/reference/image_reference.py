#!/usr/bin/env python3
"""Independent reference of the image database: PDT decoding, scaling and colour
reduction, record compression and the Palm database container.

Written for the differential test (diff_images.sh): it builds ulvpdt.pdb for a game
folder the slow, literal way, one picture at a time, and the test compares its bytes
with the converter's.

Usage:
  image_reference.py --game DIR --out FILE --names NAMES_FILE [--mode 16|144]
  image_reference.py --selftest
"""

import argparse
import os
import struct
import sys

INPUT_SIZE = 1048576
MAX_PIXELS = 480000
PLACEHOLDER = b"\xff\xff\xff\xff"

NEAR_OFFSETS = [-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16,
                -18, -20, -22, -24, -26, -28, -30, -32, -34, -36, -38, -40, -42, -44, -46, -48]
FINE_OFFSETS = [22, 20, 18, 16, 14, 12, 10, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                -1, -2, -3, -4, -5, -6, -7, -8, -10, -12, -14, -16, -18, -20, -22, -24]
ROW_OFFSETS_160 = [0, -160, -320, -480, -640, -960, -1280, -1600]
ROW_OFFSETS_320 = [0, -320, -640, -960, -1280, -1920, -2560, -3200]

DITHER = [[0, 26], [38, 13]]


class Damaged(Exception):
    """The stream would take the decoder outside its buffers."""


class NotPdt(Exception):
    """The magic does not match."""


# ---------------------------------------------------------------- PDT decoding


def u32(buf, off):
    return struct.unpack_from("<I", buf, off)[0]


def s32(buf, off):
    return struct.unpack_from("<i", buf, off)[0]


class Picture:
    def __init__(self):
        self.width = 0
        self.height = 0
        self.has_mask = 0
        self.pixels = bytearray(MAX_PIXELS * 3)
        self.mask = bytearray(MAX_PIXELS)


def read_in(buf, pos, n):
    """n bytes of the input buffer at pos; reaching past the buffer is damage."""
    if pos < 0 or pos + n > INPUT_SIZE:
        raise Damaged("read past the input buffer")
    return buf[pos:pos + n]


def decode_stream(buf, start, remaining, out, unit, literal_len, split_word):
    """The shared group loop. `out` is the output bytearray, `unit` its element
    size in bytes. split_word(w) -> (count, distance) in units. Returns units made."""
    limit = MAX_PIXELS  # both buffers hold 480000 units
    pos = start
    n = 0  # units produced
    bits = 0
    flag = 0
    while remaining > 0:
        if bits == 0:
            flag = read_in(buf, pos, 1)[0]
            pos += 1
            remaining -= 1
            bits = 8
        if flag & 0x80:
            lit = read_in(buf, pos, literal_len)
            pos += literal_len
            remaining -= literal_len
            if n + 1 > limit:
                raise Damaged("too many units")
            out[n * unit:(n + 1) * unit] = lit
            n += 1
        else:
            w = struct.unpack("<H", read_in(buf, pos, 2))[0]
            pos += 2
            remaining -= 2
            count, distance = split_word(w)
            if distance > n:
                raise Damaged("back-reference before the first unit")
            if n + count > limit:
                raise Damaged("too many units")
            for _ in range(count):
                src = (n - distance) * unit
                out[n * unit:(n + 1) * unit] = out[src:src + unit]
                n += 1
        flag = (flag << 1) & 0xFF
        bits -= 1
    return n


def decode_pdt(buf, pic):
    if u32(buf, 0) != 0x31544450 or u32(buf, 4) != 0x00000030:
        raise NotPdt()
    size = u32(buf, 8)
    width = s32(buf, 12)
    height = s32(buf, 16)
    mask_off = u32(buf, 28)
    if size > INPUT_SIZE or mask_off > INPUT_SIZE:
        raise Damaged("size field or mask offset past the input buffer")
    pic.width = width
    pic.height = height
    pic.has_mask = 1 if mask_off != 0 else 0
    colour_end = mask_off if mask_off != 0 else size
    decode_stream(buf, 32, colour_end - 32, pic.pixels, 3, 3,
                  lambda w: ((w & 0x000F) + 1, (w >> 4) + 1))
    if mask_off != 0:
        decode_stream(buf, mask_off, size - mask_off, pic.mask, 1, 1,
                      lambda w: ((w & 0x00FF) + 2, (w >> 8) + 1))


# ---------------------------------------------------------------- scaling


def reduced_size(width, height, display_mode):
    f = 2 if display_mode & 0x80 else 4
    w2 = (((width + f - 1) // f) + 1) & ~1
    h2 = (height + f - 1) // f
    return f, w2, h2


def box_filter(buf, unit, width, height, f, w2, h2):
    """In place, row by row, left to right, in the one buffer. Columns past the
    right edge use the row's last pixel, rows past the bottom the last row."""
    area = f * f
    for i in range(h2):
        rows = [min(f * i + dy, height - 1) for dy in range(f)]
        for j in range(w2):
            cols = [min(f * j + dx, width - 1) for dx in range(f)]
            sums = [0] * unit
            for r in rows:
                base = r * width
                for c in cols:
                    p = (base + c) * unit
                    for k in range(unit):
                        sums[k] += buf[p + k]
            o = (i * w2 + j) * unit
            for k in range(unit):
                buf[o + k] = sums[k] // area


def reduce_to_palette(pic, w2, h2):
    for i in range(h2):
        for j in range(w2):
            d = DITHER[i & 1][j & 1]
            p = i * w2 + j
            b = pic.pixels[3 * p]
            g = pic.pixels[3 * p + 1]
            r = pic.pixels[3 * p + 2]
            qb = (d - b + 255) // 51
            qg = (d - g + 255) // 51
            qr = (d - r + 255) // 51
            index = qg + 6 * qb + 18 * qr + (90 if qb >= 3 else 0)
            assert index == 108 * (qb // 3) + 18 * qr + 6 * (qb % 3) + qg
            if pic.has_mask:
                out = 255 - index if pic.mask[p] == 255 else 0
            else:
                out = index
            pic.pixels[p] = out


def scale_image(pic, display_mode):
    f, w2, h2 = reduced_size(pic.width, pic.height, display_mode)
    width, height = pic.width, pic.height
    pic.width, pic.height = w2, h2
    box_filter(pic.pixels, 3, width, height, f, w2, h2)
    if pic.has_mask:
        box_filter(pic.mask, 1, width, height, f, w2, h2)
    reduce_to_palette(pic, w2, h2)


# ---------------------------------------------------------------- compression


def candidate_offsets(display_mode):
    rows = ROW_OFFSETS_320 if display_mode & 0x80 else ROW_OFFSETS_160
    table = list(NEAR_OFFSETS)
    for k in range(32, 256):
        table.append(rows[k >> 5] + FINE_OFFSETS[k & 31])
    return table


def find_longest_match(bitmap, c, end, table, count_cap=None):
    """Returns (1-based candidate, length). With count_cap the equal bytes are
    counted up to the cap only; a cap of 19 gives the same answer, because the
    search stops at the first count above 18 and no code carries more than 18."""
    best_len = 0
    best = 0
    for k in range(256):
        off = table[k]
        if -off > c:
            break
        s = c + off
        n = 0
        stop = end - c if count_cap is None else min(end - c, count_cap)
        while n < stop and bitmap[s + n] == bitmap[c + n]:
            n += 1
        if n > best_len:
            best_len = n
            best = k + 1
            if n > 18:
                break
    return best, best_len


def compress_image(bitmap, w2, h2, display_mode, count_cap=19):
    """bitmap: the pixel buffer; its first w2 * h2 bytes are the picture."""
    table = candidate_offsets(display_mode)
    out = bytearray([(display_mode + 2) & 0xFF, (w2 // 2) & 0xFF, h2 & 0xFF])
    end = w2 * h2
    long_at = None  # index in out of the first byte of the long match to extend
    lit_start = 0
    c = 1

    def emit_literals(upto):
        nonlocal long_at
        n = upto - lit_start
        if n <= 0:
            return
        if n < 8 and long_at is not None:
            out[long_at] |= n << 4
            out.extend(bitmap[lit_start:upto])
            return
        p = lit_start
        while n > 0:
            r = n if n <= 32 else 32
            out.append(r - 1)
            out.extend(bitmap[p:p + r])
            p += r
            n -= r

    while c < end:
        cand, length = find_longest_match(bitmap, c, end, table, count_cap)
        if c + length >= end:
            length = end - c
        if length < 3:
            c += 1
            continue
        emit_literals(c)
        long_at = None
        if cand <= 16 and length <= 8:
            out.append(16 * length + cand - 17)
        else:
            if length > 18:
                length = 18
            long_at = len(out)
            out.append(125 + length)
            out.append(cand - 1)
        c += length
        lit_start = c
    # The opening literal is pending even when the bitmap is empty.
    emit_literals(max(c, 1))
    if len(out) & 1:
        out.append(0)
    return bytes(out)


# ---------------------------------------------------------------- one picture


def convert_picture(data, display_mode, pic=None):
    """Record bytes for the file contents `data` (None: file missing)."""
    if data is None:
        return PLACEHOLDER
    if pic is None:
        pic = Picture()
    else:
        pic.pixels[:] = bytes(len(pic.pixels))
        pic.mask[:] = bytes(len(pic.mask))
    buf = bytearray(INPUT_SIZE)
    head = data[:INPUT_SIZE]
    buf[:len(head)] = head
    try:
        decode_pdt(buf, pic)
    except (NotPdt, Damaged):
        return PLACEHOLDER
    if pic.width < 0 or pic.height < 0 or pic.width * pic.height > MAX_PIXELS:
        return PLACEHOLDER
    _, w2, h2 = reduced_size(pic.width, pic.height, display_mode)
    if w2 > 510 or h2 > 255:
        return PLACEHOLDER
    scale_image(pic, display_mode)
    return compress_image(pic.pixels, pic.width, pic.height, display_mode)


# ---------------------------------------------------------------- container


def pdb_bytes(records):
    n = len(records)
    header = bytearray(78)
    name = b"Tavixrune pdt File"
    header[0:len(name)] = name
    struct.pack_into(">I", header, 36, 0xAF000000)
    struct.pack_into(">I", header, 40, 0xAF000000)
    header[60:64] = b"aC18"
    header[64:68] = b"Tavx"
    header[76] = (n >> 8) & 0xFF
    header[77] = n & 0xFF
    entries = n + 1
    data_start = 78 + 8 * entries + 2
    out = bytearray(header)
    pos = 0
    for i in range(entries):
        uid = 0x34F300 + i
        out += struct.pack(">IB", data_start + pos, 0) + uid.to_bytes(3, "big")
        if i < n:
            pos += len(records[i])
    out += b"\0\0"
    for r in records:
        out += r
    out += b"\0\0\0\0"
    return bytes(out)


def find_case_insensitive(folder, name):
    """The entry of folder whose name equals name ignoring ASCII case; the exact
    spelling wins when several differ only in case."""
    try:
        entries = sorted(os.listdir(folder))
    except OSError:
        return None
    if name in entries:
        return os.path.join(folder, name)
    for e in entries:
        if e.upper() == name.upper():
            return os.path.join(folder, e)
    return None


def read_picture_file(game, name):
    pdt = find_case_insensitive(game, "pdt")
    if pdt is None or not os.path.isdir(pdt):
        return None
    path = find_case_insensitive(pdt, name + ".PDT")
    if path is None:
        return None
    try:
        with open(path, "rb") as fh:
            return fh.read(INPUT_SIZE)
    except OSError:
        return None


def build_database(game, names, display_mode):
    records = []
    pic = Picture()
    for raw in names:
        name = raw[1:] if raw[:1] in ("a", "x") else raw
        records.append(convert_picture(read_picture_file(game, name), display_mode, pic))
    return pdb_bytes(records)


# ---------------------------------------------------------------- self test


def selftest():
    def rec(data, mode=16):
        return compress_image(bytearray(data), len(data), 1, mode).hex(" ").upper()

    assert rec(b"\x07" * 8) == "12 04 01 00 07 60"
    assert rec(bytes([1, 2, 3] * 3 + [9])) == "12 05 01 02 01 02 03 52 00 09"
    assert rec(bytes(range(10)) * 2 + b"\xaa\xbb") == \
        "12 0B 01 09 00 01 02 03 04 05 06 07 08 09 A7 09 AA BB"
    assert rec(bytes([1, 2] * 12)) == "12 0C 01 01 01 02 8F 01 31 00"
    two = bytearray(bytes(range(160)) * 2)
    r = compress_image(two, 160, 2, 16)
    assert r[:3] == b"\x12\x50\x02"
    body = r[3:]
    for i in range(5):
        assert body[i * 33] == 31 and body[i * 33 + 1:i * 33 + 33] == bytes(range(32 * i, 32 * i + 32))
    assert body[165:] == b"\x8f\x2f" * 8 + b"\x8d\x2f"
    # Distances of the candidates grow strictly.
    for mode in (16, 144):
        t = candidate_offsets(mode)
        assert all(-t[k] < -t[k + 1] for k in range(255))
    assert -candidate_offsets(16)[32] == 138 and -candidate_offsets(16)[255] == 1624
    assert -candidate_offsets(144)[32] == 298 and -candidate_offsets(144)[255] == 3224

    # Colour reduction examples.
    def index(bgr, i=0, j=0, mask=None):
        pic = Picture()
        pic.width, pic.height = 1, 1
        pic.pixels[0:3] = bytes(bgr)
        w2, h2 = 2, 2
        p = i * w2 + j
        pic.pixels[3 * p:3 * p + 3] = bytes(bgr)
        if mask is not None:
            pic.has_mask = 1
            pic.mask[p] = mask
        reduce_to_palette(pic, w2, h2)
        return pic.pixels[p]

    assert index((255, 255, 255)) == 0
    assert index((0, 0, 0)) == 215
    assert index((0, 0, 255)) == 125
    assert index((0, 255, 0)) == 210
    assert index((255, 0, 0)) == 95
    assert index((128, 128, 128)) == 50
    assert index((128, 128, 128), 0, 1) == 165
    assert index((255, 255, 255), mask=255) == 255
    assert index((0, 0, 0), mask=255) == 40
    assert index((0, 0, 0), mask=254) == 0

    # Decoder examples.
    def pdt(stream, mask=None, w=1, h=1):
        body = bytes(stream)
        moff = 32 + len(body) if mask is not None else 0
        size = 32 + len(body) + (len(mask) if mask is not None else 0)
        head = b"PDT10\0\0\0" + struct.pack("<IiiIII", size, w, h, 0, 0, moff)
        return head + body + (bytes(mask) if mask is not None else b"")

    def decode(data):
        buf = bytearray(INPUT_SIZE)
        buf[:len(data)] = data
        pic = Picture()
        decode_pdt(buf, pic)
        return pic

    p = decode(pdt([0x80, 1, 2, 3]))
    assert p.pixels[:6] == bytes([1, 2, 3, 0, 0, 0])
    p = decode(pdt([0xC0, 1, 2, 3, 4, 5, 6, 0x10, 0x00]))
    assert p.pixels[:12] == bytes([1, 2, 3, 4, 5, 6, 1, 2, 3, 0, 0, 0])
    p = decode(pdt([0x80, 1, 2, 3, 0x0F, 0x00]))
    assert p.pixels[:51] == bytes([1, 2, 3] * 17) and p.pixels[51] == 0
    p = decode(pdt([0x80, 1, 2, 3], mask=[0x80, 7, 0x00, 0x00]))
    assert p.has_mask == 1 and p.mask[:4] == bytes([7, 7, 7, 0])
    try:
        decode(pdt([0x00, 0x00, 0x00]))
        raise AssertionError("back-reference before the start decoded")
    except Damaged:
        pass
    for bad in (b"PDT11", b"PDT10\1", b"PDT10\0\0\1", b"pdt10"):
        try:
            decode(bad + pdt([0x80, 1, 2, 3])[len(bad):])
            raise AssertionError("bad magic accepted")
        except NotPdt:
            pass
    # Empty bitmap: the header and the opening literal of the first buffer byte.
    assert convert_picture(pdt([0x80, 9, 2, 3], w=0, h=5), 16) == bytes([0x12, 0, 2, 0, 9, 0])
    # The all-placeholder database of 995 records.
    db = pdb_bytes([PLACEHOLDER] * 995)
    assert len(db) == 12032 and db[76:78] == b"\x03\xe3"
    assert struct.unpack_from(">I", db, 78)[0] == 8048
    assert struct.unpack_from(">I", db, 78 + 8 * 995)[0] == 12028
    assert db[78 + 8 * 300 + 4:78 + 8 * 300 + 8] == b"\x00\x34\xf4\x2c"
    assert db[:18] == b"Tavixrune pdt File" and db[18:32] == bytes(14)
    # Short-cut counting agrees with full counting.
    import random
    rnd = random.Random(5)
    for _ in range(200):
        n = rnd.randint(1, 400)
        data = bytearray(rnd.choice([0, 1, 2]) for _ in range(n))
        w2 = rnd.choice([2, 4, 10, 160, 320])
        mode = rnd.choice([16, 144])
        assert compress_image(data, n, 1, mode, 19) == compress_image(data, n, 1, mode, None)
        assert compress_image(data, w2, n // w2, mode, 19) == \
            compress_image(data, w2, n // w2, mode, None)
    print("selftest ok")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--game")
    ap.add_argument("--out")
    ap.add_argument("--names")
    ap.add_argument("--mode", type=int, default=16)
    ap.add_argument("--selftest", action="store_true")
    args = ap.parse_args()
    if args.selftest:
        selftest()
        return 0
    with open(args.names, encoding="ascii") as fh:
        names = [line.strip() for line in fh if line.strip()]
    db = build_database(args.game, names, args.mode)
    with open(args.out, "wb") as fh:
        fh.write(db)
    return 0


if __name__ == "__main__":
    sys.exit(main())
