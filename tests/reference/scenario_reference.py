#!/usr/bin/env python3
"""Independent reference converter: scenario archive -> ulvseen.pdb.

Written apart from the C++ converter so that the two can be compared byte for byte
(diff_scenarios.sh). Standard library only.

    scenario_reference.py --game GAME_DIR --images IMAGES.txt --scenarios SCENARIOS.txt \
        --out ulvseen.pdb [--trace TRACE.txt]

IMAGES.txt and SCENARIOS.txt are the name tables, one name a line, as
`name_tables.py images` and `name_tables.py scenarios` print them.
Exit status: 0 database written, 3 a limit stopped the conversion (nothing written).
The number of unknown picture-name lookups goes to stdout as "unknown-pictures N".
--trace writes, for every code record, one line per converted input instruction:
"record output_offset input_file_offset opcode sub", for locating differences.
"""

import argparse
import os
import struct
import sys

ARCHIVE_LIMIT = 3 * 1024 * 1024
ENTRY_LIMIT = 1024 * 1024
FILE_LIMIT = 262144
MAP_ENTRIES = 262144
SPLIT_LIMIT = 0xF000
CODE_AREA = 8 * 1024 * 1024
MAX_TEXTS = 65535
MAX_TEXT_RECORDS = 31
MAX_CODE_RECORDS = 255
TEXT_CUT = 255


class Truncated(Exception):
    """An instruction reads past the loaded data."""


class LimitStop(Exception):
    """A limit of the database stops the conversion."""


# ---------------------------------------------------------------- archive

def find_archive(game):
    """dat/seen.txt, whatever the letter case of both names."""
    try:
        for d in os.listdir(game):
            if d.lower() == "dat" and os.path.isdir(os.path.join(game, d)):
                for f in os.listdir(os.path.join(game, d)):
                    if f.lower() == "seen.txt":
                        return os.path.join(game, d, f)
    except OSError:
        pass
    return None


def unpack_block(data, off, unpacked, packed):
    """Returns the unpacked bytes, or None when a back reference reaches before
    the start of the output. The packed size counts as signed (one below 16 gives
    an empty stream). Like the engine's reader, the last item may take its bytes
    from behind the packed size (`remaining` is only tested between items); reading
    stops at the end of the archive bytes read."""
    out = bytearray()
    remaining = packed - 16
    pos = off + 16
    end = len(data)
    flags = 0
    left = 0
    while remaining > 0:
        if len(out) >= unpacked:
            break
        if left == 0:
            if pos >= end:
                break
            flags = data[pos]
            pos += 1
            remaining -= 1
            left = 8
        if flags & 0x80:
            if pos >= end:
                break
            out.append(data[pos])
            pos += 1
            remaining -= 1
        else:
            if pos + 2 > end:
                break
            w = data[pos] | (data[pos + 1] << 8)
            pos += 2
            remaining -= 2
            length = (w & 0xF) + 2
            dist = (w >> 4) + 1
            if dist > len(out):
                return None
            for _ in range(length):
                out.append(out[-dist])
        flags = (flags << 1) & 0xFF
        left -= 1
    out = out[:unpacked]
    out.extend(bytes(unpacked - len(out)))
    return bytes(out)


def archive_damage(path):
    """Why the archive is refused whole, or None. Judged from its bytes: too
    short for the 32-byte header, a negative entry count, a directory past the
    bytes read, or an entry whose block header or packed block lies outside
    the file (a block past the bytes read of a longer file is refused alone)."""
    if path is None:
        return None
    try:
        with open(path, "rb") as f:
            data = f.read(ARCHIVE_LIMIT)
        size = max(os.path.getsize(path), len(data))
    except OSError:
        return None
    if len(data) < 32:
        return "shorter than its header (%d bytes)" % len(data)
    count = struct.unpack_from("<i", data, 16)[0]
    if count < 0:
        return "negative entry count %d" % count
    if 32 + 32 * count > len(data):
        return "directory of %d entries past the bytes read" % count
    for i in range(count):
        off = struct.unpack_from("<I", data, 32 + 32 * i + 16)[0]
        if off + 16 > size:
            return "entry %d outside the file" % i
        if off + 16 > len(data):
            continue
        packed = struct.unpack_from("<i", data, off + 12)[0]
        if packed > 0 and off + packed > size:
            return "entry %d runs past the end of the file" % i
    return None


def extract_archive(path):
    """Returns {upper-case file name: bytes}, later entries replacing earlier ones."""
    files = {}
    if path is None:
        return files
    try:
        with open(path, "rb") as f:
            data = f.read(ARCHIVE_LIMIT)
    except OSError:
        return files
    if len(data) < 20:
        return files
    count = struct.unpack_from("<i", data, 16)[0]
    if count <= 0:
        return files
    if 32 + 32 * count > len(data):
        return files
    for i in range(count):
        e = 32 + 32 * i
        field = data[e:e + 16]
        nul = field.find(b"\0")
        if nul < 0:
            continue
        name = field[:nul]
        if name in (b"", b".", b"..") or any(c in name for c in b"/\\:"):
            continue
        off = struct.unpack_from("<I", data, e + 16)[0]
        if off + 16 > len(data):
            continue
        unpacked, packed = struct.unpack_from("<Ii", data, off + 8)
        if unpacked > ENTRY_LIMIT:
            continue
        if off + packed > len(data):
            continue
        body = unpack_block(data, off, unpacked, packed)
        if body is None:
            continue
        files[name.upper()] = body
    return files


# ---------------------------------------------------------------- reading

class Reader:
    def __init__(self, data, pos):
        self.d = data
        self.p = pos
        self.n = len(data)

    def byte(self):
        if self.p >= self.n:
            raise Truncated()
        b = self.d[self.p]
        self.p += 1
        return b

    def peek(self):
        return self.d[self.p] if self.p < self.n else None

    def value(self):
        b = self.byte()
        v = b & 0x0F
        length = (b >> 4) & 7
        for i in range(length - 1):
            x = self.byte()
            v |= x << (4 + 8 * i)
        return v & 0xFFFFFFFF

    def text(self):
        end = self.d.find(b"\0", self.p)
        if end < 0:
            raise Truncated()
        t = bytes(self.d[self.p:end][:TEXT_CUT])
        self.p = end + 1
        return t

    def string(self):
        """A string operand: (text, constant-string index or None)."""
        if self.peek() is None:
            raise Truncated()
        if self.d[self.p] == 0x40:
            self.p += 1
            i = self.value()
            return (b"@%04x" % i), i
        return self.text(), None

    def u32(self):
        if self.p + 4 > self.n:
            raise Truncated()
        v = struct.unpack_from("<I", self.d, self.p)[0]
        self.p += 4
        return v


# Instruction layouts. Each decoder takes the reader (positioned after the opcode, or
# after the sub-opcode for opcodes that have one) and returns a list of operands:
# ('v', value) ('s', text, index) ('t', text) ('n', byte) ('a', addr) and some
# structured ones described at their decoders.

def V(k):
    return ("V", k)


S = ("S",)
T = ("T",)
N = ("N",)
A = ("A",)
VZ = ("VZ",)  # v*0

SUB_LAYOUTS = {
    0x0B: {
        **{s: [S, V(1)] for s in (0x01, 0x03, 0x05)},
        **{s: [S, V(15)] for s in (0x02, 0x04, 0x06)},
        0x10: [S, V(1)],
        0x22: "0b22",
        0x24: "0b24",
        0x23: [N, V(1)], 0x25: [N, V(1)],
        **{s: [] for s in (0x30, 0x50, 0x51, 0x52, 0x53, 0x54)},
        **{s: [V(1)] for s in (0x31, 0x32, 0x33)},
    },
    0x0C: {
        0x10: [S, V(1)],
        **{s: [S, VZ] for s in (0x11, 0x12, 0x17, 0x18, 0x1A, 0x20, 0x24, 0x30)},
        0x13: [S, V(4)], 0x19: [S, V(4)],
        0x16: [S, V(3)],
        0x21: [], 0x25: [],
    },
    0x0E: {
        **{s: [S] for s in (0x01, 0x02, 0x03, 0x05, 0x06, 0x07)},
        0x10: [V(1)],
        **{s: [] for s in (0x11, 0x12, 0x13, 0x14, 0x20, 0x21, 0x36, 0x38, 0x3A,
                           0x53, 0x54, 0x55, 0x56, 0x57, 0x78)},
        0x30: [S], 0x31: [S, V(1)], 0x32: [S], 0x34: [S], 0x33: [S, V(1)], 0x35: [S, V(1)],
        0x37: [V(1)], 0x39: [V(1)], 0x44: [V(1)],
        0x50: [T, V(4)], 0x51: [V(4)], 0x52: [T],
        0x60: [], 0x61: [], 0x62: [],
        0x70: [T, V(4)], 0x71: [V(4)], 0x72: [V(4)], 0x73: [V(4)],
    },
    0x13: {0x01: [V(1)], 0x10: [V(1)], 0x02: [V(2)], 0x03: [V(3)], 0x11: [V(3)], 0x04: [V(4)]},
    0x17: {0x01: [V(1)]},
    0x18: {0x01: [V(1)]},
    0x19: {0x01: [V(1)], 0x02: [V(2)], 0x03: [], 0x04: [V(1)], 0x05: [V(2)], 0x06: [V(1)],
           0x10: [], 0x11: [], 0x12: [], 0x13: []},
    0x20: {s: [] for s in range(0x01, 0x07)},
    0x2C: {0x01: [V(1)]},
    0x58: {0x01: "choice1", 0x02: "choice1", 0x03: "choice2", 0x04: [], 0x05: []},
    0x5B: {0x01: [V(1), VZ], 0x02: [V(1), VZ]},
    0x5F: {0x01: "5f01", 0x10: [V(3)], 0x20: "5f20"},
    0x60: {0x01: [], 0x05: [], 0x20: [], 0x02: [V(1)], 0x03: [V(1)], 0x04: "6004",
           0x10: [V(1)], 0x11: [V(1)], 0x14: [V(1)], 0x15: [V(2)], 0x30: [V(2)], 0x35: [V(2)],
           0x31: [V(2)], 0x36: [V(2)], 0x37: [V(2)]},
    0x63: {0x01: [V(5)], 0x02: [V(3)], 0x10: [], 0x20: [V(1)]},
    0x64: {0x02: [V(8)], 0x04: [V(8)], 0x10: [V(8)], 0x06: [V(11)],
           0x07: [V(5)], 0x11: [V(5)], 0x12: [V(5)], 0x20: [V(5)],
           0x15: [V(9)], 0x30: [V(10)], 0x32: [V(16)]},
    0x67: {0x01: [V(8)], 0x05: [V(8)], 0x02: [V(9)], 0x08: [V(9)], 0x03: [V(12)],
           0x11: [V(2)], 0x15: [V(2)], 0x12: [V(3)], 0x18: [V(3)], 0x13: [V(5)],
           0x20: [V(15)], 0x21: [V(16)], 0x22: [V(18)]},
    0x68: {0x01: [V(4)], 0x10: [V(5)]},
    0x6A: {0x01: [V(3)], 0x03: [V(2), T, V(1)], 0x04: [V(2), T, V(1)], 0x05: [],
           **{s: "6a10" for s in (list(range(0x10, 0x15)) + list(range(0x20, 0x25))
                                   + list(range(0x30, 0x35)) + list(range(0x40, 0x45)))}},
    0x6D: {0x01: [V(3)], 0x02: [V(3)], 0x03: [], 0x20: [], 0x21: []},
    0x70: {0x01: [V(4)], 0x02: [V(4)], 0x03: [V(1)], 0x04: [V(1)], 0x05: [V(1)], 0x06: [V(1)],
           0x10: [V(1)], 0x11: [V(1)]},
    0x73: {0x01: [V(2)], 0x02: [V(2)], 0x05: [V(2)], 0x06: [V(2)],
           **{s: [V(1)] for s in (list(range(0x10, 0x14)) + list(range(0x16, 0x2A))
                                  + list(range(0x2C, 0x31)))}},
    0x74: {0x01: [V(1)], 0x02: [V(1)], 0x03: [V(2)], 0x04: [V(2)]},
    0x75: {s: [V(1)] for s in (0x01, 0x02, 0x03, 0x04, 0x11, 0x12, 0x13, 0x14,
                               0x21, 0x22, 0x23, 0x24)},
}

# Opcodes without a sub-opcode and their operands.
PLAIN_LAYOUTS = {
    0x02: [N], 0x03: [], 0x04: [N], 0x05: [V(1)], 0x06: [V(1)],
    0x1B: [A], 0x1C: [A],
    0x37: [V(2)], 0x39: [V(2)],
    **{op: [V(2)] for op in range(0x3B, 0x44)},
    **{op: [V(2)] for op in range(0x49, 0x52)},
    0x56: [V(1)], 0x57: [V(3)],
    0x69: [V(6)], 0x76: [V(1)],
}


def read_layout(r, layout, ops):
    for item in layout:
        kind = item[0]
        if kind == "V":
            for _ in range(item[1]):
                ops.append(("v", r.value()))
        elif kind == "S":
            t, i = r.string()
            ops.append(("s", t, i))
        elif kind == "T":
            ops.append(("t", r.text()))
        elif kind == "N":
            ops.append(("n", r.byte()))
        elif kind == "A":
            ops.append(("a", r.u32()))
        elif kind == "VZ":
            vals = []
            while True:
                if r.peek() is None:
                    raise Truncated()
                if r.d[r.p] == 0x00:
                    r.p += 1
                    break
                vals.append(r.value())
            ops.append(("vz", vals))


def read_0b_items(r, k, ops):
    for _ in range(k):
        kind = r.byte()
        sub = []
        if kind == 0x01:
            read_layout(r, [S], sub)
        elif kind == 0x02:
            read_layout(r, [S, V(1)], sub)
        elif kind == 0x03:
            read_layout(r, [S, V(6)], sub)
        elif kind == 0x04:
            read_layout(r, [S, V(7)], sub)
        ops.append(("item", kind, sub))


def read_choice(r, ops):
    items = []
    while True:
        b = r.byte()
        if b == 0x23:
            break
        if b in (0xFE, 0xFF):
            items.append(("text", r.text()))
        elif b == 0x10:
            kind = r.byte()
            vals = []
            if kind in (0x01, 0x03):
                vals.append(r.value())
            elif kind == 0x02:
                vals.append(r.value())
                vals.append(r.value())
            items.append(("num", kind, vals))
        else:
            items.append(("other", b))
    ops.append(("choice", items))


def read_expression(r, ops):
    r.byte()  # the opening brace, not looked at
    level = 1
    elems = []
    ended = False
    while level > 0:
        e = r.byte()
        if e == 0x28:
            level += 1
            elems.append((e, None))
        elif e == 0x29:
            level -= 1
            elems.append((e, None))
        elif e in (0x26, 0x27, 0x2A):
            elems.append((e, None))
        elif 0x36 <= e <= 0x55:
            elems.append((e, (r.value(), r.value())))
        else:
            elems.append((e, None))
            ops.append(("expr", elems, False))
            return
    ended = True
    ops.append(("expr", elems, ended))
    ops.append(("a", r.u32()))


class Instr:
    __slots__ = ("op", "sub", "ops", "start", "end", "merged", "merged_at")

    def __repr__(self):
        return "Instr(%02x %s at %d..%d)" % (
            self.op, "--" if self.sub is None else "%02x" % self.sub, self.start, self.end)


def decode(data, p):
    """Decodes the instruction at file position p; raises Truncated."""
    r = Reader(data, p)
    ins = Instr()
    ins.start = p
    ins.merged = False
    ins.merged_at = None
    ins.sub = None
    ins.ops = []
    op = r.byte()
    ins.op = op
    ops = ins.ops
    if op in (0xFE, 0xFF):
        if op == 0xFF:
            r.u32()
        ops.append(("t", r.text()))
        if r.peek() == 0x01:
            ins.merged = True
            ins.merged_at = r.p
            r.p += 1
    elif op == 0x15:
        read_expression(r, ops)
    elif op in (0x1D, 0x1E):
        k = r.byte()
        ops.append(("n", k))
        ops.append(("v", r.value()))
        for _ in range(k):
            ops.append(("a", r.u32()))
    elif op in PLAIN_LAYOUTS:
        read_layout(r, PLAIN_LAYOUTS[op], ops)
    elif op == 0x16:
        ins.sub = r.byte()
        ops.append(("v", r.value()))
    elif op == 0x59:
        ins.sub = r.byte()
        ops.append(("v", r.value()))
        sub = ins.sub
        if sub == 0x01:
            ops.append(("t", r.text()))
        elif sub == 0x02:
            ops.append(("v", r.value()))
        elif sub == 0x03:
            ops.append(("v", r.value()))
            ops.append(("v", r.value()))
        elif sub in (0x04, 0x05):
            ops.append(("v", r.value()))
        elif sub == 0x06:
            ops.append(("v", r.value()))
            ops.append(("v", r.value()))
        elif sub == 0x08:
            ops.append(("v", r.value()))
    elif op in (0x5C, 0x5D):
        ins.sub = r.byte()
        for _ in range(3):
            ops.append(("v", r.value()))
    elif op in SUB_LAYOUTS:
        ins.sub = r.byte()
        layout = SUB_LAYOUTS[op].get(ins.sub)
        if layout is None:
            pass
        elif isinstance(layout, list):
            read_layout(r, layout, ops)
        elif layout == "0b22":
            k = r.byte()
            ops.append(("n", k))
            read_layout(r, [S, V(1)], ops)
            read_0b_items(r, k, ops)
        elif layout == "0b24":
            k = r.byte()
            ops.append(("n", k))
            read_layout(r, [V(2)], ops)
            read_0b_items(r, k, ops)
        elif layout == "choice1":
            ops.append(("v", r.value()))
            read_choice(r, ops)
        elif layout == "choice2":
            ops.append(("v", r.value()))
            ops.append(("v", r.value()))
            read_choice(r, ops)
        elif layout == "5f01":
            ops.append(("v", r.value()))
            kind = r.byte()
            ops.append(("n", kind))
            cnt = {0x01: 1, 0x11: 1, 0x02: 2, 0x12: 2}.get(kind, 0)
            for _ in range(cnt):
                ops.append(("v", r.value()))
        elif layout == "5f20":
            k = r.byte()
            ops.append(("n", k))
            for _ in range(2 + k):
                ops.append(("v", r.value()))
        elif layout == "6004":
            while True:
                b = r.byte()
                if b == 0:
                    break
                r.text()
        elif layout == "6a10":
            r.byte()
            k = r.byte()
            for _ in range(3):
                r.value()
            for _ in range(k):
                r.text()
                r.value()
        else:
            raise AssertionError(layout)
    # every other opcode (0x10 included): one byte
    ins.end = r.p
    return ins


def code_start(data):
    if len(data) < 28:
        return None
    h = struct.unpack_from("<I", data, 24)[0]
    return 0x63 + 4 * h


def walk(data):
    """Yields the converted instructions of a file in order."""
    c = code_start(data)
    if c is None:
        return
    n = len(data)
    p = c
    while p < n:
        if data[p] == 0x00 and p + 1 >= n:
            return
        try:
            ins = decode(data, p)
        except Truncated:
            return
        yield ins
        p = ins.end


# ---------------------------------------------------------------- text pool

SUBST = {
    0x60: bytes([0x83, 0x86, 0x83, 0x78]),
    0x61: bytes([0x83, 0x6C, 0x83, 0x74]),
    0x62: bytes([0x83, 0x92, 0x83, 0x5A]),
    0x63: bytes([0xD2, 0x82, 0xAE, 0xC4]),
}


def _narrow_table():
    rows = []
    rows += list(zip([0x8140, 0x8142, 0x8175, 0x8176, 0x8141, 0x8163], range(0xA0, 0xA6)))
    rows.append((0x82F0, 0xA6))
    rows += list(zip([0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82E1, 0x82E3, 0x82E5, 0x82C1],
                     range(0xA7, 0xB0)))
    rows.append((0x815B, 0xB0))
    hira = ("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよ"
            "らりるれろわん").encode("cp932")
    rows += list(zip([hira[i] * 256 + hira[i + 1] for i in range(0, len(hira), 2)],
                     range(0xB1, 0xDE)))
    rows += [(0x8149, 0x21), (0x8148, 0x3F)]
    rows += list(zip(range(0x824F, 0x8259), range(0x30, 0x3A)))
    rows += list(zip(range(0x8260, 0x827A), range(0x41, 0x5B)))
    rows += list(zip(range(0x8281, 0x829B), range(0x61, 0x7B)))
    rows += [(0x8169, 0x28), (0x816A, 0x29), (0x8177, 0x5B), (0x8178, 0x5D)]
    assert len(rows) == 130
    rows += [(0x8179, None), (0x817A, None)]
    table = {}
    for code, rep in rows:  # first position wins
        table.setdefault(code, b"" if rep is None else bytes([rep]))
    return table


NARROW = _narrow_table()


def normalise(text):
    buf = bytearray(text[:TEXT_CUT]) + b"\0\0\0\0"
    i = 0
    while buf[i] != 0 and buf[i + 1] != 0:
        if (buf[i] == 0x81 and buf[i + 1] == 0x96 and buf[i + 2] == 0x82
                and buf[i + 3] in SUBST):
            buf[i:i + 4] = SUBST[buf[i + 3]]
            i += 4
        else:
            i += 2
    out = bytearray()
    i = 0
    while buf[i] != 0:
        if buf[i + 1] == 0:
            out.append(buf[i])
            break
        code = buf[i] * 256 + buf[i + 1]
        rep = NARROW.get(code)
        if rep is None:
            out += buf[i:i + 2]
        else:
            out += rep
        i += 2
    return bytes(out)


class TextPool:
    def __init__(self):
        self.index = {}
        self.texts = []
        self.addresses = []
        self.area = b""
        self.records = []

    def intern(self, text):
        t = normalise(text)
        i = self.index.get(t)
        if i is None:
            if len(self.texts) >= MAX_TEXTS:
                raise LimitStop("more than 65,535 texts")
            i = len(self.texts)
            self.index[t] = i
            self.texts.append(t)
        return i

    def layout(self):
        area = bytearray(2)
        addr = 2
        records = [0]
        self.addresses = []
        for t in self.texts:
            self.addresses.append(addr)
            area += t + b"\0"
            addr += len(t) + 1
            if (addr & 0xFFFF) > 0x8000:
                if len(area) % 2:
                    area.append(0)
                    addr += 1
                addr = ((addr >> 16) + 1) << 16
                records.append(len(area))
        if len(area) % 2:
            area.append(0)
        records.append(len(area))  # the end entry
        s = len(records) - 1
        if s > MAX_TEXT_RECORDS:
            raise LimitStop("more than 31 text records")
        self.area = bytes(area)
        self.records = records

    def address(self, text):
        t = normalise(text)
        return self.addresses[self.index[t]]


def collect_texts(data, pool):
    for ins in walk(data):
        if ins.op in (0xFE, 0xFF):
            pool.intern(ins.ops[0][1])
        elif ins.op == 0x58 and ins.sub in (0x01, 0x02, 0x03):
            for op in ins.ops:
                if op[0] == "choice":
                    for item in op[1]:
                        if item[0] == "text":
                            pool.intern(item[1])


# ---------------------------------------------------------------- lookups

class Lookups:
    def __init__(self, images, scenarios):
        self.images = {}
        for pos, name in enumerate(images, 1):
            key = name[1:] if name[:1] in (b"a", b"x") else name
            self.images.setdefault(bytes(key).lower(), pos)
        self.scenarios = {}
        for pos, name in enumerate(scenarios, 1):
            self.scenarios.setdefault(name.lower(), pos)
        self.unknown = 0

    def image(self, name):
        # lower() of bytes folds A-Z only, as the comparison ignores the case of
        # letters only
        pos = self.images.get(name.lower())
        if pos is not None:
            return pos
        if name != b"?":
            self.unknown += 1
        return 0

    def scenario(self, v):
        if v >= 0x80000000:
            v -= 1 << 32
        if v >= 500:
            return 0
        name = ("SEEN%03d" % v).encode().lower()
        return self.scenarios.get(name, 0)


# ---------------------------------------------------------------- output

def packed(v, flag=0):
    v &= 0xFFFFFFFF
    out = bytearray()
    if v > 4095:
        out.append(0x40 + ((v >> 12) & 0x3F))
    if v > 63:
        out.append(0x40 + ((v >> 6) & 0x3F))
    out.append((0x80 if flag else 0) + (v & 0x3F))
    return bytes(out)


def psize(v):
    return 1 if v < 64 else 2 if v < 4096 else 3


def word(v):
    return bytes([(v >> 8) & 0xFF, v & 0xFF])


def triple(v):
    return bytes([(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF])


def vals(ins):
    return [op[1] for op in ins.ops if op[0] == "v"]


def output_length(ins, p):
    """Pass 2: the output length of an instruction at input code offset p, from the
    length table (kept apart from the emitter on purpose)."""
    op, sub = ins.op, ins.sub
    v = vals(ins)
    P = [psize(x) for x in v]
    if op == 0x01:
        return 1
    if op == 0x15:
        elems, ended = ins.ops[0][1], ins.ops[0][2]
        e = sum(1 + (psize(c[0]) + psize(c[1]) if c else 0) for _, c in elems)
        return 1 + e + (3 if ended else 0)
    if op in (0x16, 0x1B):
        return 4
    if op == 0x1C:
        return 0 if ins.ops[0][1] == p + 5 else 4
    if op in (0x1D, 0x1E):
        return 2 + 3 * ins.ops[0][1]
    if op in (0xFE, 0xFF):
        return 4
    if op == 0x58:
        if sub in (0x01, 0x02, 0x03):
            total = 2
            for item in ins.ops[-1][1]:
                if item[0] == "text":
                    total += 3
                elif item[0] == "num":
                    total += 1 + sum(psize(x) for x in item[2])
            return total
        return 1
    if op in (0x37, 0x39) or 0x3B <= op <= 0x43 or 0x49 <= op <= 0x51:
        return 1 + P[0] + P[1]
    if op == 0x56:
        return 1 + P[0]
    if op == 0x57:
        return 1 + sum(P)
    if op == 0x59:
        if sub == 0x01:
            return 2 + P[0] + 2
        if sub in (0x02, 0x04, 0x05):
            return 2 + P[0] + P[1]
        if sub == 0x03:
            return 2 + sum(P)
        return 2 + P[0]
    if op == 0x5B:
        if sub in (0x01, 0x02):
            return 2 + P[0] + sum(psize(x) for x in ins.ops[1][1])
        return 2
    if op in (0x5C, 0x5D):
        return 2 + sum(P)
    if op == 0x5F:
        if sub == 0x01:
            return 3 + sum(P)
        if sub == 0x10:
            return 2 + sum(P)
        return 2
    if op == 0x0B:
        items = [o for o in ins.ops if o[0] == "item"]
        if sub in (0x01, 0x03, 0x05):
            return 4
        if sub == 0x10:
            return 4 + P[0]
        if sub == 0x22:
            return 5 + len(items) + 2 * sum(1 for it in items if it[1] == 0x02)
        if sub == 0x24:
            return 3 + len(items) + 2 * sum(1 for it in items if it[1] == 0x02)
        return 2
    if op == 0x0E:
        return 3 if sub in (0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x10) else 0
    if op == 0x18:
        return 2 + P[0] if sub == 0x01 else 2
    if op == 0x19:
        if sub in (0x01, 0x04, 0x06):
            return 2 + P[0]
        if sub in (0x02, 0x05):
            return 2 + P[0] + P[1]
        return 2
    return 0


class Emitter:
    def __init__(self, pool, lookups):
        self.pool = pool
        self.look = lookups

    def picture_by_name(self, op):
        return word(self.look.image(op[1]))

    def picture_or_string(self, op):
        if op[2] is not None:
            if op[2] >= 0x8000:
                raise LimitStop("constant-string index 0x8000 or more in a picture reference")
            return word(0x8000 + op[2])
        return self.picture_by_name(op)

    def emit(self, ins, p, amap):
        op, sub = ins.op, ins.sub
        out = bytearray()

        def addr(a):
            e = amap.get(a) if a < MAP_ENTRIES else None
            out.extend(triple(0 if e is None else e))

        if op == 0x01:
            out.append(0x01)
        elif op == 0x15:
            out.append(0x15)
            elems, ended = ins.ops[0][1], ins.ops[0][2]
            for e, c in elems:
                out.append(e)
                if c:
                    out += packed(c[0]) + packed(c[1])
            if ended:
                addr(ins.ops[1][1])
        elif op == 0x16:
            out += bytes([0x16, sub]) + word(self.look.scenario(ins.ops[0][1]))
        elif op == 0x1B:
            out.append(0x1B)
            addr(ins.ops[0][1])
        elif op == 0x1C:
            if ins.ops[0][1] != p + 5:
                out.append(0x1C)
                addr(ins.ops[0][1])
        elif op in (0x1D, 0x1E):
            out += bytes([op, ins.ops[0][1]])
            for o in ins.ops[2:]:
                addr(o[1])
        elif op in (0xFE, 0xFF):
            code = {0xFE: 0xFC, 0xFF: 0xFD}[op] if ins.merged else op
            out.append(code)
            out += triple(self.pool.address(ins.ops[0][1]))
        elif op == 0x58:
            out.append(0x58)
            if sub in (0x01, 0x02, 0x03):
                out.append(0)
                c = 0
                for item in ins.ops[-1][1]:
                    if item[0] == "text":
                        out += triple(self.pool.address(item[1]))
                        c += 1
                    elif item[0] == "num":
                        out.append(item[1])
                        for x in item[2]:
                            out += packed(x)
                out[1] = c & 0xFF
        elif op in (0x37, 0x39) or 0x3B <= op <= 0x43 or 0x49 <= op <= 0x51 \
                or op in (0x56, 0x57):
            out.append(op)
            for x in vals(ins):
                out += packed(x)
        elif op == 0x59:
            v = vals(ins)
            out += bytes([0x59, sub]) + packed(v[0])
            if sub == 0x01:
                out += word(self.look.image(ins.ops[1][1]))
            elif sub in (0x02, 0x03, 0x04, 0x05):
                for x in v[1:]:
                    out += packed(x)
        elif op == 0x5B:
            out += bytes([0x5B, sub])
            if sub in (0x01, 0x02):
                out += packed(ins.ops[0][1])
                for x in ins.ops[1][1]:
                    out += packed(x)
        elif op in (0x5C, 0x5D):
            out += bytes([op, sub])
            for x in vals(ins):
                out += packed(x)
        elif op == 0x5F:
            out += bytes([0x5F, sub])
            if sub == 0x01:
                out += packed(ins.ops[0][1])
                out.append(ins.ops[1][1])
                for o in ins.ops[2:]:
                    out += packed(o[1])
            elif sub == 0x10:
                for x in vals(ins):
                    out += packed(x)
        elif op == 0x0B:
            out += bytes([0x0B, sub])
            if sub in (0x01, 0x03, 0x05):
                out += self.picture_by_name(ins.ops[0])
            elif sub == 0x10:
                out += self.picture_or_string(ins.ops[0])
                out += packed(ins.ops[1][1])
            elif sub in (0x22, 0x24):
                out.append(ins.ops[0][1])
                if sub == 0x22:
                    out += self.picture_or_string(ins.ops[1])
                for o in ins.ops:
                    if o[0] == "item":
                        out.append(o[1])
                        if o[1] == 0x02:
                            out += self.picture_by_name(o[2][0])
        elif op == 0x0E:
            if sub in (0x01, 0x02, 0x03, 0x05, 0x06, 0x07):
                s = ins.ops[0]
                num = 0
                if s[2] is None:
                    for b in s[1]:
                        num = num * 10 + (b - 0x30) if 0x30 <= b <= 0x39 else 0
                out += bytes([0x0E, sub, num & 0xFF])
            elif sub == 0x10:
                out += bytes([0x0E, 0x10, ins.ops[0][1] & 0xFF])
        elif op == 0x18:
            out += bytes([0x18, sub])
            if sub == 0x01:
                out += packed(ins.ops[0][1])
        elif op == 0x19:
            out += bytes([0x19, sub])
            if sub in (0x01, 0x02, 0x04, 0x05, 0x06):
                for x in vals(ins):
                    out += packed(x)
        return bytes(out)


def map_addresses(data):
    """Pass 2: (AddressMap as a dict, SplitOffset)."""
    amap = {}
    c = code_start(data)
    o = 0
    split = 0
    for ins in walk(data):
        p = ins.start - c
        if p < MAP_ENTRIES:
            amap[p] = o
        o += output_length(ins, p)
        if ins.merged:
            q = ins.merged_at - c
            if q < MAP_ENTRIES:
                amap[q] = o
        if ins.op == 0x1C and ins.ops[0][1] != p + 5:
            if o > SPLIT_LIMIT and split == 0:
                split = o
                o += (o % 2) + 4
    return amap, split


def emit_code(data, amap, split, emitter, trace):
    """Pass 3: the output code of one file (unpadded)."""
    out = bytearray()
    c = code_start(data)
    limit = split if split else 0xFFFFFFFF
    n = len(data)
    p = c if c is not None else n
    while p < n:
        if data[p] == 0x00 and p + 1 >= n:
            break
        o = len(out)
        if o >= limit:
            if o % 2:
                out.append(0)
                limit += 1
            m = limit + 4
            out += word(m >> 16) + word(m & 0xFFFF)
            limit = 0xFFFFFFFF
        try:
            ins = decode(data, p)
        except Truncated:
            break
        before = len(out)
        piece = emitter.emit(ins, p - c, amap)
        expect = output_length(ins, p - c)
        if len(piece) != expect:
            raise AssertionError("reference disagrees with itself at %r: %d vs %d"
                                 % (ins, len(piece), expect))
        if trace is not None:
            trace.append((before, ins.start, ins.op, ins.sub))
        out += piece
        p = ins.end
    return bytes(out)


def convert(files, names, pool_lookups, trace_out=None):
    """files: {upper-case file name: bytes}. Returns the database bytes."""
    pool = TextPool()
    look = pool_lookups
    inputs = []
    for name in names:
        data = files.get(name.upper() + b".TXT", b"")[:FILE_LIMIT]
        inputs.append(data)
    for data in inputs:
        collect_texts(data, pool)
    pool.layout()
    emitter = Emitter(pool, look)
    code = bytearray()
    records = []  # (offset in the code area, unique ID)
    for i, data in enumerate(inputs):
        amap, split = map_addresses(data)
        trace = [] if trace_out is not None else None
        piece = emit_code(data, amap, split, emitter, trace)
        start = len(code)
        records.append((start, 0x34F300 + i))
        if split:
            records.append((start + split + (split % 2), 0x34F400 + i))
        if len(records) > MAX_CODE_RECORDS:
            raise LimitStop("more than 255 code records")
        code += piece
        if len(code) % 2:
            code.append(0)
        if len(code) > CODE_AREA:
            raise LimitStop("more than 8 MiB of code")
        if trace_out is not None:
            trace_out.append((i, start, trace))
    t = len(records)
    s = len(pool.records) - 1
    nrec = t + s + 1
    d = 88 + 8 * (t + s)
    header = bytearray(78)
    header[0:19] = b"Tavixrune seen File"
    header[36:40] = b"\xAF\x00\x00\x00"
    header[40:44] = b"\xAF\x00\x00\x00"
    header[60:64] = b"aSNX"
    header[64:68] = b"Tavx"
    header[76] = (nrec >> 8) & 0xFF
    header[77] = nrec & 0xFF
    out = bytearray(header)
    for off, uid in records:
        out += struct.pack(">I", d + off) + bytes([0]) + triple(uid)
    for j, off in enumerate(pool.records):
        out += struct.pack(">I", d + len(code) + off) + bytes([0]) + triple(0x34F500 + j)
    out += b"\0\0"
    assert len(out) == d
    out += code
    out += pool.area
    out += b"\0\0\0\0"
    return bytes(out), records, len(code)


def read_names(path):
    with open(path, "rb") as f:
        return [line.rstrip(b"\r\n") for line in f if line.strip()]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--game", required=True)
    ap.add_argument("--images", required=True)
    ap.add_argument("--scenarios", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--trace")
    a = ap.parse_args()
    images = read_names(a.images)
    scenarios = read_names(a.scenarios)
    look = Lookups(images, scenarios)
    archive = find_archive(a.game)
    damage = archive_damage(archive)
    if damage is not None:
        print("stopped: damaged archive: %s" % damage)
        print("unknown-pictures 0")
        return 3
    files = extract_archive(archive)
    if archive is not None and not any(n + b".TXT" in files for n in scenarios):
        print("stopped: no scenario file of the table in the archive")
        print("unknown-pictures 0")
        return 3
    trace = [] if a.trace else None
    try:
        db, records, cl = convert(files, scenarios, look, trace)
    except LimitStop as e:
        print("stopped: %s" % e)
        print("unknown-pictures %d" % look.unknown)
        return 3
    with open(a.out, "wb") as f:
        f.write(db)
    if a.trace:
        with open(a.trace, "w") as f:
            for i, start, rows in trace:
                for o, src, op, sub in rows:
                    f.write("%d %d %d %02x %s\n" % (i, start + o, src, op,
                                                    "--" if sub is None else "%02x" % sub))
    print("unknown-pictures %d" % look.unknown)
    return 0


if __name__ == "__main__":
    sys.exit(main())
