#!/usr/bin/env python3
"""Writes scenario files for the differential test of the listing.

    gen_listing_cases.py OUT_DIR [SEED]

Files: edge sizes, byte soup after a 0x63-byte header, soup biased towards
known opcodes, random mixes of well-formed instructions of every opcode and
sub-opcode row (unknown sub-opcodes, unknown inner kinds, odd expressions and
choice lists among them), and files that reach the 262,144-byte buffer end.
"""

import os
import random
import sys

BUFFER_BYTES = 0x40000

# --- operand encoders -------------------------------------------------------


class Gen:
    def __init__(self, rng):
        self.r = rng

    def value(self, nonzero_first=False, small=False):
        r = self.r
        while True:
            length = r.choice([0, 1, 1, 2, 2, 2, 3, 3, 4, 5]) if not small else r.choice([0, 1, 2])
            if r.random() < 0.04:
                length = r.choice([6, 7])
            first = (r.random() < 0.15) << 7 | length << 4 | r.randrange(16)
            if nonzero_first and first == 0:
                continue
            rest = bytes(r.randrange(256) for _ in range(max(length - 1, 0)))
            if r.random() < 0.05 and length >= 5:
                rest = b"\xff" * (length - 1)  # values of 2^31 and more
            return bytes([first]) + rest

    def count_value(self, v):
        """A value encoding of v (two bytes)."""
        return bytes([0x20 | (v & 0x0F), (v >> 4) & 0xFF])

    def text_bytes(self):
        r = self.r
        roll = r.random()
        if roll < 0.05:
            n = r.randrange(261, 700)  # longer than the 260-byte text buffer
        elif roll < 0.15:
            n = 0
        else:
            n = r.randrange(1, 24)
        out = bytearray()
        while len(out) < n:
            c = r.random()
            if c < 0.45:
                out.append(r.randrange(0x20, 0x7F))
            elif c < 0.85:
                out.append(r.choice(list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))))
                out.append(r.choice(list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))))
            elif c < 0.9:
                out += r.choice([b"%d", b"%s", b"%%", b"%n", b"%08x", b"\\"])
            elif c < 0.95:
                out.append(r.choice([0x0A, 0x0D, 0x09, 0x22, 0x40, 0x7F, 0x1A]))
            else:
                out.append(r.randrange(1, 256))
        return bytes(out)

    def t(self):
        body = self.text_bytes()
        if self.r.random() < 0.1:
            body = b"@" + body  # a plain text that starts with the character @
        return body + b"\x00"

    def s(self):
        if self.r.random() < 0.3:
            return b"@" + self.value()
        body = self.text_bytes()
        while body.startswith(b"@"):
            body = body[1:]
        return body + b"\x00"

    def vs(self, k):
        return b"".join(self.value() for _ in range(k))

    def vlist(self):
        return b"".join(self.value(nonzero_first=True) for _ in range(self.r.randrange(0, 6))) + b"\x00"

    def u32(self):
        return bytes(self.r.randrange(256) for _ in range(4))

    # --- structured operands ------------------------------------------------
    def expression(self):
        r = self.r
        roll = r.random()
        if roll < 0.7:
            return self.balanced(r.randrange(1, 4)) + self.u32()
        if roll < 0.78:  # starts with a comparison element: level 0 after it
            return bytes([r.randrange(0x36, 0x56)]) + self.vs(2) + self.u32()
        if roll < 0.84:  # more closing braces than opening ones
            return b"\x28" + self.elements(2) + b"\x29\x29" + self.elements(1)
        if roll < 0.88:
            return b"\x29" + self.elements(1)
        if roll < 0.94:  # an unknown element inside
            bad = r.choice(list(range(0x00, 0x26)) + list(range(0x2B, 0x36)) + list(range(0x56, 0x100)))
            return b"\x28" + self.elements(2) + bytes([bad]) + self.elements(1)
        return bytes([r.choice([0x26, 0x27, 0x2A])]) + self.u32()

    def elements(self, k):
        r = self.r
        out = b""
        for _ in range(k):
            e = r.choice([0x26, 0x27, 0x2A] + list(range(0x36, 0x56)))
            out += bytes([e])
            if e >= 0x36:
                out += self.vs(2)
        return out

    def balanced(self, depth):
        r = self.r
        out = b"\x28"
        for _ in range(r.randrange(0, 4)):
            if depth > 1 and r.random() < 0.3:
                out += self.balanced(depth - 1)
            else:
                out += self.elements(1)
        return out + b"\x29"

    def choices(self):
        r = self.r
        out = b""
        for _ in range(r.randrange(0, 7)):
            c = r.random()
            if c < 0.3:
                out += b"\xff" + self.t()
            elif c < 0.5:
                out += b"\xfe" + self.t()
            elif c < 0.75:
                k = r.choice([1, 2, 3, 0, 4, 0x10, 0xff])
                out += bytes([0x10, k])
                out += {1: self.vs(1), 2: self.vs(2), 3: self.value()}.get(k, b"")
            else:
                out += bytes([r.choice([0x00, 0x22, 0x28, 0x01, 0x24, 0x40, 0xfd, 0x11])])
        return out + b"\x23"

    def items_0b(self, k):
        r = self.r
        out = b""
        for _ in range(k):
            kind = r.choice([1, 2, 3, 4, 1, 2, 0, 5, 7, 0xff])
            out += bytes([kind])
            if 1 <= kind <= 4:
                out += self.t() + self.vs({1: 0, 2: 1, 3: 6, 4: 7}[kind])
        return out


def rng_range(a, b):
    return list(range(a, b + 1))


# (opcode, sub-opcodes or None, operand builder)
def catalogue(g):
    r = g.r
    v, vs, s, t, u32 = g.value, g.vs, g.s, g.t, g.u32

    def n():
        return bytes([r.randrange(256)])

    rows = [
        (0x00, None, lambda: b""),
        (0x01, None, lambda: b""),
        (0x02, None, n), (0x03, None, lambda: b""), (0x04, None, n),
        (0x05, None, v), (0x06, None, v),
        (0x15, None, g.expression),
        (0x16, [1, 2, 5, 0, 0xff, 3], v),
        (0x1B, None, u32), (0x1C, None, u32),
    ]
    for op in (0x1D, 0x1E):
        def table(op=op):
            k = r.choice([0, 1, 2, 3, 5])
            return bytes([k]) + v() + b"".join(u32() for _ in range(k))
        rows.append((op, None, table))
    rows += [
        (0xFE, None, lambda: t() + (b"\x01" if r.random() < 0.4 else b"")),
        (0xFF, None, lambda: u32() + t() + (b"\x01" if r.random() < 0.4 else b"")),
        (0x10, [1], v), (0x10, [2], lambda: vs(2)), (0x10, [3], v),
        (0x58, [1, 2], lambda: v() + g.choices()),
        (0x58, [3], lambda: vs(2) + g.choices()),
        (0x58, [4, 5], lambda: b""),
        (0x37, None, lambda: vs(2)), (0x39, None, lambda: vs(2)),
    ]
    for op in list(range(0x3B, 0x44)) + list(range(0x49, 0x52)):
        rows.append((op, None, lambda: vs(2)))
    rows += [
        (0x56, None, v), (0x57, None, lambda: vs(3)),
        (0x5B, [1, 2], lambda: v() + g.vlist()),
        (0x5C, [1, 2, 3, 0], lambda: vs(3)), (0x5D, [1, 2, 0x10], lambda: vs(3)),
    ]

    def addend():
        kind = r.choice([1, 2, 0x11, 0x12, 0, 3, 0x13])
        return v() + bytes([kind]) + {1: vs(1), 2: vs(2), 0x11: vs(1), 0x12: vs(2)}.get(kind, b"")

    def sum20():
        k = r.choice([0, 1, 3])
        return bytes([k]) + vs(2) + vs(k)

    rows += [
        (0x5F, [1], addend), (0x5F, [0x10], lambda: vs(3)), (0x5F, [0x20], sum20),
        (0x59, [1], lambda: v() + t()), (0x59, [2], lambda: vs(2)), (0x59, [3], lambda: vs(3)),
        (0x59, [4, 5], lambda: vs(2)), (0x59, [6], lambda: vs(3)), (0x59, [7], v),
        (0x59, [8], lambda: vs(2)), (0x59, [0, 9, 0x10, 0xff], v),
        (0x18, [1], v), (0x19, [1, 4], v), (0x19, [2, 5], lambda: vs(2)),
        (0x19, [3, 0x10, 0x11, 0x12, 0x13], lambda: b""), (0x19, [6], v),
        (0x70, [1, 2], lambda: vs(4)), (0x70, [3, 4, 5, 6, 0x10, 0x11], v),
        (0x73, [1, 2, 5, 6], lambda: vs(2)),
        (0x73, rng_range(0x10, 0x13) + rng_range(0x16, 0x29) + rng_range(0x2C, 0x30), v),
        (0x74, [1, 2], v), (0x74, [3, 4], lambda: vs(2)), (0x76, None, v),
        (0x0E, [1, 2, 3, 5, 6, 7], s), (0x0E, [0x10], v),
        (0x0E, rng_range(0x11, 0x14) + [0x20, 0x21, 0x36, 0x38, 0x3A] + rng_range(0x53, 0x57)
         + [0x78], lambda: b""),
        (0x0E, [0x30, 0x32, 0x34], s), (0x0E, [0x31, 0x33, 0x35], lambda: s() + v()),
        (0x0E, [0x37, 0x39, 0x44], v), (0x0E, [0x50, 0x70], lambda: t() + vs(4)),
        (0x0E, [0x51, 0x71, 0x72, 0x73], lambda: vs(4)), (0x0E, [0x52], t),
        (0x0E, [0x60, 0x61, 0x62], lambda: b""),
        (0x60, [1, 5, 0x20], lambda: b""), (0x60, [2, 3], v),
        (0x60, [4], lambda: bytes([r.randrange(256)]) + t() + bytes([r.choice([0, 1, 2, 0x41])])),
        (0x60, [0x10, 0x11, 0x14], v), (0x60, [0x15], lambda: vs(2)),
        (0x60, [0x30, 0x35, 0x31, 0x36, 0x37], lambda: vs(2)),
        (0x02, None, n),
        (0x0B, [1, 3, 5, 0x10], lambda: s() + v()), (0x0B, [2, 4, 6], lambda: s() + vs(15)),
    ]

    def b22():
        k = r.choice([0, 1, 2, 3])
        return bytes([k]) + s() + v() + g.items_0b(k)

    def b24():
        k = r.choice([0, 1, 2, 3])
        return bytes([k]) + vs(2) + g.items_0b(k)

    def pairs():
        k = r.choice([0, 1, 2])
        return n() + bytes([k]) + vs(3) + b"".join(t() + v() for _ in range(k))

    rows += [
        (0x0B, [0x22], b22), (0x0B, [0x24], b24), (0x0B, [0x23, 0x25], lambda: n() + v()),
        (0x0B, [0x30] + rng_range(0x50, 0x54), lambda: b""), (0x0B, [0x31, 0x32, 0x33], v),
        (0x0C, [0x10], lambda: s() + v()),
        (0x0C, [0x11, 0x12, 0x17, 0x18, 0x1A, 0x20, 0x24, 0x30], lambda: s() + g.vlist()),
        (0x0C, [0x13, 0x19], lambda: s() + vs(4)), (0x0C, [0x16], lambda: s() + vs(3)),
        (0x0C, [0x21, 0x25], lambda: b""),
        (0x13, [1, 0x10], v), (0x13, [2], lambda: vs(2)), (0x13, [3, 0x11], lambda: vs(3)),
        (0x13, [4], lambda: vs(4)), (0x17, [1], v), (0x20, rng_range(1, 6), lambda: b""),
        (0x2C, [1], v), (0x63, [1], lambda: vs(5)), (0x63, [2], lambda: vs(3)),
        (0x63, [0x10], lambda: b""), (0x63, [0x20], v),
        (0x64, [2, 4, 0x10], lambda: vs(8)), (0x64, [6], lambda: vs(11)),
        (0x64, [7, 0x11, 0x12, 0x20], lambda: vs(5)), (0x64, [0x15], lambda: vs(9)),
        (0x64, [0x30], lambda: vs(10)), (0x64, [0x32], lambda: vs(16)),
        (0x67, [1, 5], lambda: vs(8)), (0x67, [2, 8], lambda: vs(9)), (0x67, [3], lambda: vs(12)),
        (0x67, [0x11, 0x15], lambda: vs(2)), (0x67, [0x12, 0x18], lambda: vs(3)),
        (0x67, [0x13], lambda: vs(5)), (0x67, [0x20], lambda: vs(15)),
        (0x67, [0x21], lambda: vs(16)), (0x67, [0x22], lambda: vs(18)),
        (0x68, [1], lambda: vs(4)), (0x68, [0x10], lambda: vs(5)), (0x69, None, lambda: vs(6)),
        (0x6A, [1], lambda: vs(3)), (0x6A, [3, 4], lambda: vs(2) + t() + v()),
        (0x6A, [5], lambda: b""),
        (0x6A, [hi + lo for hi in (0x10, 0x20, 0x30, 0x40) for lo in range(5)], pairs),
        (0x6D, [1, 2], lambda: vs(3)), (0x6D, [3, 0x20, 0x21], lambda: b""),
        (0x75, [hi + lo for hi in (0, 0x10, 0x20) for lo in range(1, 5)], v),
    ]
    return rows


WITH_SUB = {0x0B, 0x0C, 0x0E, 0x10, 0x13, 0x16, 0x17, 0x18, 0x19, 0x20, 0x2C,
            0x58, 0x59, 0x5B, 0x5C, 0x5D, 0x5F, 0x60, 0x63, 0x64, 0x67, 0x68,
            0x6A, 0x6D, 0x70, 0x73, 0x74, 0x75}
UNKNOWN_OPS = (rng_range(0x07, 0x0A) + [0x0D, 0x0F, 0x11, 0x12, 0x14, 0x1A, 0x1F]
               + rng_range(0x21, 0x2B) + rng_range(0x2D, 0x36) + [0x38, 0x3A]
               + rng_range(0x44, 0x48) + rng_range(0x52, 0x55) + [0x5A, 0x5E, 0x61, 0x62, 0x65,
                                                                    0x66, 0x6B, 0x6C, 0x6E, 0x6F,
                                                                    0x71, 0x72]
               + rng_range(0x77, 0xFD))


def header(r, h=None):
    head = bytearray(r.randrange(256) for _ in range(0x63))
    if h is None:
        h = r.choice([0, 0, 0, 1, 3, 0xFFFFFFFF, r.randrange(1 << 32)])
    head[0x18:0x1C] = h.to_bytes(4, "little")
    return bytes(head), h


def instruction(g, rows, known_subs):
    r = g.r
    roll = r.random()
    if roll < 0.04:
        return bytes([r.choice(UNKNOWN_OPS)])
    if roll < 0.08:  # an unknown sub-opcode of an opcode that has sub-opcodes
        op = r.choice(sorted(WITH_SUB))
        sub = r.randrange(256)
        while sub in known_subs.get(op, ()):
            sub = r.randrange(256)
        tail = b""
        if op in (0x16, 0x59):
            tail = g.value()
        elif op in (0x5C, 0x5D):
            tail = g.vs(3)
        return bytes([op, sub]) + tail
    op, subs, build = r.choice(rows)
    if subs is None:
        return bytes([op]) + build()
    return bytes([op, r.choice(subs)]) + build()


def mix(g, rows, known_subs, count):
    out = b"".join(instruction(g, rows, known_subs) for _ in range(count))
    return out


def main(argv):
    out_dir = argv[0]
    seed = int(argv[1]) if len(argv) > 1 else 20240601
    r = random.Random(seed)
    g = Gen(r)
    rows = catalogue(g)
    known_subs = {}
    for op, subs, _ in rows:
        if subs is not None:
            known_subs.setdefault(op, set()).update(subs)
    # These have rows for some of their "other" sub-opcodes too; keep their
    # known sets to the described ones.
    known_subs[0x16] = {1, 2}
    known_subs[0x5C] = {1, 2}
    known_subs[0x5D] = {1, 2}
    known_subs[0x59] = set(range(1, 9))
    os.makedirs(out_dir, exist_ok=True)
    files = []

    def put(name, data):
        path = os.path.join(out_dir, name)
        with open(path, "wb") as fh:
            fh.write(data)
        files.append(name)

    # Every row at least once, each in a file of its own, well-formed.
    for i, (op, subs, build) in enumerate(rows):
        head, _ = header(r, 0)
        body = b""
        for sub in (subs or [None]):
            for _ in range(3):
                body += bytes([op]) if sub is None else bytes([op, sub])
                body += build()
        put("row%03d.TXT" % i, head + body + b"\x00")

    # Every unknown sub-opcode of every opcode that has sub-opcodes, and every
    # unknown opcode.
    for op in sorted(WITH_SUB):
        head, _ = header(r, 0)
        body = b""
        for sub in range(256):
            if sub in known_subs[op]:
                continue
            body += bytes([op, sub])
            if op in (0x16, 0x59):
                body += g.value()
            elif op in (0x5C, 0x5D):
                body += g.vs(3)
        put("unknown_sub_%02x.TXT" % op, head + body + b"\x00")
    head, _ = header(r, 0)
    put("unknown_ops.TXT", head + bytes(UNKNOWN_OPS) + b"\x00")

    # Edge sizes.
    for size in (0, 1, 0x62, 0x63, 0x64, 0x65, 0x66, 0x70):
        put("size%03x.TXT" % size, bytes(r.randrange(256) for _ in range(size)))
        put("zero%03x.TXT" % size, bytes(size))
    head, _ = header(r)
    put("end_3b.TXT", head + b"\x3b")                      # operands in the zeros
    put("end_fe.TXT", head + b"\xfeabc")                   # text without its 0x00
    put("end_58.TXT", head + b"\x58\x01\x15\xffabc\x00")    # choice list never closes
    put("end_15.TXT", head + b"\x15\x28\x3b\x15\x16")       # expression never closes
    put("end_ff.TXT", head + b"\xff\x01\x02")                # field runs over the end
    put("mid_zero.TXT", head + b"\x01\x00\x00\x01\x00")
    put("no_zero.TXT", head + b"\x01\x3b\x12\x05")

    # Files that reach the buffer end; longer ones are cut.
    fill = BUFFER_BYTES - 0x63
    cases = {
        "big_text.TXT": b"\xfe" + b"A" * (fill - 1),            # text to the end, no 0x00
        "big_text0.TXT": b"\xfe" + b"A" * (fill - 2) + b"\x00",  # 0x00 in the last byte
        "big_key.TXT": b"\xfe" + b"A" * (fill - 3) + b"\x00\x01",  # show & wait at the end
        "big_tail.TXT": b"\xfe" + b"A" * (fill - 4) + b"\x00\x3b\x35",  # value past the end
        "big_tail2.TXT": b"\xfe" + b"A" * (fill - 4) + b"\x00\x3b\x11",  # second value missing
        "big_term.TXT": b"\xfe" + b"A" * (fill - 3) + b"\x00\x00",
        "big_op.TXT": b"\xfe" + b"A" * (fill - 3) + b"\x00\x07",
        "big_sub.TXT": b"\xfe" + b"A" * (fill - 3) + b"\x00\x0e",
        "big_exp.TXT": b"\xfe" + b"A" * (fill - 8) + b"\x00\x15\x28\x29\x01\x02",
        "big_exp2.TXT": b"\xfe" + b"A" * (fill - 5) + b"\x00\x15\x28\x29",
        "big_ff.TXT": b"\xfe" + b"A" * (fill - 6) + b"\x00\xff\x01\x02\x03",
        "big_zero_tail.TXT": b"\xfe" + b"A" * (fill - 40) + b"\x00" + bytes(39),
        "big_cut.TXT": b"\xfe" + b"A" * (fill + 100) + b"\x00",
        "big_1d.TXT": b"\xfe" + b"A" * (fill - 8) + b"\x00\x1d\x02\x10\x01\x02\x03\x04",
        "big_5b.TXT": b"\xfe" + b"A" * (fill - 6) + b"\x00\x5b\x01\x10\x11\x12",
        "big_58.TXT": b"\xfe" + b"A" * (fill - 6) + b"\x00\x58\x01\x10\x00\x22",
    }
    for name, body in cases.items():
        head, _ = header(r)
        put(name, head + body)
    head, _ = header(r)
    short = b"\x58\x01\x10\x00\x22"  # choice list running into the zeros to the buffer end
    put("zeros_58.TXT", head + short)

    head, _ = header(r)
    put("zeros_1d.TXT", head + b"\x1d\xff\x10")       # 255 addresses, from the zeros
    put("zeros_0b.TXT", head + b"\x0b\x22\xff@\x10\x10")  # 255 items, kind 0x00
    more = {
        "big_0c.TXT": b"\x0c\x11abc\x00" + b"\x11" * (fill - 6),  # value list to the end
        "big_5b_list.TXT": b"\x5b\x02\x10" + b"\x11" * (fill - 3),
        "big_s.TXT": b"\xfe" + b"A" * (fill - 4) + b"\x00\x0e\x01",  # string at the end
        "big_s_at.TXT": b"\xfe" + b"A" * (fill - 5) + b"\x00\x0e\x01\x40",
        "big_s_at2.TXT": b"\xfe" + b"A" * (fill - 6) + b"\x00\x0e\x01\x40\x15",
        "big_5f.TXT": b"\xfe" + b"A" * (fill - 6) + b"\x00\x5f\x01\x10\x02\x11",
        "big_6a.TXT": b"\xfe" + b"A" * (fill - 20) + b"\x00\x6a\x10\x00\x02\x10\x10\x10xy\x00\x10z",
        "big_6004.TXT": b"\xfe" + b"A" * (fill - 8) + b"\x00\x60\x04\x01ab\x00",
        "big_v7.TXT": b"\xfe" + b"A" * (fill - 10) + b"\x00\x3b\x10\x7f\x01\x02\x03\x04\x05",
    }
    for name, body in more.items():
        head, _ = header(r)
        put(name, head + body)
    # Expressions and values written out.
    head, _ = header(r, 0)
    put("exp_cases.TXT", head + b"".join([
        b"\x15\x29\x01",                          # level below zero at once
        b"\x15\x29\x3b\x10\x10",
        b"\x15\x3b\x12\x05\x01\x02\x03\x04",        # a comparison first: level 0
        b"\x15\x26\x04\x03\x02\x01",
        b"\x15\x2a\xff\xff\xff\xff",
        b"\x15\x28\x28\x3b\x12\x05\x29\x27\x3a\x11\x12\x29\x10\x20\x30\x40",
        b"\x15\x28\x28\x29\x56\x01",                 # unknown element inside
        b"\x15\x28\x25\x01",
        b"\x15\x28\x3c\x7f\xff\xff\xff\xff\xff\xff\x4e\x5f\xff\xff\xff\xff\x29\x00\x00\x00\x80",
        b"\x3b\x10\x7f\xff\xff\xff\xff\xff\xff", b"\x3b\x10\x6a\x01\x02\x03\x04\x05",
        b"\x3b\x10\x5f\xff\xff\xff\xff", b"\x3b\x10\x50\x00\x00\x00\x08",
        b"\x3b\x9f\x9f", b"\x3b\x05\x20\xff", b"\x3b\x10\x2f\xff",
        b"\x16\x01\x5f\xff\xff\xff\xff", b"\x16\x07\x2a\x12",
        b"\x60\x04\x00\x00\x00", b"\x60\x04\x01\x41\x00\x02\x42\x00\x00",
        b"\x10\x03\x40\x00\x00\x00\x08", b"\x58\x03\x10\x5f\xff\xff\xff\xff"
        b"\x10\x03\x5f\xff\xff\xff\xff\x10\x02\x5f\xff\xff\xff\xff\x12\x10\x01\x9f\x23",
        b"\xfe\x40abc\x00\x01\x01", b"\xff\x00\x00\x00\x00\x00\x01",
        b"\x0e\x01\x40\x1c", b"\x0e\x01@\x00", b"\x0b\x22\x02@\x5f\xff\xff\xff\xff\x10\x04@x\x00"
        + b"\x10" * 7 + b"\x07",
        b"\x0e\x77", b"\x0e\x78", b"\x0e\x79", b"\x73\x14", b"\x73\x31", b"\x73\x30\x10",
        b"\x69\x11\x12\x13\x14\x15\x16", b"\x76\x5f\xff\xff\xff\xff",
        b"\x59\x00\x5f\xff\xff\xff\xff", b"\x5c\x09\x11\x12\x13", b"\x1d\x00\x10",
        b"\x00",
    ]))

    # Byte soup after the header.
    for i in range(120):
        head, _ = header(r)
        size = r.choice([r.randrange(1, 64), r.randrange(64, 2000), r.randrange(2000, 12000)])
        body = bytes(r.randrange(256) for _ in range(size))
        if r.random() < 0.5:
            body += b"\x00"
        put("soup%03d.TXT" % i, head + body)

    # Soup made of opcode and sub-opcode bytes that are known, operands random.
    opcodes = sorted({op for op, _, _ in rows})
    for i in range(80):
        head, _ = header(r)
        body = bytearray()
        for _ in range(r.randrange(5, 200)):
            op = r.choice(opcodes)
            body.append(op)
            if op in WITH_SUB:
                body.append(r.choice(sorted(known_subs[op])) if r.random() < 0.9 else r.randrange(256))
            body += bytes(r.randrange(256) for _ in range(r.randrange(0, 12)))
        put("osoup%03d.TXT" % i, head + bytes(body) + (b"\x00" if r.random() < 0.7 else b""))

    # Well-formed instruction mixes.
    for i in range(150):
        head, _ = header(r)
        body = mix(g, rows, known_subs, r.randrange(1, 120))
        tail = r.choice([b"\x00", b"\x00", b"", b"\x01"])
        put("mix%03d.TXT" % i, head + body + tail)

    # Odd names for the header line.
    head, _ = header(r, 0)
    put("noext", head + b"\x01\x00")
    put("a.b.TXT", head + b"\x01\x00")
    put("SEEN163.txt", head + b"\x01\x00")

    with open(os.path.join(out_dir, "files.lst"), "w") as fh:
        fh.write("\n".join(files) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
