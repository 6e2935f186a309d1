#!/usr/bin/env python3
"""Writes game folders (dat/seen.txt only) full of generated scenario files for the
differential test of the scenario converter.

    gen_scenarios.py --images IMAGES.txt --scenarios SCENARIOS.txt OUT_DIR CASE [SEED]

CASE names one archive (see CASES at the bottom). Standard library only.
"""

import random
import struct
import sys
import os

# ---------------------------------------------------------------- archive packer


def lz_pack(data, rng, literal_bias=0.0):
    """Greedy LZ of the archive format: flag bit 1 = literal, 0 = back reference."""
    out = bytearray()
    items = []
    last = {}
    i = 0
    n = len(data)
    while i < n:
        best_len = 0
        best_dist = 0
        if i >= 1 and rng.random() >= literal_bias:
            # distance 1 runs first, then the last place of the 3-byte key
            cands = []
            if i >= 1:
                cands.append(1)
            key = bytes(data[i:i + 3])
            j = last.get(key)
            if j is not None and i - j <= 4096:
                cands.append(i - j)
            if i >= 4096 and rng.random() < 0.01:
                cands.append(4096)
            for dist in cands:
                length = 0
                while length < 17 and i + length < n and data[i + length - dist] == data[i + length]:
                    length += 1
                if length > best_len:
                    best_len, best_dist = length, dist
        if best_len >= 2:
            w = ((best_dist - 1) << 4) | (best_len - 2)
            items.append((0, struct.pack("<H", w)))
            for k in range(best_len):
                if i + k + 3 <= n:
                    last[bytes(data[i + k:i + k + 3])] = i + k
            i += best_len
        else:
            items.append((1, bytes([data[i]])))
            if i + 3 <= n:
                last[bytes(data[i:i + 3])] = i
            i += 1
    for g in range(0, len(items), 8):
        group = items[g:g + 8]
        flag = 0
        for k, (lit, _) in enumerate(group):
            if lit:
                flag |= 0x80 >> k
        out.append(flag)
        for _, b in group:
            out += b
    return bytes(out)


def block(unpacked_size, stream, packed_size=None):
    if packed_size is None:
        packed_size = 16 + len(stream)
    return b"BLKHEAD!" + struct.pack("<II", unpacked_size, packed_size) + stream


def archive(entries, count=None, pad_front=0):
    """entries: list of (name bytes (16 bytes max, or a raw 16-byte field), block bytes
    or an int offset override, ...)."""
    if count is None:
        count = len(entries)
    head = bytearray(b"ARCHIVEHEADER!!!" + struct.pack("<i", count) + b"\0" * 12)
    directory_size = 32 * len(entries)
    pos = 32 + directory_size + pad_front
    body = bytearray(b"\xEE" * pad_front)
    dir_bytes = bytearray()
    for e in entries:
        name, blk = e[0], e[1]
        offset_override = e[2] if len(e) > 2 else None
        field = name if len(name) == 16 else name + b"\0" * (16 - len(name))
        off = pos if offset_override is None else offset_override
        dir_bytes += field + struct.pack("<I", off) + b"\0" * 12
        body += blk
        pos += len(blk)
    return bytes(head + dir_bytes + body)


# ---------------------------------------------------------------- scenario files


def enc_value(rng, v, list_safe=False, allow_long=True):
    """A variable-length value of v in a random valid encoding."""
    v &= 0xFFFFFFFF
    bits = v.bit_length()
    minimal = 1 if bits <= 4 else 2 if bits <= 12 else 3 if bits <= 20 else 4 if bits <= 28 else 5
    L = minimal
    if allow_long and rng.random() < 0.2:
        L = rng.randint(minimal, 7 if rng.random() < 0.3 else 5)
    flag = 0x80 if rng.random() < 0.15 else 0
    if L == 1 and rng.random() < 0.5:
        b0 = flag | (v & 0xF)  # L = 0
        if list_safe and b0 == 0:
            b0 = 0x10
        return bytes([b0])
    out = bytearray([flag | (L << 4) | (v & 0xF)])
    rest = v >> 4
    for i in range(L - 1):
        byte = rest & 0xFF
        rest >>= 8
        if i >= 3:  # past bit 31: junk that must be dropped
            if i == 3:
                byte = (byte & 0x0F) | (rng.randrange(16) << 4)
            else:
                byte = rng.randrange(256)
        out.append(byte)
    return bytes(out)


INTERESTING = [0, 1, 15, 16, 63, 64, 65, 4095, 4096, 0x3FFFF, 0x40000, 0x40001, 0x12345,
               0xFFFFF, 0x100000, 0xFFFFFFF, 0x10000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
               0x123, 5, 9]


def rand_value(rng):
    r = rng.random()
    if r < 0.4:
        return rng.choice(INTERESTING)
    if r < 0.7:
        return rng.randrange(64)
    if r < 0.9:
        return rng.randrange(4096)
    return rng.randrange(1 << 32)


FULL = ["　", "。", "「", "」", "、", "…", "を", "ぁ", "っ", "ー", "あ", "ん", "わ", "！", "？",
        "０", "９", "Ａ", "Ｚ", "ａ", "ｚ", "（", "）", "『", "』", "【", "】", "が", "カ", "漢",
        "字", "＊"]
FULL_B = [c.encode("cp932") for c in FULL]
PLACEHOLDERS = [b"\x81\x96\x82\x60", b"\x81\x96\x82\x61", b"\x81\x96\x82\x62",
                b"\x81\x96\x82\x63", b"\x81\x96\x82\x64", b"\x81\x96\x81\x96\x82\x60"]


def rand_text(rng, pool, maxlen=40):
    r = rng.random()
    if pool and r < 0.3:
        t = rng.choice(pool)
        if rng.random() < 0.3:
            # an equal text after narrowing: full-width letters/digits as ASCII
            t = t.replace("Ａ".encode("cp932"), b"A").replace("０".encode("cp932"), b"0")
        return t
    if r < 0.34:
        return b""
    if r < 0.37:
        return rng.choice([b"\x81\x79\x81\x7a", b"\x81\x79", b"\x81\x7a\x81\x79\x81\x7a"])
    if r < 0.39:
        # longer than 255 bytes; sometimes only the part past 255 differs
        base = b"L" * 250 + rng.choice([b"", b"\x82\xa0"]) + bytes([0x41 + rng.randrange(26)])
        return base + b"tail%d" % rng.randrange(1000) + rng.choice([b"", b"\x81\x96\x82\x60"])
    parts = []
    length = rng.randint(1, maxlen)
    size = 0
    while size < length:
        k = rng.random()
        if k < 0.35:
            p = rng.choice(FULL_B)
        elif k < 0.45:
            p = rng.choice(PLACEHOLDERS)
        elif k < 0.6:
            p = bytes([rng.choice(b"ABCxyz0123456789 @?!")])
        elif k < 0.7:
            p = bytes([rng.randrange(0xA1, 0xE0)])  # one-byte katakana: shifts the pairing
        elif k < 0.75:
            p = bytes([0x81, rng.choice([0x40, 0x42, 0x96, 0x79, 0x7A, 0x5B])])
        else:
            p = bytes([rng.randrange(0x88, 0x98), rng.randrange(0x40, 0xFD)])
        parts.append(p)
        size += len(p)
    t = b"".join(parts)
    t = t.replace(b"\0", b"")
    if len(t) > 0 and rng.random() < 0.1:
        t = t[:-1]  # odd cut through a pair
    pool.append(t)
    if len(pool) > 300:
        del pool[0]
    return t


class FileGen:
    """Builds one scenario file from random instructions."""

    def __init__(self, rng, images, pool):
        self.rng = rng
        self.images = images
        self.pool = pool
        self.items = []  # list of lists of parts; a part is bytes or ('addr', target)

    def v(self, value=None, list_safe=False):
        return enc_value(self.rng, rand_value(self.rng) if value is None else value, list_safe)

    def vs(self, k):
        return b"".join(self.v() for _ in range(k))

    def t(self):
        return rand_text(self.rng, self.pool) + b"\0"

    def picture_name(self):
        rng = self.rng
        r = rng.random()
        if r < 0.6:
            name = rng.choice(self.images)
            if name[:1] in (b"a", b"x") and rng.random() < 0.8:
                name = name[1:]
            if rng.random() < 0.5:
                name = bytes(c ^ 0x20 if (0x41 <= c <= 0x5A or 0x61 <= c <= 0x7A) and rng.random() < 0.5
                             else c for c in name)
            return name
        if r < 0.7:
            return b"?"
        if r < 0.75:
            return rng.choice([b"??", b"", b"NOSUCHPIC", b"\x82\xa0PIC"])
        if r < 0.78:
            return rng.choice(self.images) + b"Z" * 300  # cut to 255: still unknown
        if r < 0.8:
            long_name = rng.choice(self.images) + b"\0"
            return long_name[:-1]
        return rand_text(rng, [], 12)

    def s(self, picture=False, music=False, const_ok=True):
        rng = self.rng
        if const_ok and rng.random() < 0.2:
            return b"\x40" + self.v(rng.choice([0, 1, 0x21, 0x7FFF, rng.randrange(0x8000)]))
        if picture:
            name = self.picture_name()
        elif music:
            name = rng.choice([b"12", b"300", b"1x2", b"12x", b"", b"BGM07", b"255", b"256",
                               b"9" * 300, b"X" * 254 + b"77", b"X" * 255 + b"77",
                               b"%d" % rng.randrange(100000)])
        else:
            name = rand_text(rng, self.pool, 12)
        if name[:1] == b"\x40":
            name = b"A" + name
        return name + b"\0"

    def addr(self):
        rng = self.rng
        r = rng.random()
        if r < 0.6:
            return ("addr", ("ins", rng.randrange(max(1, len(self.items) + 50))))
        if r < 0.7:
            return ("addr", ("self5",))
        if r < 0.8:
            return ("addr", ("raw", rng.randrange(0, 2000)))
        if r < 0.9:
            return ("addr", ("raw", rng.choice([0, 1, 262143, 262144, 0xFFFFFFFF, 0x1000000])))
        return ("addr", ("ins_plus", rng.randrange(max(1, len(self.items) + 5)), 1))

    def expr(self):
        rng = self.rng
        parts = [bytes([rng.choice([0x28] * 9 + [0x29, 0x37, 0x00, 0x77])])]
        level = 1
        steps = 0
        while level > 0:
            steps += 1
            r = rng.random()
            if steps > 12 and r < 0.8:
                parts.append(b"\x29")
                level -= 1
                continue
            if r < 0.1:
                parts.append(b"\x28")
                level += 1
            elif r < 0.25:
                parts.append(b"\x29")
                level -= 1
            elif r < 0.4:
                parts.append(bytes([rng.choice([0x26, 0x27, 0x2A])]))
            elif r < 0.97:
                parts.append(bytes([rng.randint(0x36, 0x55)]) + self.v() + self.v())
            else:
                bad = rng.choice([0x00, 0x25, 0x2B, 0x35, 0x56, 0xFF, 0x10])
                parts.append(bytes([bad]))
                return [b"".join(parts)]  # abandoned: no address
        return [b"".join(parts), self.addr()]

    def choice_items(self):
        rng = self.rng
        out = bytearray()
        for _ in range(rng.randint(0, 6)):
            r = rng.random()
            if r < 0.5:
                out += bytes([rng.choice([0xFE, 0xFF])]) + self.t()
            elif r < 0.8:
                kind = rng.choice([0x01, 0x02, 0x03, 0x04, 0x00, 0x23, 0x10])
                out += bytes([0x10, kind])
                if kind in (0x01, 0x03):
                    out += self.v()
                elif kind == 0x02:
                    out += self.v() + self.v()
            else:
                out += bytes([rng.choice([0x00, 0x22, 0x28, 0x01, 0x40, 0xFD])])
        out += b"\x23"
        return bytes(out)

    def ob_items(self, k):
        rng = self.rng
        out = bytearray()
        for _ in range(k):
            kind = rng.choice([1, 2, 3, 4, 0, 5, 0x23, 0xFF])
            out.append(kind)
            if kind == 1:
                out += self.s(picture=True)
            elif kind == 2:
                out += self.s(picture=True) + self.v()
            elif kind == 3:
                out += self.s(picture=True) + self.vs(6)
            elif kind == 4:
                out += self.s(picture=True) + self.vs(7)
        return bytes(out)

    def vz(self):
        return b"".join(self.v(list_safe=True) for _ in range(self.rng.randint(0, 4))) + b"\0"

    def instruction(self):
        """One random instruction as a list of parts."""
        rng = self.rng
        B = lambda *xs: bytes(xs)
        op = rng.choice(GEN_OPS)
        if op == "text":
            head = B(rng.choice([0xFE, 0xFF]))
            if head == b"\xFF":
                head += bytes(rng.randrange(256) for _ in range(4))
            tail = b"\x01" if rng.random() < 0.4 else b""
            return [head + self.t() + tail]
        if op == "choice":
            sub = rng.choice([1, 2, 3, 3, 4, 5, 0, 6])
            body = B(0x58, sub)
            if sub in (1, 2):
                body += self.v() + self.choice_items()
            elif sub == 3:
                body += self.v() + self.v() + self.choice_items()
            return [body]
        if op == "flow":
            k = rng.choice(["15", "16", "1b", "1c", "1c", "1c", "1d", "01", "00"])
            if k == "15":
                return [b"\x15"] + self.expr()
            if k == "16":
                n = rng.choice([163, 170, 444, 7, 500, 501, 703, 0xFFFFFFFF, 0x80000000, 499, 0, 240])
                return [B(0x16, rng.choice([1, 2, 5, 0])) + self.v(n)]
            if k == "1b":
                return [b"\x1B", self.addr()]
            if k == "1c":
                return [b"\x1C", self.addr()]
            if k == "1d":
                kk = rng.choice([0, 1, 2, 3])
                return [B(rng.choice([0x1D, 0x1E]), kk) + self.v()] + [self.addr() for _ in range(kk)]
            if k == "01":
                return [b"\x01"]
            return [b"\x00"]
        if op == "flags":
            o = rng.choice([0x37, 0x39] + list(range(0x3B, 0x44)) + list(range(0x49, 0x52)) + [0x56, 0x57])
            k = 1 if o == 0x56 else 3 if o == 0x57 else 2
            return [B(o) + self.vs(k)]
        if op == "5b":
            sub = rng.choice([1, 2, 3, 0])
            return [B(0x5B, sub) + ((self.v() + self.vz()) if sub in (1, 2) else b"")]
        if op == "5c":
            return [B(rng.choice([0x5C, 0x5D]), rng.choice([1, 2, 0x77, 0])) + self.vs(3)]
        if op == "5f":
            sub = rng.choice([1, 1, 0x10, 0x20, 0x30])
            body = B(0x5F, sub)
            if sub == 1:
                kind = rng.choice([1, 2, 0x11, 0x12, 5, 0])
                body += self.v() + B(kind) + self.vs({1: 1, 0x11: 1, 2: 2, 0x12: 2}.get(kind, 0))
            elif sub == 0x10:
                body += self.vs(3)
            elif sub == 0x20:
                kk = rng.randint(0, 3)
                body += B(kk) + self.vs(2 + kk)
            return [body]
        if op == "59":
            sub = rng.choice([1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0])
            body = B(0x59, sub) + self.v()
            if sub == 1:
                name = self.picture_name()
                body += name + b"\0"
            elif sub in (2, 4, 5):
                body += self.v()
            elif sub in (3, 6):
                body += self.vs(2)
            elif sub == 8:
                body += self.v()
            return [body]
        if op == "0b":
            sub = rng.choice([1, 3, 5, 2, 4, 6, 0x10, 0x10, 0x22, 0x22, 0x24, 0x24, 0x23, 0x25, 0x30,
                              0x31, 0x50, 0x07, 0x00])
            body = B(0x0B, sub)
            if sub in (1, 3, 5):
                body += self.s(picture=True) + self.v()
            elif sub in (2, 4, 6):
                body += self.s(picture=True) + self.vs(15)
            elif sub == 0x10:
                body += self.s(picture=True) + self.v()
            elif sub == 0x22:
                kk = rng.randint(0, 4)
                body += B(kk) + self.s(picture=True) + self.v() + self.ob_items(kk)
            elif sub == 0x24:
                kk = rng.randint(0, 4)
                body += B(kk) + self.vs(2) + self.ob_items(kk)
            elif sub in (0x23, 0x25):
                body += B(rng.randrange(256)) + self.v()
            elif sub == 0x31:
                body += self.v()
            return [body]
        if op == "0e":
            sub = rng.choice([1, 2, 3, 5, 6, 7, 4, 0x10, 0x11, 0x30, 0x31, 0x33, 0x37, 0x50, 0x51,
                              0x52, 0x60, 0x70, 0x71, 0x77, 0x78, 0x79])
            body = B(0x0E, sub)
            if sub in (1, 2, 3, 5, 6, 7):
                body += self.s(music=True)
            elif sub in (0x10, 0x37):
                body += self.v()
            elif sub == 0x30:
                body += self.s()
            elif sub in (0x31, 0x33):
                body += self.s() + self.v()
            elif sub in (0x50, 0x70):
                body += self.t() + self.vs(4)
            elif sub in (0x51, 0x71):
                body += self.vs(4)
            elif sub == 0x52:
                body += self.t()
            return [body]
        if op == "1819":
            if rng.random() < 0.3:
                sub = rng.choice([1, 1, 2, 0])
                return [B(0x18, sub) + (self.v() if sub == 1 else b"")]
            sub = rng.choice([1, 2, 3, 4, 5, 6, 0x10, 0x11, 0x12, 0x13, 0x14, 0])
            k = {1: 1, 4: 1, 6: 1, 2: 2, 5: 2}.get(sub, 0)
            return [B(0x19, sub) + self.vs(k)]
        if op == "dropped":
            return [self.dropped()]
        if op == "unknown":
            return [B(rng.choice(UNKNOWN_OPS))]
        raise AssertionError(op)

    def dropped(self):
        rng = self.rng
        B = lambda *xs: bytes(xs)
        choices = [
            lambda: B(0x02, rng.randrange(256)), lambda: B(0x03), lambda: B(0x04, rng.randrange(256)),
            lambda: B(rng.choice([0x05, 0x06])) + self.v(),
            lambda: B(0x0C, 0x10) + self.s() + self.v(),
            lambda: B(0x0C, rng.choice([0x11, 0x12, 0x17, 0x18, 0x1A, 0x20, 0x24, 0x30])) + self.s() + self.vz(),
            lambda: B(0x0C, rng.choice([0x13, 0x19])) + self.s() + self.vs(4),
            lambda: B(0x0C, 0x16) + self.s() + self.vs(3),
            lambda: B(0x0C, rng.choice([0x21, 0x25, 0x99])),
            lambda: B(0x13, rng.choice([1, 0x10])) + self.v(),
            lambda: B(0x13, 2) + self.vs(2), lambda: B(0x13, rng.choice([3, 0x11])) + self.vs(3),
            lambda: B(0x13, 4) + self.vs(4), lambda: B(0x13, 0x55),
            lambda: B(0x17, 1) + self.v(), lambda: B(0x17, 2),
            lambda: B(0x20, rng.randint(0, 8)),
            lambda: B(0x2C, 1) + self.v(), lambda: B(0x2C, 2),
            lambda: B(0x60, rng.choice([1, 5, 0x20, 0x99])),
            lambda: B(0x60, rng.choice([2, 3, 0x10, 0x11, 0x14])) + self.v(),
            lambda: B(0x60, 4) + b"".join(B(rng.randint(1, 255)) + self.t() for _ in range(rng.randint(0, 3))) + b"\0",
            lambda: B(0x60, rng.choice([0x15, 0x30, 0x35, 0x31, 0x36, 0x37])) + self.vs(2),
            lambda: B(0x63, 1) + self.vs(5), lambda: B(0x63, 2) + self.vs(3), lambda: B(0x63, 0x10),
            lambda: B(0x63, 0x20) + self.v(),
            lambda: B(0x64, rng.choice([2, 4, 0x10])) + self.vs(8), lambda: B(0x64, 6) + self.vs(11),
            lambda: B(0x64, rng.choice([7, 0x11, 0x12, 0x20])) + self.vs(5), lambda: B(0x64, 0x15) + self.vs(9),
            lambda: B(0x64, 0x30) + self.vs(10), lambda: B(0x64, 0x32) + self.vs(16), lambda: B(0x64, 0x33),
            lambda: B(0x67, rng.choice([1, 5])) + self.vs(8), lambda: B(0x67, rng.choice([2, 8])) + self.vs(9),
            lambda: B(0x67, 3) + self.vs(12), lambda: B(0x67, rng.choice([0x11, 0x15])) + self.vs(2),
            lambda: B(0x67, rng.choice([0x12, 0x18])) + self.vs(3), lambda: B(0x67, 0x13) + self.vs(5),
            lambda: B(0x67, 0x20) + self.vs(15), lambda: B(0x67, 0x21) + self.vs(16),
            lambda: B(0x67, 0x22) + self.vs(18), lambda: B(0x67, 0x04),
            lambda: B(0x68, 1) + self.vs(4), lambda: B(0x68, 0x10) + self.vs(5), lambda: B(0x68, 2),
            lambda: B(0x69) + self.vs(6),
            lambda: B(0x6A, 1) + self.vs(3), lambda: B(0x6A, rng.choice([3, 4])) + self.vs(2) + self.t() + self.v(),
            lambda: B(0x6A, 5), lambda: B(0x6A, 0x15),
            lambda: self._6a(),
            lambda: B(0x6D, rng.choice([1, 2])) + self.vs(3), lambda: B(0x6D, rng.choice([3, 0x20, 0x21, 0x22])),
            lambda: B(0x70, rng.choice([1, 2])) + self.vs(4),
            lambda: B(0x70, rng.choice([3, 4, 5, 6, 0x10, 0x11])) + self.v(), lambda: B(0x70, 0x07),
            lambda: B(0x73, rng.choice([1, 2, 5, 6])) + self.vs(2),
            lambda: B(0x73, rng.choice(list(range(0x10, 0x14)) + list(range(0x16, 0x2A)) + list(range(0x2C, 0x31)))) + self.v(),
            lambda: B(0x73, rng.choice([0x14, 0x15, 0x2A, 0x2B, 0x31, 0x03])),
            lambda: B(0x74, rng.choice([1, 2])) + self.v(), lambda: B(0x74, rng.choice([3, 4])) + self.vs(2),
            lambda: B(0x74, 5),
            lambda: B(0x75, rng.choice([1, 2, 3, 4, 0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24])) + self.v(),
            lambda: B(0x75, 0x05),
            lambda: B(0x76) + self.v(),
            lambda: B(0x10, rng.choice([1, 2, 3])),  # one unknown byte, then its "operands" as code
        ]
        return rng.choice(choices)()

    def _6a(self):
        rng = self.rng
        sub = rng.choice(list(range(0x10, 0x15)) + list(range(0x20, 0x25)) + list(range(0x30, 0x35))
                         + list(range(0x40, 0x45)))
        k = rng.randint(0, 3)
        body = bytes([0x6A, sub, rng.randrange(256), k]) + self.vs(3)
        for _ in range(k):
            body += self.t() + self.v()
        return body

    def build(self, count, h=None, final_zero=True, header_len=None):
        for _ in range(count):
            self.items.append(self.instruction())
        return self.assemble(h, final_zero, header_len)

    def assemble(self, h=None, final_zero=True, header_len=None):
        rng = self.rng
        if h is None:
            h = rng.choice([0, 0, 1, 2, 3, 5, 7])
        starts = []
        pos = 0
        for parts in self.items:
            starts.append(pos)
            for p in parts:
                pos += 4 if isinstance(p, tuple) else len(p)
        code = bytearray()
        for idx, parts in enumerate(self.items):
            here = starts[idx]
            for p in parts:
                if isinstance(p, tuple):
                    where = p[1]
                    if where[0] == "ins":
                        t = starts[where[1]] if where[1] < len(starts) else pos + where[1]
                    elif where[0] == "ins_plus":
                        t = (starts[where[1]] if where[1] < len(starts) else 0) + where[2]
                    elif where[0] == "self5":
                        t = here + 5
                    else:
                        t = where[1]
                    code += struct.pack("<I", t & 0xFFFFFFFF)
                else:
                    code += p
        if final_zero:
            code.append(0)
        header = bytearray(rng.randrange(256) for _ in range(0x63))
        header[24:28] = struct.pack("<I", h & 0xFFFFFFFF)
        table = bytes(rng.randrange(256) for _ in range(4 * h)) if h < 1000 else b""
        data = bytes(header) + table + bytes(code)
        if header_len is not None:
            data = data[:header_len]
        return data


GEN_OPS = (["text"] * 6 + ["choice"] * 2 + ["flow"] * 4 + ["flags"] * 3 + ["5b", "5c", "5f"]
           + ["59"] * 2 + ["0b"] * 3 + ["0e"] * 2 + ["1819"] * 2 + ["dropped"] * 4 + ["unknown"])
UNKNOWN_OPS = ([0x03, 0x07, 0x08, 0x09, 0x0A, 0x0D, 0x0F, 0x10, 0x11, 0x12, 0x14, 0x1A, 0x1F]
               + list(range(0x21, 0x2C)) + list(range(0x2D, 0x37)) + [0x38, 0x3A]
               + list(range(0x44, 0x49)) + list(range(0x52, 0x56)) + [0x5A, 0x5E, 0x61, 0x62, 0x65,
                                                                       0x66, 0x6B, 0x6C, 0x6E, 0x6F,
                                                                       0x71, 0x72]
               + list(range(0x77, 0xFE)))


# ---------------------------------------------------------------- cases


def read_names(path):
    with open(path, "rb") as f:
        return [line.rstrip(b"\r\n") for line in f if line.strip()]


def pack_files(rng, files, extra=None):
    """files: list of (name, bytes). Returns archive bytes with normal blocks."""
    entries = []
    for name, data in files:
        entries.append((name, block(len(data), lz_pack(data, rng, rng.choice([0.0, 0.0, 0.5])))))
    if extra:
        entries += extra
    return archive(entries)


def case_mix(rng, images, scenarios, big=False):
    pool = []
    files = []
    for i, name in enumerate(scenarios):
        if rng.random() < 0.08:
            continue  # missing file: converted as empty
        g = FileGen(rng, images, pool)
        r = rng.random()
        count = rng.randint(0, 120)
        if big and i in (3, 10):
            count = 9000
        if r < 0.06:
            data = g.build(count, final_zero=False)
        elif r < 0.12:
            data = g.build(count)
            data = data[:rng.randrange(0x63, len(data) + 1)]  # cut anywhere
        elif r < 0.14:
            data = g.build(count, h=rng.choice([0xFFFFFFFF, 0x40000000, 0x3FFFFFE8, 100000]))
        elif r < 0.16:
            data = g.build(count, header_len=rng.choice([0, 10, 27, 28, 0x62]))
        else:
            data = g.build(count)
        fname = name + b".TXT"
        if rng.random() < 0.05:
            fname = fname.lower()
        files.append((fname, data))
    return pack_files(rng, files)


def case_split(rng, images, scenarios):
    """Files whose output passes 61,440 bytes, with odd and even split offsets, jumps
    to their own next instruction, splitting jumps as the last instruction, and jumps
    to offsets that start no instruction."""
    files = []
    for i, name in enumerate(scenarios[:8]):
        g = FileGen(rng, images, [])
        # 0x56 with a 3-byte packed value: four output bytes per instruction
        for _ in range(15360 + (i % 3) - 1):
            g.items.append([b"\x56" + enc_value(rng, 0x1000 + rng.randrange(0x3000), allow_long=False)])
        if i % 2:
            g.items.append([b"\x01"])
        g.items.append([b"\x1C", ("addr", ("self5",))])  # dropped: never splits
        g.items.append([b"\x1C", ("addr", ("ins", 0))])
        if i == 4:
            pass  # the splitting jump is the last instruction
        elif i == 5:
            g.items.append([b"\x15\x28\x37"])  # truncated after the split
            data = g.assemble(final_zero=False)
            files.append((name + b".TXT", data))
            continue
        else:
            for _ in range(rng.randint(1, 300)):
                g.items.append(g.instruction())
            g.items.append([b"\x1C", ("addr", ("raw", 3))])
        files.append((name + b".TXT", g.assemble(final_zero=(i != 6))))
    return pack_files(rng, files)


def case_damaged_archive(rng, images, scenarios):
    """Good entries beside refused ones and streams that end early."""
    pool = []
    good = []
    for name in scenarios[:20]:
        g = FileGen(rng, images, pool)
        good.append((name + b".TXT", g.build(rng.randint(5, 60))))
    entries = []
    for name, data in good[:8]:
        entries.append((name, block(len(data), lz_pack(data, rng))))
    # refused names: the same content must not appear anywhere
    bad_data = good[8][1]
    stream = lz_pack(bad_data, rng)
    for bad in [b"../" + good[8][0], b"a\\" + good[8][0], b"C:" + good[8][0], b"", b".", b"..",
                good[8][0] + b"/"]:
        entries.append((bad[:15], block(len(bad_data), stream)))
    entries.append((b"SEEN999.TXTXXXXX", block(len(bad_data), stream)))  # no NUL in 16 bytes
    # unpacked size over 1 MiB
    entries.append((good[9][0], block(1024 * 1024 + 1, lz_pack(good[9][1], rng))))
    # back reference before the start of the output
    entries.append((good[10][0], block(10, b"\x7F" + struct.pack("<H", (5 << 4) | 1) + b"ABCDEFG")))
    # stream that ends early: the rest of the file is zero
    d = good[11][1]
    s = lz_pack(d, rng)
    entries.append((good[11][0], block(len(d) + 37, s[:len(s) * 2 // 3])))
    # packed size 16 (no stream): zeros
    entries.append((good[12][0], block(200, b"", packed_size=16)))
    # packed size below 16
    entries.append((good[13][0], block(200, b"", packed_size=3)))
    # a later entry of the same name replaces an earlier one
    entries.append((good[0][0], block(len(good[14][1]), lz_pack(good[14][1], rng))))
    # lower-case name
    entries.append((good[16][0].lower(), block(len(good[16][1]), lz_pack(good[16][1], rng))))
    # unpacked size exactly 1 MiB of zeros: 17-byte back references
    zeros = bytes(200)
    entries.append((good[17][0], block(len(zeros), lz_pack(zeros, rng))))
    # a back reference that overshoots the unpacked size
    entries.append((good[18][0], block(len(good[18][1]), lz_pack(good[18][1] + b"\x01" * 17, rng))))
    # a later entry whose name differs only in case replaces the file too
    entries.append((good[1][0].lower(), block(len(good[15][1]), lz_pack(good[15][1], rng))))
    # packed sizes that are negative as signed numbers: empty streams
    entries.append((scenarios[21] + b".TXT", block(300, b"\x80Q", packed_size=0xFFFFFFF0)))
    entries.append((scenarios[22] + b".TXT", block(300, b"\x80Q", packed_size=0x80000000)))
    # a packed size reaching past its stream to the end of the archive (over the
    # last block, 19 bytes): the stream may run on into it
    s19 = lz_pack(good[19][1], rng)
    entries.append((good[19][0], block(len(good[19][1]), s19, 16 + len(s19) + 19)))
    # the last block: its final back reference lacks a byte at the end of the archive
    entries.append((scenarios[23] + b".TXT", block(50, b"\x80A\x01")))
    return archive(entries)


def small_archive_entries(rng, images, scenarios, n):
    pool = []
    entries = []
    for name in scenarios[:n]:
        d = FileGen(rng, images, pool).build(rng.randint(5, 40))
        entries.append((name + b".TXT", block(len(d), lz_pack(d, rng))))
    return entries


def case_entry_outside(rng, images, scenarios):
    """Good entries and one whose block lies outside the file: refused whole."""
    entries = small_archive_entries(rng, images, scenarios, 6)
    entries.insert(rng.randrange(len(entries)), (scenarios[40] + b".TXT", b"", 0x7FFFFFF0))
    return archive(entries)


def case_packed_outside(rng, images, scenarios):
    """Good entries and one whose packed block runs past the end: refused whole."""
    entries = small_archive_entries(rng, images, scenarios, 6)
    d = FileGen(rng, images, []).build(20)
    entries.append((scenarios[41] + b".TXT", block(len(d), lz_pack(d, rng), 1 << 20)))
    return archive(entries)


def case_truncated(rng, images, scenarios):
    """A good archive cut inside its blocks, as a failed copy leaves it."""
    data = archive(small_archive_entries(rng, images, scenarios, 12))
    return data[:rng.randrange(32 + 32 * 12 + 40, len(data) - 20)]


def case_short_header(rng, images, scenarios):
    """Fewer bytes than the 32-byte header: 0, or 20 to 31 with a count of 0 or 1."""
    n = rng.choice([0, 20, 24, 31])
    return (bytes(16) + struct.pack("<i", rng.choice([0, 1])) + bytes(12))[:n]


def case_count_zero(rng, images, scenarios):
    """A well-formed archive of no entry (blocks behind it are not entries)."""
    return archive(small_archive_entries(rng, images, scenarios, 3), count=0)


def case_no_table_file(rng, images, scenarios):
    """Well-formed, but no entry is a file of the table; or every one is refused."""
    entries = []
    for name in [b"README.TXT", b"SEEN999.TXT", b"SEEN000.DAT", scenarios[0] + b".BAK"]:
        d = FileGen(rng, images, []).build(10)
        entries.append((name, block(len(d), lz_pack(d, rng))))
    if rng.random() < 0.5:
        # a table name whose stream refers back before its start
        entries.append((scenarios[3] + b".TXT",
                        block(10, b"\x7F" + struct.pack("<H", (5 << 4) | 1) + b"ABCDEFG")))
    return archive(entries)


def case_random_bytes(rng, images, scenarios):
    """Bytes of no archive at all; the count and offsets say what they say."""
    n = rng.randint(33, 40000)
    data = bytearray(rng.randrange(256) for _ in range(n))
    if rng.random() < 0.5:
        data[16:20] = struct.pack("<i", rng.randint(1, 40))
    return bytes(data)


def case_directory_too_long(rng, images, scenarios):
    g = FileGen(rng, images, [])
    data = g.build(30)
    entries = [(scenarios[0] + b".TXT", block(len(data), lz_pack(data, rng)))]
    return archive(entries, count=1000)


def case_negative_count(rng, images, scenarios):
    g = FileGen(rng, images, [])
    data = g.build(30)
    return archive([(scenarios[0] + b".TXT", block(len(data), lz_pack(data, rng)))], count=-1)


def case_over_3mib(rng, images, scenarios):
    """The archive is read up to 3 MiB: entries whose blocks lie past it are refused."""
    pool = []
    entries = []
    for name in scenarios[:4]:
        g = FileGen(rng, images, pool)
        d = g.build(40)
        entries.append((name + b".TXT", block(len(d), lz_pack(d, rng))))
    arch = bytearray(archive(entries, pad_front=3 * 1024 * 1024 - 2000))
    return bytes(arch)


def many_texts_file(rng, start, count, width):
    code = bytearray()
    for k in range(start, start + count):
        code += b"\xFE" + (b"%0*d" % (width, k)) + b"\0"
    code.append(0)
    header = bytearray(0x63)
    return bytes(header) + bytes(code)


def case_texts_limit(rng, images, scenarios, count):
    files = []
    per = 30000
    k = 0
    i = 0
    while k < count:
        c = min(per, count - k)
        files.append((scenarios[i] + b".TXT", many_texts_file(rng, k, c, 6)))
        k += c
        i += 1
    return pack_files(rng, files)


def case_text_records(rng, images, scenarios, total):
    """Distinct texts of 255 bytes: record 0 takes 128 of them, every later record 129;
    3,997 texts give 31 records, 3,998 close the 31st and open an empty 32nd."""
    files = []
    per = 1000
    for f in range(0, total, per):
        code = bytearray()
        for k in range(f, min(total, f + per)):
            code += b"\xFE" + b"T" * 249 + b"%06d" % k + b"\0"
        code.append(0)
        files.append((scenarios[f // per] + b".TXT", bytes(0x63) + bytes(code)))
    return pack_files(rng, files)


def case_const_limit(rng, images, scenarios, index):
    code = b"\x0B\x10\x40" + enc_value(rng, index, allow_long=False) + b"\x15" + b"\x00"
    data = bytes(0x63) + code
    return pack_files(rng, [(scenarios[0] + b".TXT", data)])


def case_edges(rng, images, scenarios):
    """Hand-made files for the end-of-data rules."""
    B = bytes
    hdr = bytes(0x63)
    t = b"\x82\xa0\x82\xa2"
    bodies = [
        b"",                                   # empty code
        b"\x00",                               # only the end byte
        b"\x00\x00",                           # a one-byte 0x00, then the end
        b"\xFE" + t + b"\0",                   # text whose NUL is the last byte
        b"\xFE" + t + b"\0\x01",               # merged key wait as the last byte
        b"\xFE" + t + b"\0\x01\x00",
        b"\xFE" + t,                           # text without its NUL
        b"\xFF\x01\x02\x03",                   # 32-bit field cut
        b"\x58\x01\x05\xFE" + t + b"\0\x10\x01",  # choice without 0x23
        b"\x58\x01\x05\xFE" + t + b"\0\x23",
        b"\x3B\x05\x35\x34",                   # value cut
        b"\x15\x28\x37\x05\x05",               # expression cut
        b"\x15\x28\x29\x01\x02",               # address cut
        b"\x1C\x05\x00\x00\x00",               # jump to p + 5 at the end
        b"\x1C\x05\x00\x00\x00\x00",
        b"\x1D\x02\x05\x00\x00\x00\x00",       # table cut
        b"\x0B\x22\x02\x3F\x00\x05\x02",       # items cut
        b"\x60\x04\x01A\x00",                  # title pairs without their end byte
        b"\x5B\x01\x05\x15",                   # list without its end byte
        b"\x0E\x01" + b"1" * 300,              # music text without NUL
        b"\x01\x0E\x01" + b"7" * 300 + b"\0",
        b"\x01\x01\x01\x00",
        b"\x10\x01\x05\x00",
        b"\x15\x77\x3B\x05\x05\x29\x00\x00\x00\x00\x00",  # first byte not 0x28
        b"\x15\x28\x28\x29\x29\x29",
        b"\x15\x28\x29" + B([0x01, 0, 0, 0]) + b"\x01\x00",
        b"\xFE\0\x01\xFE\x81\x79\x81\x7a\0\xFE\x81\x7a\0\x00",  # empty texts
        b"\x59\x01\x05" + b"BG001" + b"\0",
        b"\x59\x01\x05" + b"BG00",
        b"\x16\x01\x2A\x0A",                   # scenario 0xA2A
        b"\x16\x01\x75\xFF\xFF\xFF\xFF\xFF\xFF\x00",  # L = 7
    ]
    files = []
    for i, body in enumerate(bodies):
        files.append((scenarios[i] + b".TXT", hdr + body))
    # short headers
    files.append((scenarios[40] + b".TXT", b""))
    files.append((scenarios[41] + b".TXT", b"\x01" * 27))
    files.append((scenarios[42] + b".TXT", b"\x00" * 24 + b"\xFF\xFF\xFF\xFF" + b"\x01" * 80))
    files.append((scenarios[43] + b".TXT", b"\x00" * 24 + b"\x01\x00\x00\x00" + b"\x01" * 71 + b"\x02\x02\x02\x02\x01\x00"))
    return pack_files(rng, files)


def case_const_by_name(rng, images, scenarios):
    """Constant-string references of 0x8000 or more where only a name is taken:
    looked up by their reference text, no stop."""
    big = enc_value(rng, 0x8000, allow_long=False)
    huge = enc_value(rng, 0xFFFFFFFF, allow_long=False)
    code = (b"\x0B\x01\x40" + big + b"\x05"
            + b"\x0B\x22\x01\x40" + enc_value(rng, 0x7FFF, allow_long=False) + b"\x05\x02\x40" + huge + b"\x05"
            + b"\x0B\x24\x02\x05\x05\x02\x40" + big + b"\x05\x01\x40" + huge
            + b"\x0E\x01\x40" + huge + b"\x0B\x02\x40" + huge + b"\x01" * 15 + b"\x00")
    return pack_files(rng, [(scenarios[0] + b".TXT", bytes(0x63) + code)])


def case_const_items_limit(rng, images, scenarios):
    code = b"\x0B\x22\x00\x40" + enc_value(rng, 0x8000, allow_long=False) + b"\x05\x00"
    return pack_files(rng, [(scenarios[0] + b".TXT", bytes(0x63) + code)])


def case_large_files(rng, images, scenarios):
    """Files cut at 262,144 bytes, one of exactly that size, a choice of 300 texts,
    jumps to the key wait merged into a message."""
    files = []
    # texts across the cut
    code = bytearray()
    k = 0
    while len(code) < 300000:
        code += b"\xFE" + (b"cut%d" % k) * rng.randint(1, 9) + b"\0"
        k += 1
    files.append((scenarios[0] + b".TXT", bytes(0x63) + bytes(code)))
    # exactly 262,144 bytes, the last one the end byte
    body = bytearray()
    while 0x63 + len(body) < 262144 - 1:
        body += b"\x01"
    files.append((scenarios[1] + b".TXT", bytes(0x63) + bytes(body) + b"\x00"))
    # 262,145 bytes: the end byte falls behind the cut, the last byte read is 0x01
    files.append((scenarios[2] + b".TXT", bytes(0x63) + bytes(body) + b"\x01\x00"))
    # a choice with 300 texts (the count keeps its low 8 bits)
    items = b"".join(b"\xFE" + b"c%d" % (i % 40) + b"\0" for i in range(300))
    files.append((scenarios[3] + b".TXT", bytes(0x63) + b"\x58\x01\x05" + items + b"\x23\x00"))
    # jumps to the merged key wait (offset 4) and into the middle of the text
    code = b"\xFEab\0\x01" + b"\x1C\x04\x00\x00\x00" + b"\x1C\x02\x00\x00\x00" + b"\x1B\x05\x00\x00\x00"
    code += b"\x1D\x03\x05" + struct.pack("<III", 4, 5, 10) + b"\x00"
    files.append((scenarios[4] + b".TXT", bytes(0x63) + code))
    return pack_files(rng, files)


CASES = {
    "mix": lambda r, i, s: case_mix(r, i, s),
    "mix-big": lambda r, i, s: case_mix(r, i, s, big=True),
    "split": case_split,
    "damaged-archive": case_damaged_archive,
    "directory-too-long": case_directory_too_long,
    "entry-outside": case_entry_outside,
    "packed-outside": case_packed_outside,
    "truncated": case_truncated,
    "short-header": case_short_header,
    "count-0": case_count_zero,
    "no-table-file": case_no_table_file,
    "random-bytes": case_random_bytes,
    "negative-count": case_negative_count,
    "over-3mib": case_over_3mib,
    "texts-65535": lambda r, i, s: case_texts_limit(r, i, s, 65535),
    "texts-65536": lambda r, i, s: case_texts_limit(r, i, s, 65536),
    "records-31": lambda r, i, s: case_text_records(r, i, s, 3997),
    "records-32": lambda r, i, s: case_text_records(r, i, s, 3998),
    "const-7fff": lambda r, i, s: case_const_limit(r, i, s, 0x7FFF),
    "const-8000": lambda r, i, s: case_const_limit(r, i, s, 0x8000),
    "edges": case_edges,
    "const-by-name": case_const_by_name,
    "const-8000-items": case_const_items_limit,
    "large-files": case_large_files,
}


def main():
    args = sys.argv[1:]
    images = read_names(args[args.index("--images") + 1])
    scenarios = read_names(args[args.index("--scenarios") + 1])
    rest = [a for k, a in enumerate(args) if a not in ("--images", "--scenarios")
            and (k == 0 or args[k - 1] not in ("--images", "--scenarios"))]
    out_dir, case = rest[0], rest[1]
    seed = int(rest[2]) if len(rest) > 2 else 1
    rng = random.Random("%s-%d" % (case, seed))
    data = CASES[case](rng, images, scenarios)
    os.makedirs(os.path.join(out_dir, "dat"), exist_ok=True)
    with open(os.path.join(out_dir, "dat", "seen.txt"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
