#!/usr/bin/env python3
"""Differential test of the image database.

Generates small game folders full of varied PDT files (odd sizes, masks, literal and
back-reference streams, damaged files), converts each with the converter's CLI in both
8-bit modes and with image_reference.py, and compares the two ulvpdt.pdb byte for byte.
On a difference it prints the first differing record, its offset and how the picture
was made, and keeps the work folder.

Usage: diff_images.py --cli PATH [--seed N] [--games N] [--jobs N] [--keep]
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import image_reference as ref  # noqa: E402
import name_tables  # noqa: E402
import ref_cache  # noqa: E402

MIB = 1048576
MODES = {16: "160x160-8bpp", 144: "320x320-8bpp"}

# ---------------------------------------------------------------- PDT writer


def group_items(items, rnd):
    """items: list of (is_literal, payload bytes). Flag byte per 8 items; the bits
    of a last, short group past its items are random (the reader ignores them)."""
    out = bytearray()
    for g in range(0, len(items), 8):
        chunk = items[g:g + 8]
        flag = 0
        for b, (lit, _) in enumerate(chunk):
            if lit:
                flag |= 0x80 >> b
        if len(chunk) < 8:
            flag |= rnd.randrange(256) & ((1 << (8 - len(chunk))) - 1)
        out.append(flag)
        for _, payload in chunk:
            out += payload
    return bytes(out)


def colour_items(npix, rnd, style, width, exact=False):
    """Items producing about npix pixels (a back-reference may run past, unless
    exact)."""
    palette = [bytes(rnd.randrange(256) for _ in range(3)) for _ in range(rnd.randint(1, 6))]
    palette += [b"\xff\xff\xff", b"\0\0\0", bytes([128, 128, 128])]
    items = []
    made = 0
    p_lit = {"noise": 0.9, "flat": 0.1, "mixed": 0.5, "rows": 0.3, "shifted": 0.3}[style]
    while made < npix:
        if made == 0 or rnd.random() < p_lit:
            if style == "noise":
                px = bytes(rnd.randrange(256) for _ in range(3))
            elif style == "mixed" and rnd.random() < 0.3:
                v = (made * 7) & 0xFF
                px = bytes([v, 255 - v, (v * 3) & 0xFF])
            else:
                px = rnd.choice(palette)
            items.append((True, px))
            made += 1
        else:
            count = rnd.randint(1, 16)
            if exact:
                count = min(count, npix - made)
            if style == "rows" and made >= width and width <= 4096 and rnd.random() < 0.7:
                dist = width
            elif style == "shifted" and made >= width + 48 and rnd.random() < 0.8:
                # the row above, shifted by whole output columns in either mode
                dist = min(4096, width + 4 * rnd.randint(-12, 12))
            else:
                dist = rnd.randint(1, min(made, 4096 if rnd.random() < 0.2 else 24))
            items.append((False, struct.pack("<H", ((dist - 1) << 4) | (count - 1))))
            made += count
    return items


def mask_items(nbytes, rnd, style):
    items = []
    made = 0
    while made < nbytes:
        if made == 0 or rnd.random() < 0.4:
            if style == "opaque":
                v = 255 if rnd.random() < 0.97 else rnd.choice([0, 254, 128])
            elif style == "holes":
                v = rnd.choice([255, 255, 255, 0])
            else:
                v = rnd.choice([255, 0, rnd.randrange(256)])
            items.append((True, bytes([v])))
            made += 1
        else:
            count = rnd.randint(2, 257 if rnd.random() < 0.2 else 12)
            dist = rnd.randint(1, min(made, 256))
            items.append((False, struct.pack("<H", ((dist - 1) << 8) | (count - 2))))
            made += count
    return items


def pdt_file(width, height, colour, mask=None, size=None, mask_off=None,
             magic=b"PDT10\0\0\0", extra20=0, extra24=0):
    """Header + colour stream (+ mask stream). size / mask_off override the fields."""
    moff = 32 + len(colour) if mask is not None else 0
    total = 32 + len(colour) + (len(mask) if mask is not None else 0)
    head = magic + struct.pack("<IiiIII", total if size is None else size,
                               width, height, extra20, extra24,
                               moff if mask_off is None else mask_off)
    return head + colour + (mask if mask is not None else b"")


def u32(v):
    return v & 0xFFFFFFFF


# ---------------------------------------------------------------- picture kinds

ODD_W = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 16, 17, 19, 23, 31, 32, 33, 63, 64, 65]
ODD_H = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 17, 21, 33]


def small_size(rnd):
    r = rnd.random()
    if r < 0.5:
        return rnd.choice(ODD_W), rnd.choice(ODD_H)
    if r < 0.8:
        return rnd.randint(1, 90), rnd.randint(1, 50)
    if r < 0.85:
        return rnd.choice([641, 642, 639, 160, 161, 321]), rnd.randint(1, 6)
    if r < 0.9:  # rows of the Palm widths (160 or 320 bytes after scaling)
        return rnd.choice([640, 320, 636, 644]), rnd.randint(2, 12)
    return rnd.randint(1, 3), rnd.randint(1, 300)


def valid_picture(rnd, width=None, height=None, masked=None, style=None):
    if width is None:
        width, height = small_size(rnd)
    style = style or rnd.choice(["noise", "flat", "mixed", "rows"] +
                                ["shifted"] * (2 if width >= 320 else 0))
    npix = max(width * height, 0)
    r = rnd.random()
    if r < 0.1:
        npix = rnd.randint(0, npix)  # fewer pixels than the picture has
    elif r < 0.2:
        npix += rnd.randint(1, 40)  # more than the picture has
    colour = group_items(colour_items(npix, rnd, style, width), rnd)
    if masked is None:
        masked = rnd.random() < 0.4
    mask = None
    if masked:
        mask = group_items(mask_items(max(width * height, 0), rnd,
                                      rnd.choice(["opaque", "holes", "mixed"])), rnd)
    desc = f"{width}x{height} {style}{' mask' if masked else ''}"
    return pdt_file(width, height, colour, mask), desc


def damaged_picture(rnd):
    kind = rnd.choice([
        "truncate", "size_short", "size_long", "size_huge", "size_neg", "size_1mib_plus",
        "backref_first", "backref_far", "mask_backref_first", "mask_off_moved",
        "mask_off_small", "mask_off_past_size", "mask_off_huge", "mask_off_1mib",
        "magic", "tiny_file", "dims", "too_many", "exactly_max", "short_groups",
        "extra_fields"])
    w, h = small_size(rnd)
    data, desc = valid_picture(rnd, w, h)
    b = bytearray(data)
    size = u32(struct.unpack_from("<I", b, 8)[0])
    moff = struct.unpack_from("<I", b, 28)[0]
    if kind == "truncate":
        cut = rnd.randint(0, len(b))
        return bytes(b[:cut]), f"{desc} cut at {cut} of {len(b)}"
    if kind == "size_short":
        s = rnd.randint(0, size)
        struct.pack_into("<I", b, 8, s)
        return bytes(b), f"{desc} size {s} of {size}"
    if kind == "size_long":
        s = size + rnd.choice([1, 2, 3, rnd.randint(4, 3000)])
        struct.pack_into("<I", b, 8, s)
        return bytes(b), f"{desc} size {s} > {size}"
    if kind == "size_huge":
        s = rnd.choice([MIB + 1, MIB + 2, 2 * MIB, 0x7FFFFFFF])
        struct.pack_into("<I", b, 8, s)
        return bytes(b), f"{desc} size {s}"
    if kind == "size_neg":
        s = rnd.choice([0xFFFFFFFF, 0x80000000, 0xFFFFFFE0])
        struct.pack_into("<I", b, 8, s)
        return bytes(b), f"{desc} size {s:#x}"
    if kind == "size_1mib_plus":
        struct.pack_into("<I", b, 8, MIB)
        return bytes(b), f"{desc} size 1 MiB, file {len(b)}"
    if kind == "backref_first":
        colour = group_items([(False, struct.pack("<H", rnd.randrange(65536)))] +
                             colour_items(w * h, rnd, "flat", w), rnd)
        return pdt_file(w, h, colour), f"{w}x{h} back-reference first"
    if kind == "backref_far":
        items = colour_items(max(w * h, 2), rnd, "mixed", w)
        made = 0
        for i, (lit, _) in enumerate(items):
            if lit:
                made += 1
            if made >= 1 and i > 0 and rnd.random() < 0.3:
                break
        dist = made + rnd.randint(1, 50)
        items.insert(i + 1, (False, struct.pack("<H", (min(dist, 4096) - 1) << 4)))
        return pdt_file(w, h, group_items(items, rnd)), f"{w}x{h} back-reference {dist} after {made}"
    if kind == "mask_backref_first":
        colour = group_items(colour_items(w * h, rnd, "flat", w), rnd)
        mask = group_items([(False, struct.pack("<H", rnd.randrange(65536)))] +
                           mask_items(w * h, rnd, "mixed"), rnd)
        return pdt_file(w, h, colour, mask), f"{w}x{h} mask back-reference first"
    if kind in ("mask_off_moved", "mask_off_small", "mask_off_past_size", "mask_off_huge",
                "mask_off_1mib"):
        if moff == 0:
            data, desc = valid_picture(rnd, w, h, masked=True)
            b = bytearray(data)
            size = struct.unpack_from("<I", b, 8)[0]
            moff = struct.unpack_from("<I", b, 28)[0]
        if kind == "mask_off_moved":
            m = max(1, moff + rnd.randint(-5, 5))
        elif kind == "mask_off_small":
            m = rnd.randint(1, 31)
        elif kind == "mask_off_past_size":
            m = size + rnd.randint(1, 100)
        elif kind == "mask_off_huge":
            m = rnd.choice([MIB + 1, 0x7FFFFFFF, 0xFFFFFFFF])
        else:
            m = MIB
            struct.pack_into("<I", b, 8, MIB)
        struct.pack_into("<I", b, 28, m)
        return bytes(b), f"{desc} mask offset {m} (was {moff}, size {size})"
    if kind == "magic":
        variants = [b"PDT11\0\0\0", b"PDT10\x01\0\0", b"PDT10\0\0\x01", b"PDT10\0\x01\0",
                    b"pdt10\0\0\0", b"PDT1 \0\0\0", b"PDT20\0\0\0", b"\0DT10\0\0\0"]
        m = rnd.choice(variants)
        b[0:8] = m
        return bytes(b), f"{desc} magic {m!r}"
    if kind == "tiny_file":
        t = rnd.choice([b"", b"P", b"PDT", b"PDT1", b"PDT10", b"PDT10\0\0\0", bytes(b[:12]),
                        bytes(b[:20]), bytes(b[:31]), bytes(b[:32]), bytes(b[:33])])
        return t, f"{len(t)}-byte file {t[:16]!r}"
    if kind == "dims":
        wv, hv = rnd.choice([(0, 0), (0, 5), (7, 0), (-1, 4), (4, -1), (-5, -5),
                             (65536, 65537), (0x40000000, 4), (480000, 1), (1, 480000),
                             (0, 0x7FFFFFFF), (2040, 0), (2041, 0), (0, 1020), (0, 1021)])
        struct.pack_into("<ii", b, 12, wv, hv)
        return bytes(b), f"{desc} dims set to {wv}x{hv}"
    if kind == "too_many":
        base = rnd.choice([479990, 480000, 479999])
        items = [(True, b"\x10\x20\x30")]
        made = 1
        while made < base:
            c = min(16, base - made)
            items.append((False, struct.pack("<H", c - 1)))
            made += c
        extra = rnd.choice([0, 1, 16])
        if extra:
            items.append((False, struct.pack("<H", extra - 1)))
        return pdt_file(w, h, group_items(items, rnd)), f"{w}x{h} {made + extra} pixels produced"
    if kind == "exactly_max":
        items = [(True, b"\x01\x02\x03")]
        made = 1
        while made < 480000:
            c = min(257, 480000 - made)
            if c < 2:
                items.append((True, b"\xff"))
                made += 1
            else:
                items.append((False, struct.pack("<H", c - 2)))
                made += c
        colour = group_items(colour_items(w * h, rnd, "flat", w), rnd)
        extra = rnd.choice([0, 0, 2])
        if extra:
            items.append((False, struct.pack("<H", extra - 2)))
        mask = group_items([(True, b"\xff")] + items[1:], rnd)
        return pdt_file(w, h, colour, mask), f"{w}x{h} mask of 480000 bytes (+{extra})"
    if kind == "short_groups":
        # size lands inside an item or a flag byte
        s = max(32, size - rnd.randint(1, 3))
        struct.pack_into("<I", b, 8, s)
        return bytes(b), f"{desc} size {s} of {size} (stream ends mid-item)"
    # extra_fields: the two unused words hold garbage
    struct.pack_into("<II", b, 20, rnd.randrange(1 << 32), rnd.randrange(1 << 32))
    return bytes(b), f"{desc} unused fields set"


def edge_picture(rnd, which):
    """Large or buffer-edge pictures; few of them, they are slow for the reference."""
    if which == "limit_w_160":  # W2 = 510 at f = 4, too wide at f = 2
        return valid_picture(rnd, rnd.choice([2037, 2040]), rnd.randint(1, 6), style="rows")
    if which == "limit_w_320":  # W2 = 510 at f = 2
        return valid_picture(rnd, rnd.choice([1019, 1020]), rnd.randint(1, 9), style="rows")
    if which == "over_w":  # W2 = 512 in both modes
        return valid_picture(rnd, rnd.choice([2041, 2044]), 2, style="flat")
    if which == "limit_h":  # H2 = 255 at f = 2, 128 at f = 4
        return valid_picture(rnd, rnd.choice([1, 2, 3]), rnd.choice([509, 510]), style="rows")
    if which == "limit_h_160":  # H2 = 255 at f = 4, over at f = 2
        return valid_picture(rnd, rnd.choice([1, 2, 5]), rnd.choice([1017, 1020]), style="rows")
    if which == "over_h":
        return valid_picture(rnd, 1, rnd.choice([1021, 1024]), style="flat")
    if which == "wide_rows":  # vertical repeats at the Palm row widths
        return valid_picture(rnd, 640, rnd.randint(9, 24),
                             style=rnd.choice(["rows", "shifted"]), masked=rnd.random() < 0.5)
    if which == "max_pixels":
        w, h = rnd.choice([(800, 600), (1000, 480), (600, 800)])
        # Bands of runs, most rows a copy of the one above (kept cheap for the
        # reference's compressor).
        items = []
        for y in range(h):
            x = 0
            copy = y > 0 and rnd.random() < 0.9
            while x < w:
                if copy:
                    c = min(16, w - x)
                    items.append((False, struct.pack("<H", ((w - 1) << 4) | (c - 1))))
                elif x == 0 or rnd.random() < 0.05:
                    items.append((True, bytes(rnd.choice([(0, 0, 0), (250, 10, 90),
                                                          (128, 128, 128), (40, 200, 60)]))))
                    c = 1
                else:
                    c = min(16, w - x)
                    items.append((False, struct.pack("<H", c - 1)))
                x += c
        colour = group_items(items, rnd)
        return pdt_file(w, h, colour), f"{w}x{h} (480000 pixels)"
    if which == "over_pixels":
        w, h = rnd.choice([(801, 600), (480001, 1), (693, 693)])
        colour = group_items(colour_items(min(w * h, 1000), rnd, "flat", w), rnd)
        return pdt_file(w, h, colour), f"{w}x{h} (over 480000 pixels)"
    # Streams that run to the end of the 1 MiB input buffer (size field 1 MiB):
    # the last item ends exactly at the end, or 1 or 2 bytes past it, or the last
    # flag byte is the buffer's last byte and its item lies wholly past it.
    over = {"buf_exact": 0, "buf_over1": 1, "buf_over2": 2, "buf_flag_last": 3}[which]
    lit = (True, b"\x05\x06\x07")
    ref1 = (False, b"\x00\x00")
    items = []
    pos = 32
    while pos < MIB - 40:
        pos += (1 if len(items) % 8 == 0 else 0) + 3
        items.append((True, bytes(rnd.choice([(1, 2, 3), (200, 100, 50), (9, 9, 9)]))))

    def finish(p, n, target, last_literal, full_group):
        """Items from (p, n) ending exactly at target, the last one a literal if
        asked, leaving a full last group if asked."""
        if p == target:
            return [] if not full_group or n % 8 == 0 else None
        for item, size in ((lit, 3), (ref1, 2)):
            q = p + (1 if n % 8 == 0 else 0) + size
            if q > target or (q == target and last_literal and item is not lit):
                continue
            rest = finish(q, n + 1, target, last_literal, full_group)
            if rest is not None:
                return [item] + rest
        return None

    if over == 3:
        items += finish(pos, len(items), MIB - 1, False, True) + [lit]
    else:
        items += finish(pos, len(items), MIB + over, over > 0, False)
    data = bytearray(pdt_file(8, 8, group_items(items, rnd), size=MIB))
    data += bytes(rnd.randrange(256) for _ in range(rnd.randint(0, 64)))  # read only to 1 MiB
    return bytes(data), f"{which}: stream to the 1 MiB edge, file {len(data)}"


EDGE_KINDS = ["limit_w_160", "limit_w_320", "over_w", "limit_h", "limit_h_160", "over_h",
              "wide_rows", "wide_rows", "max_pixels", "over_pixels", "buf_exact", "buf_over1",
              "buf_over2", "buf_flag_last"]

# ---------------------------------------------------------------- game folders


def make_game(folder, names, rnd, count, edge_kinds):
    """Writes count pictures (plus the edge ones) under random names; returns
    {name: description}."""
    pdt_dir = rnd.choice(["pdt", "pdt", "PDT", "Pdt"])
    os.makedirs(os.path.join(folder, pdt_dir))
    chosen = rnd.sample(names, count + len(edge_kinds))
    made = {}
    for i, raw in enumerate(chosen):
        name = raw[1:] if raw[:1] in "ax" else raw
        if i < len(edge_kinds):
            data, desc = edge_picture(rnd, edge_kinds[i])
        elif rnd.random() < 0.35:
            data, desc = damaged_picture(rnd)
        else:
            data, desc = valid_picture(rnd)
        spelled = rnd.choice([name + ".PDT", name + ".PDT", name.lower() + ".pdt",
                              name + ".pdt"])
        with open(os.path.join(folder, pdt_dir, spelled), "wb") as fh:
            fh.write(data)
        if rnd.random() < 0.03:
            # Two spellings of one name: the exact one, else the first in byte order.
            other = rnd.choice([name.lower() + ".PDT", name[:1] + name[1:].lower() + ".pdt",
                                name + ".PDT"])
            if other != spelled:
                alt, alt_desc = valid_picture(rnd)
                with open(os.path.join(folder, pdt_dir, other), "wb") as fh:
                    fh.write(alt)
                desc += f" as {spelled}; also {other}: {alt_desc}"
        made[raw] = desc
    # A folder named like a picture file cannot be read as one.
    if rnd.random() < 0.3:
        raw = rnd.choice([n for n in names if n not in made])
        os.makedirs(os.path.join(folder, pdt_dir, raw.lstrip("ax") + ".PDT"))
        made[raw] = "a folder, not a file"
    return made


def make_every_name_game(folder, names, rnd):
    """A small picture for every row of the table, so that the order of the whole
    table shows in the database; returns {name: description}."""
    os.makedirs(os.path.join(folder, "pdt"))
    made = {}
    for raw in names:
        name = raw[1:] if raw[:1] in "ax" else raw
        data, desc = valid_picture(rnd, width=rnd.randint(1, 9), height=rnd.randint(1, 5),
                                   masked=rnd.random() < 0.2, style="noise")
        with open(os.path.join(folder, "pdt", name + ".PDT"), "wb") as fh:
            fh.write(data)
        made[raw] = desc
    return made


def parse_pdb(db):
    n = (db[76] << 8) | db[77]
    offs = [struct.unpack_from(">I", db, 78 + 8 * i)[0] for i in range(n + 1)]
    return n, offs


def compare(ours, theirs, names, made, label):
    if ours == theirs:
        return None
    lines = [f"{label}: databases differ ({len(ours)} bytes ours, {len(theirs)} reference)"]
    first = next((i for i in range(min(len(ours), len(theirs))) if ours[i] != theirs[i]),
                 min(len(ours), len(theirs)))
    lines.append(f"  first differing file offset {first}")
    try:
        n1, o1 = parse_pdb(ours)
        n2, o2 = parse_pdb(theirs)
        shown = 0
        for i in range(min(n1, n2)):
            r1 = ours[o1[i]:o1[i + 1]]
            r2 = theirs[o2[i]:o2[i + 1]]
            if r1 != r2:
                at = next((k for k in range(min(len(r1), len(r2))) if r1[k] != r2[k]),
                          min(len(r1), len(r2)))
                lines.append(f"  {'first' if shown == 0 else 'next'} differing record {i} "
                             f"{names[i]} ({made.get(names[i], 'no file')}): "
                             f"lengths {len(r1)} ours / {len(r2)} reference, offset {at}")
                lines.append(f"    ours      {r1[max(0, at - 8):at + 16].hex(' ')}")
                lines.append(f"    reference {r2[max(0, at - 8):at + 16].hex(' ')}")
                shown += 1
                if shown == 4:
                    break
    except (IndexError, struct.error):
        lines.append("  (container unreadable)")
    return "\n".join(lines)


def run_game(args):
    index, work, cli, names, seed, count, edge_kinds = args
    rnd = random.Random(seed)
    game = os.path.join(work, f"game{index:02d}")
    if count < 0:
        made = make_every_name_game(game, names, rnd)
    else:
        made = make_game(game, names, rnd, count, edge_kinds)
    failures = []
    stats = {"pictures": len(made), "records": 0, "placeholders": 0}
    for mode, mode_name in MODES.items():
        out = os.path.join(work, f"out{index:02d}_{mode}")
        os.makedirs(out)
        # One picture at a time in one mode, the worker pool in the other.
        threads = "1" if mode == 16 else "3"
        proc = subprocess.run([cli, "convert", "--game", game, "--out", out, "--scope",
                               "images", "--mode", mode_name, "--threads", threads],
                              capture_output=True)
        ours_path = os.path.join(out, "ulvpdt.pdb")
        if proc.returncode != 0 or not os.path.exists(ours_path):
            failures.append(f"game{index:02d} {mode_name}: CLI failed ({proc.returncode}): "
                            f"{proc.stderr.decode(errors='replace')[:500]}")
            continue
        with open(ours_path, "rb") as fh:
            ours = fh.read()
        theirs = ref_cache.cached(
            {"ref": "build_database", "names": names, "mode": mode}, {"game": game},
            lambda: {"db": ref.build_database(game, names, mode)})["db"]
        n, offs = parse_pdb(theirs)
        for raw in made:
            i = names.index(raw)
            stats["records"] += 1
            if theirs[offs[i]:offs[i + 1]] == ref.PLACEHOLDER:
                stats["placeholders"] += 1
        msg = compare(ours, theirs, names, made, f"game{index:02d} (seed {seed}) {mode_name}")
        if msg:
            failures.append(msg)
    return index, failures, stats


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--seed", type=int, default=20240601)
    ap.add_argument("--games", type=int, default=16)
    ap.add_argument("--pictures", type=int, default=40, help="pictures per game")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--work")
    args = ap.parse_args()
    start = time.time()
    # The reference's own copy of the picture table, not the converter's.
    names = list(name_tables.IMAGE_NAMES)
    work = args.work or tempfile.mkdtemp(prefix="diff_images_")
    os.makedirs(work, exist_ok=True)
    master = random.Random(args.seed)
    jobs = []
    for g in range(args.games):
        edge = [EDGE_KINDS[(g + k) % len(EDGE_KINDS)] for k in range(2)] if g < 8 else []
        jobs.append((g, work, args.cli, names, master.randrange(1 << 30), args.pictures, edge))
    # One more game holds a picture under every name of the table.
    jobs.append((args.games, work, args.cli, names, master.randrange(1 << 30), -1, []))
    failures = []
    totals = {"pictures": 0, "records": 0, "placeholders": 0}
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        for index, fails, stats in pool.map(run_game, jobs):
            failures += fails
            for k in totals:
                totals[k] += stats[k]
    elapsed = time.time() - start
    print(f"{len(jobs)} games, {totals['pictures']} picture files, {totals['records']} "
          f"records compared over both modes ({totals['placeholders']} placeholders), "
          f"{elapsed:.1f} s")
    if failures:
        print("\n".join(failures))
        print(f"work folder kept: {work}")
        return 1
    if not args.keep:
        shutil.rmtree(work)
    else:
        print(f"work folder: {work}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
