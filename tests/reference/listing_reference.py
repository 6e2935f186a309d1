#!/usr/bin/env python3
"""Independent reference of the developer listing (seen.dmp) of scenario files.

Written independently of the C++ listing, standard library only, so
that the C++ listing can be checked against it byte for byte.

    listing_reference.py FILE...      listing of the files on standard output
                                      (Shift-JIS, CR LF), as `zodader list`
    listing_reference.py --dump OUT   what seen.dmp holds for the files
                                      OUT/tmp/NAME.TXT (in listing order)
    listing_reference.py --dump-game GAME
                                      what seen.dmp holds for the game GAME:
                                      the files unpacked from its archive by
                                      the scenario reference's unpacker

Choices made on the points the listing rules leave open:
- the file buffer is 262,144 bytes, zero-filled; reads past the bytes read (but
  inside the buffer) see zeros;
- an instruction whose bytes would run past the buffer is not listed and the
  listing of that file ends there (also an opcode position at the buffer end);
- the byte after the text of 0xFE/0xFF is looked at only inside the buffer: a
  text that ends in the buffer's last byte is a plain show;
- a file that cannot be opened is listed as empty (n = 0);
- texts longer than the 260-byte text buffer are printed whole;
- value bytes shifted past bit 31 (L = 6, 7) are dropped;
- the output is written in text mode: every line feed byte, also one inside a
  scenario text, becomes CR LF.
"""

import os
import sys

BUFFER_BYTES = 0x40000
HEADER_END = 0x63


def sj(text):
    """Fixed texts as the listing writes them: code page 932 bytes."""
    return text.encode("cp932")


UNKNOWN = sj("\t\t;未知のコマンド")
UNDESCRIBED = sj("\t\t;???")


class Overrun(Exception):
    """An operand would run past the file buffer."""


def signed(v):
    return v - (1 << 32) if v & 0x80000000 else v


class File:
    def __init__(self, data):
        self.buf = bytearray(BUFFER_BYTES)
        self.n = min(len(data), BUFFER_BYTES)
        self.buf[: self.n] = data[: self.n]
        self.p = HEADER_END

    def byte(self):
        if self.p >= BUFFER_BYTES:
            raise Overrun()
        b = self.buf[self.p]
        self.p += 1
        return b

    def value(self):
        first = self.byte()
        v = first & 0x0F
        length = (first >> 4) & 7
        for i in range(length - 1):
            v |= (self.byte() << (4 + 8 * i)) & 0xFFFFFFFF
        return v

    def u32(self):
        v = 0
        for i in range(4):
            v |= self.byte() << (8 * i)
        return v

    def text(self):
        """A plain text up to its 0x00 (the 0x00 not returned)."""
        start = self.p
        while True:
            if self.byte() == 0:
                return bytes(self.buf[start : self.p - 1])

    def string(self):
        """A string operand: a text, or "@%04x" for a constant-string reference."""
        if self.p >= BUFFER_BYTES:
            raise Overrun()
        if self.buf[self.p] == 0x40:
            self.p += 1
            return sj("@%04x" % self.value())
        return self.text()


def V(v):
    return sj(",v%d" % signed(v))


def F(v):
    return sj(",f%04x" % v)


def Bf(v):
    return sj(",b%04x" % v)


def S(v):
    return sj(",@%04x" % v)


def T(t):
    return b',"' + t + b'"'


def N(b):
    return sj(",%02x" % b)


def C(text):
    return sj("\t\t;" + text)


FLAG_VALUE_OPS = {0x3B: "=", 0x3C: "+=", 0x3D: "-=", 0x3E: "*=", 0x3F: "/=",
                  0x40: "%=", 0x41: "&=", 0x42: "|=", 0x43: "^="}
FLAG_FLAG_OPS = {0x49: "=", 0x4A: "+=", 0x4B: "-=", 0x4C: "*=", 0x4D: "/=",
                 0x4E: "%=", 0x4F: "&=", 0x50: "|=", 0x51: "^="}

# Expression comparisons: element -> (first kind, second kind, operator)
# kinds: 'b' bit flag, 'f' flag, 'v' value; operator None = never true.
COMPARISONS = {
    0x36: ("b", "v", "!="), 0x37: ("b", "v", "=="),
    0x38: ("b", "b", "!="), 0x39: ("b", "b", "=="),
    0x3A: ("f", "v", "!="), 0x3B: ("f", "v", "=="),
    0x41: ("f", "v", "&"), 0x42: ("f", "v", "&"), 0x43: ("f", "v", "^"),
    0x44: ("f", "v", "<="), 0x45: ("f", "v", ">="),
    0x46: ("f", "v", "<"), 0x47: ("f", "v", ">"),
    0x48: ("f", "f", "!="), 0x49: ("f", "f", "=="),
    0x4F: ("f", "f", "&"), 0x50: ("f", "f", "&"), 0x51: ("f", "f", "^"),
    0x52: ("f", "f", "<="), 0x53: ("f", "f", ">="),
    0x54: ("f", "f", "<"), 0x55: ("f", "f", ">"),
}
for _e in list(range(0x3C, 0x41)) + list(range(0x4A, 0x4F)):
    COMPARISONS[_e] = ("v", "v", None)

SETTINGS_73 = ["#MOJI_COLOR", "#MSG_CANCEL", "???", "#MOJI_KAGE", "#KAGE_COLOR",
               "#SEL_CANCEL", "#CTRL_KEY", "#SAVESTART", "???", "#FADE_TIME",
               "#CURSOR_MONO", "#COPY_WIND_SW", "#MSG_SPEED", "???",
               "#RETURN_KEY_WAIT", "#KOETEXT_TYPE", "#GAME_SPECK_INIT"]


def subs_73():
    s = set(range(0x10, 0x14)) | set(range(0x16, 0x2A)) | set(range(0x2C, 0x31))
    return s


SUBS_73 = subs_73()

# Opcodes that carry a sub-opcode byte.
WITH_SUB = {0x0B, 0x0C, 0x0E, 0x10, 0x13, 0x16, 0x17, 0x18, 0x19, 0x20, 0x2C,
            0x58, 0x59, 0x5B, 0x5C, 0x5D, 0x5F, 0x60, 0x63, 0x64, 0x67, 0x68,
            0x6A, 0x6D, 0x70, 0x73, 0x74, 0x75}


def kind_print(kind, v):
    return {"b": Bf, "f": F, "v": V}[kind](v)


def kind_comment(kind, v):
    if kind == "b":
        return "b%04x" % v
    if kind == "f":
        return "f%04x" % v
    return "%d" % signed(v)


class Listing:
    def __init__(self, warn=None):
        self.warn = warn or (lambda: sys.stderr.write("level!=0\n"))

    # -- the inner parts ----------------------------------------------------
    def expression(self, f):
        out = bytearray(sj("\t\t;式の評価"))
        level = 0
        while True:
            e = f.byte()
            out += sj("\n\t   %02x" % e)
            if e == 0x28:
                level += 1
                out += C("{")
            elif e == 0x29:
                level -= 1
                out += C("}")
            elif e in (0x26, 0x27):
                out += C("？andかorの演算子")
            elif e == 0x2A:
                out += C("skip")
            elif e in COMPARISONS:
                k1, k2, op = COMPARISONS[e]
                a = f.value()
                b = f.value()
                out += kind_print(k1, a) + kind_print(k2, b)
                if op is None:
                    out += C("常に不成立")
                else:
                    out += C("%s %s %s" % (kind_comment(k1, a), op, kind_comment(k2, b)))
            else:
                out += UNKNOWN
                return out, True
            if level > 0:
                continue
            if level == 0:
                addr = f.u32()
                out += sj("\n\t   %08x\t\t;式の評価終了" % addr)
                return out, False
            return out, True

    def choices(self, f):
        out = bytearray()
        while True:
            item = f.byte()
            out += sj("\n\t%02x" % item)
            if item in (0x00, 0x22):
                out += C("skip")
            elif item == 0x28:
                out += UNDESCRIBED
            elif item == 0xFF:
                out += T(f.text()) + C("置換あり文字列")
            elif item == 0xFE:
                out += T(f.text()) + C("置換なし文字列")
            elif item == 0x10:
                k = f.byte()
                out += N(k)
                if k == 0x01:
                    v = f.value()
                    out += V(v) + C("10進数値%d" % signed(v))
                elif k == 0x02:
                    a = f.value()
                    b = f.value()
                    out += V(a) + V(b) + C("%d桁の10進数値%d" % (signed(a), signed(b)))
                elif k == 0x03:
                    s = f.value()
                    out += S(s) + C("@文字列%d" % signed(s))
                else:
                    out += UNKNOWN
            elif item == 0x23:
                out += C("選択肢終了")
                return out

    def items_0b(self, f, k):
        out = bytearray()
        for _ in range(k):
            kind = f.byte()
            out += sj("\n\t\t%02x" % kind)
            counts = {0x01: 0, 0x02: 1, 0x03: 6, 0x04: 7}
            if kind in counts:
                t = f.text()
                out += T(t)
                for _ in range(counts[kind]):
                    out += V(f.value())
                out += UNDESCRIBED
            else:
                out += UNKNOWN
        return out

    # -- instructions -------------------------------------------------------
    def no_sub(self, f, op):
        """Entry text after "%06x\t%02x" for an opcode without sub-opcode, or
        None when the opcode is unknown."""
        if op == 0x01:
            return C("キー待ち")
        if op in (0x02, 0x04):
            return N(f.byte()) + UNDESCRIBED
        if op == 0x03:
            return UNDESCRIBED
        if op in (0x05, 0x06):
            return V(f.value()) + UNDESCRIBED
        if op == 0x15:
            out, failed = self.expression(f)
            if failed:
                self.warn()
            return out
        if op == 0x1B:
            return sj(",%08x" % f.u32()) + C("サブルーチンコール？")
        if op == 0x1C:
            return sj(",%08x" % f.u32()) + C("ジャンプ")
        if op in (0x1D, 0x1E):
            k = f.byte()
            flag = f.value()
            out = N(k) + F(flag) + C("間接コール？" if op == 0x1D else "間接ジャンプ？")
            for _ in range(k):
                out += sj("\n\t%08x" % f.u32())
            return out
        if op == 0x37:
            b, v = f.value(), f.value()
            return Bf(b) + V(v) + C("b%04x = %d" % (b, signed(v)))
        if op == 0x39:
            b1, b2 = f.value(), f.value()
            return Bf(b1) + Bf(b2) + C("b%04x = b%04x" % (b1, b2))
        if op in FLAG_VALUE_OPS:
            fl, v = f.value(), f.value()
            return F(fl) + V(v) + C("f%04x %s %d" % (fl, FLAG_VALUE_OPS[op], signed(v)))
        if op in FLAG_FLAG_OPS:
            f1, f2 = f.value(), f.value()
            return F(f1) + F(f2) + C("f%04x %s f%04x" % (f1, FLAG_FLAG_OPS[op], f2))
        if op == 0x56:
            return V(f.value()) + C("乱数関係？")
        if op == 0x57:
            return V(f.value()) + V(f.value()) + V(f.value()) + C("乱数関係？")
        if op == 0x69:
            return b"".join(V(f.value()) for _ in range(6))
        if op == 0x76:
            v = f.value()
            return V(v) + C("#NVL_SYSTEM=%d" % signed(v))
        if op in (0xFE, 0xFF):
            if op == 0xFF:
                f.u32()
            t = f.text()
            if f.p < BUFFER_BYTES and f.buf[f.p] == 0x01:
                f.p += 1
                return T(t) + b",1" + C("表示＆キー待ち")
            return T(t) + C("表示")
        return None

    def with_sub(self, f, op, sub):
        """Entry text after the sub-opcode, or None for an unknown sub-opcode
        (which reads nothing more)."""
        val = f.value

        def vals(k):
            return b"".join(V(val()) for _ in range(k))

        if op == 0x0B:
            if sub in (0x01, 0x03, 0x05, 0x10):
                return T(f.string()) + V(val()) + UNDESCRIBED
            if sub in (0x02, 0x04, 0x06):
                return T(f.string()) + vals(15) + UNDESCRIBED
            if sub in (0x22, 0x24):
                k = f.byte()
                out = sj(",%d" % k)
                out += T(f.string()) if sub == 0x22 else V(val())
                out += V(val()) + UNDESCRIBED
                return out + self.items_0b(f, k)
            if sub in (0x23, 0x25):
                return N(f.byte()) + V(val()) + UNDESCRIBED
            if sub == 0x30 or 0x50 <= sub <= 0x54:
                return UNDESCRIBED
            if 0x31 <= sub <= 0x33:
                return V(val()) + UNDESCRIBED
            return None
        if op == 0x0C:
            if sub == 0x10:
                return T(f.string()) + V(val()) + UNDESCRIBED
            if sub in (0x11, 0x12, 0x17, 0x18, 0x1A, 0x20, 0x24, 0x30):
                out = T(f.string())
                while True:
                    if f.p >= BUFFER_BYTES:
                        raise Overrun()
                    if f.buf[f.p] == 0:
                        f.p += 1
                        break
                    out += V(val())
                return out + UNDESCRIBED
            if sub in (0x13, 0x19):
                return T(f.string()) + vals(4) + UNDESCRIBED
            if sub == 0x16:
                return T(f.string()) + vals(3) + UNDESCRIBED
            if sub in (0x21, 0x25):
                return UNDESCRIBED
            return None
        if op == 0x0E:
            if sub in (0x01, 0x02, 0x03, 0x05, 0x06, 0x07):
                return T(f.string()) + C("BGM再生")
            if sub == 0x10:
                return V(val()) + UNDESCRIBED
            if sub in (0x11, 0x12, 0x13, 0x14, 0x20, 0x21, 0x36, 0x38, 0x3A,
                       0x53, 0x54, 0x55, 0x56, 0x57, 0x78):
                return b""
            if 0x30 <= sub <= 0x35:
                out = T(f.string())
                if sub & 1:
                    out += V(val())
                return out + sj('\t\t;"%s"' % ("WAV再生" if sub <= 0x31 else "???"))
            if sub in (0x37, 0x39, 0x44):
                return V(val())
            if sub == 0x50:
                return T(f.text()) + vals(4) + C("AVI関係")
            if sub == 0x51:
                return vals(4) + C("AVI関係")
            if sub == 0x52:
                return T(f.text())
            if sub == 0x60:
                return C("MCI_STOP & MCI_CLOSE")
            if sub == 0x61:
                return C("MCI_PAUSE")
            if sub == 0x62:
                return C("MCI_RESUME")
            if sub == 0x70:
                return T(f.text()) + vals(4) + C("MPG関係")
            if 0x71 <= sub <= 0x73:
                return vals(4) + C("MPG関係")
            return None
        if op == 0x10:
            if sub == 0x01:
                fl = val()
                return F(fl) + C("f%04xの10進数値" % fl)
            if sub == 0x02:
                fl, v = val(), val()
                return F(fl) + V(v) + C("f%04xの%d桁の10進数値" % (fl, signed(v)))
            if sub == 0x03:
                s = val()
                return S(s) + C("@%04x" % s)
            return None
        if op == 0x13:
            counts = {0x01: 1, 0x10: 1, 0x02: 2, 0x03: 3, 0x11: 3, 0x04: 4}
            if sub in counts:
                return vals(counts[sub]) + UNDESCRIBED
            return None
        if op in (0x17, 0x2C):
            if sub == 0x01:
                return V(val()) + UNDESCRIBED
            return None
        if op == 0x18:
            if sub == 0x01:
                v = val()
                return V(v) + C("#MOJI_COLOR=%d" % signed(v))
            return None
        if op == 0x19:
            if sub == 0x01:
                v = val()
                return V(v) + C("%dミリ秒待機" % signed(v))
            if sub == 0x02:
                v, fl = val(), val()
                return V(v) + F(fl) + C("%dミリ秒待機後、f%04xに？？？値を設定" % (signed(v), fl))
            if sub == 0x03:
                return C("ミリ秒タイマを保存")
            if sub == 0x04:
                v = val()
                return V(v) + C("19-03で保存した時間から%dミリ秒待機" % signed(v))
            if sub == 0x05:
                v, fl = val(), val()
                return V(v) + F(fl) + C(
                    "19-03で保存した時間から%dミリ秒待機後、f%04xに？？？値を設定" % (signed(v), fl))
            if sub == 0x06:
                fl = val()
                return F(fl) + C("19-03で保存した時間からの経過時間をf%04xに設定" % fl)
            fixed = {0x10: "#FF_MODE_MENU=1", 0x11: "#FF_MODE_MENU=0",
                     0x12: "？？？=1", 0x13: "？？？=0"}
            if sub in fixed:
                return C(fixed[sub])
            return None
        if op == 0x20:
            if 0x01 <= sub <= 0x06:
                return UNDESCRIBED
            return None
        if op == 0x58:
            if sub in (0x01, 0x02):
                return F(val()) + C("選択肢開始") + self.choices(f)
            if sub == 0x03:
                return F(val()) + V(val()) + C("選択肢開始") + self.choices(f)
            if sub in (0x04, 0x05):
                return b""
            return None
        if op == 0x59:
            first = val()  # read whatever the sub-opcode
            if sub == 0x01:
                t = f.text()
                return S(first) + T(t) + sj("\t\t;@%04x = \"" % first) + t + b'"'
            if sub == 0x02:
                s = val()
                return F(first) + S(s) + C("f%04x = strlen(@%04x)" % (first, s))
            if sub == 0x03:
                s1, s2 = val(), val()
                return F(first) + S(s1) + S(s2) + C(
                    "f%04x = lstrcmp(@%04x, @%04x)" % (first, s1, s2))
            if sub == 0x04:
                s = val()
                return S(first) + S(s) + C("strcat(@%04x, @%04x)" % (first, s))
            if sub == 0x05:
                s = val()
                return S(first) + S(s) + C("strcpy(@%04x, @%04x)" % (first, s))
            if sub == 0x06:
                return V(first) + vals(2) + UNDESCRIBED
            if sub == 0x07:
                return S(first) + UNDESCRIBED
            if sub == 0x08:
                return V(first) + sj(", v%d" % signed(val())) + UNDESCRIBED
            return None
        if op == 0x5B:
            if sub in (0x01, 0x02):
                first = val()
                out = F(first) if sub == 0x01 else Bf(first)
                while True:
                    if f.p >= BUFFER_BYTES:
                        raise Overrun()
                    if f.buf[f.p] == 0:
                        f.p += 1
                        break
                    out += V(val())
                return out + sj(",0\t\t;%s%04xから連続設定" % ("f" if sub == 0x01 else "b", first))
            return None
        if op in (0x5C, 0x5D):
            a, b, v = val(), val(), val()
            if sub in (0x01, 0x02):
                k = "f" if sub == 0x01 else "b"
                pr = F if sub == 0x01 else Bf
                what = "%s%04xから%s%04xに%dを設定" if op == 0x5C else "%s%04xから%s%04xへ%d分コピー"
                return pr(a) + pr(b) + V(v) + C(what % (k, a, k, b, signed(v)))
            return V(a) + V(b) + V(v) + UNKNOWN
        if op == 0x5F:
            if sub == 0x01:
                fl = val()
                kind = f.byte()
                out = F(fl) + N(kind)
                if kind == 0x01:
                    a = val()
                    return out + F(a) + C("f%04x += f%04x" % (fl, a))
                if kind == 0x02:
                    a, b = val(), val()
                    return out + F(a) + F(b) + C("f%04x += {f%04x ～ f%04x}" % (fl, a, b))
                if kind == 0x11:
                    a = val()
                    return out + Bf(a) + C("f%04x += b%04x" % (fl, a))
                if kind == 0x12:
                    a, b = val(), val()
                    return out + Bf(a) + Bf(b) + C("f%04x += {b%04x ～ b%04x}" % (fl, a, b))
                return out + UNKNOWN
            if sub == 0x10:
                fl, a, b = val(), val(), val()
                return F(fl) + V(a) + V(b) + C(
                    "??? f%08x = (%d * 100) / %d" % (fl, signed(a), signed(b)))
            if sub == 0x20:
                k = f.byte()
                f1, f2 = val(), val()
                return N(k) + F(f1) + F(f2) + vals(k) + UNDESCRIBED
            return None
        if op == 0x60:
            if sub in (0x01, 0x05, 0x20):
                return UNDESCRIBED
            if sub in (0x02, 0x03):
                return V(val()) + UNDESCRIBED
            if sub == 0x04:
                first = f.byte()
                t = f.text()
                after = f.byte()
                return N(first) + T(t) + sj(",%d" % after) + C("タイトルバー文字列の設定")
            if sub == 0x10:
                fl = val()
                return F(fl) + C("フラグ%04xにボリュームシリアルを取得" % fl)
            if sub == 0x11:
                return S(val()) + UNDESCRIBED
            if sub == 0x14:
                fl = val()
                return F(fl) + C("フラグ%04xにMCI_STATUSを取得？" % fl)
            if sub == 0x15:
                v, fl = val(), val()
                return V(v) + F(fl) + C("MCIコマンド%dの結果をフラグ%04xに取得？" % (signed(v), fl))
            if sub in (0x30, 0x35):
                return V(val()) + S(val()) + UNDESCRIBED
            if sub in (0x31, 0x36, 0x37):
                return V(val()) + F(val()) + UNDESCRIBED
            return None
        if op == 0x63:
            counts = {0x01: 5, 0x02: 3, 0x10: 0, 0x20: 1}
            if sub in counts:
                return vals(counts[sub]) + UNDESCRIBED
            return None
        if op == 0x64:
            counts = {0x02: 8, 0x04: 8, 0x10: 8, 0x06: 11, 0x07: 5, 0x11: 5, 0x12: 5,
                      0x20: 5, 0x15: 9, 0x30: 10, 0x32: 16}
            if sub in counts:
                return vals(counts[sub]) + UNDESCRIBED
            return None
        if op == 0x67:
            counts = {0x01: 8, 0x05: 8, 0x02: 9, 0x08: 9, 0x03: 12, 0x11: 2, 0x15: 2,
                      0x12: 3, 0x18: 3, 0x13: 5, 0x20: 15, 0x21: 16, 0x22: 18}
            if sub in counts:
                return vals(counts[sub])
            return None
        if op == 0x68:
            counts = {0x01: 4, 0x10: 5}
            if sub in counts:
                return vals(counts[sub]) + UNDESCRIBED
            return None
        if op == 0x6A:
            if sub == 0x01:
                return vals(3) + UNDESCRIBED
            if sub in (0x03, 0x04):
                return vals(2) + T(f.text()) + V(val()) + UNDESCRIBED
            if sub == 0x05:
                return UNDESCRIBED
            if (sub >> 4) in (1, 2, 3, 4) and (sub & 0x0F) <= 4:
                first = f.byte()
                k = f.byte()
                out = N(first) + N(k) + vals(3) + UNDESCRIBED
                for _ in range(k):
                    t = f.text()
                    v = val()
                    out += b'\n\t"' + t + sj('",v%d' % signed(v))
                return out
            return None
        if op == 0x6D:
            if sub in (0x01, 0x02):
                return vals(3) + UNDESCRIBED
            if sub in (0x03, 0x20, 0x21):
                return UNDESCRIBED
            return None
        if op == 0x70:
            if sub in (0x01, 0x02):
                return vals(4) + UNDESCRIBED
            if sub == 0x03:
                fl = val()
                return F(fl) + C("f%04x = #WINDOW_MOVE" % fl)
            if sub == 0x04:
                v = val()
                return V(v) + C("#WINDOW_MOVE = %d" % signed(v))
            if sub == 0x05:
                fl = val()
                return F(fl) + C("f%04x = #WINDOW_CLEAR_BOX" % fl)
            if sub == 0x06:
                v = val()
                return V(v) + C("#WINDOW_CLEAR_BOX = %d" % signed(v))
            if sub in (0x10, 0x11):
                return V(val()) + UNDESCRIBED
            return None
        if op == 0x73:
            xy = {0x01: "#MESSAGE_SIZE", 0x02: "#MESSAGE_SIZE",
                  0x05: "#MSG_MOJI_SIZE", 0x06: "#MSG_MOJI_SIZE"}
            if sub in (0x01, 0x05):
                a, b = val(), val()
                return F(a) + F(b) + C("f%04x = %s:x, f%04x = %s:y" % (a, xy[sub], b, xy[sub]))
            if sub in (0x02, 0x06):
                a, b = val(), val()
                return V(a) + V(b) + C(
                    "%s:x = %d, %s:y = %d" % (xy[sub], signed(a), xy[sub], signed(b)))
            if sub in SUBS_73:
                name = SETTINGS_73[(sub - 0x10) // 2]
                v = val()
                if sub % 2 == 0:
                    return F(v) + C("f%04x = %s" % (v, name))
                return V(v) + C("%s = %d" % (name, signed(v)))
            return None
        if op == 0x74:
            if sub == 0x01:
                fl = val()
                return F(fl) + C("f%04x = #SYSCOM" % fl)
            if sub == 0x02:
                v = val()
                return V(v) + C("#SYSCOM = %d" % signed(v))
            if sub in (0x03, 0x04):
                return vals(2) + UNDESCRIBED
            return None
        if op == 0x75:
            if (sub >> 4) in (0, 1, 2) and 1 <= (sub & 0x0F) <= 4:
                return V(val()) + UNDESCRIBED
            return None
        raise AssertionError("opcode without sub-opcode table: %02x" % op)

    def instruction(self, f, p):
        """The entry of the instruction at p, without its final line feed;
        returns (entry, ends_file)."""
        op = f.byte()
        head = sj("%06x\t%02x" % ((p - HEADER_END) & 0xFFFFFFFF, op))
        if op == 0x00:
            return head + sj("\t\t;終端\n"), p + 1 >= f.n
        if op == 0x16:
            sub = f.byte()
            v = f.value()
            what = {0x01: "へジャンプ？", 0x02: "をサブルーチンコール？"}.get(sub, "未知のコマンド")
            return head + sj(",%02x,v%d\t\t;SEEN%03d.TXT%s" % (sub, signed(v), signed(v), what)), False
        if op in WITH_SUB:
            sub = f.byte()
            body = self.with_sub(f, op, sub)
            if body is None:
                body = UNKNOWN
            return head + N(sub) + body, False
        body = self.no_sub(f, op)
        if body is None:
            body = UNKNOWN
        return head + body, False

    def list_file(self, name, data):
        """The listing of one file; `name` is the header name as bytes."""
        f = File(data)
        out = bytearray(b"\n;" + name + sj("(0x63+%06x)\n;\tfxxxx is flag.\n;\tbxxxx is bit flag.\n"
                                  ";\tvxxxx is variable length value.\n"
                                  ";\t@xxxx is constant string.\n"
                                  % ((f.n - HEADER_END) & 0xFFFFFFFF)))
        while f.p < BUFFER_BYTES:
            p = f.p
            try:
                entry, ends = self.instruction(f, p)
            except Overrun:
                break
            if ends:
                out += entry
                break
            out += entry + b"\n"
        return out


def crlf(data):
    return data.replace(b"\n", b"\r\n")


def list_path(path, listing=None):
    listing = listing or Listing()
    try:
        with open(path, "rb") as fh:
            data = fh.read(BUFFER_BYTES)
    except OSError:
        data = b""
    base = os.path.basename(os.fsencode(path))
    stem, _ = os.path.splitext(base)
    return crlf(listing.list_file(stem, data))


# The scenario files in listing order.
SCENARIO_NAMES = [
    "SEEN163", "SEEN170", "SEEN173", "SEEN180", "SEEN183", "SEEN190", "SEEN193",
    "SEEN200", "SEEN203", "SEEN210", "SEEN213", "SEEN217", "SEEN220", "SEEN223",
    "SEEN225", "SEEN230", "SEEN231", "SEEN232", "SEEN233", "SEEN234", "SEEN240",
    "SEEN241", "SEEN243", "SEEN250", "SEEN251", "SEEN260", "SEEN261", "SEEN263",
    "SEEN271", "SEEN275", "SEEN277", "SEEN281", "SEEN285", "SEEN287", "SEEN291",
    "SEEN293", "SEEN295", "SEEN297", "SEEN301", "SEEN304", "SEEN305", "SEEN307",
    "SEEN311", "SEEN315", "SEEN317", "SEEN400", "SEEN404", "SEEN410", "SEEN420",
    "SEEN430", "SEEN440", "SEEN444", "SEEN501", "SEEN502", "SEEN503", "SEEN504",
    "SEEN505", "SEEN506", "SEEN601", "SEEN602", "SEEN603", "SEEN604", "SEEN605",
    "SEEN606", "SEEN607", "SEEN608", "SEEN609", "SEEN610", "SEEN611", "SEEN612",
    "SEEN613", "SEEN614", "SEEN644", "SEEN700", "SEEN701", "SEEN702", "SEEN703",
]


def dump(output_folder, listing=None):
    """What seen.dmp holds for the files OUTPUT_FOLDER/tmp/NAME.TXT."""
    listing = listing or Listing()
    return b"".join(list_path(os.path.join(output_folder, "tmp", name + ".TXT"), listing)
                    for name in SCENARIO_NAMES)


def dump_game(game, listing=None):
    """What seen.dmp holds for GAME: its archive's files NAME.TXT as the scenario
    reference unpacks them (the last entry of a name), a file not in it as empty."""
    import scenario_reference  # the other reference's unpacker, not the program's

    listing = listing or Listing()
    files = scenario_reference.extract_archive(scenario_reference.find_archive(game))
    listed = b""
    for name in SCENARIO_NAMES:
        data = files.get((name + ".TXT").encode(), b"")[:BUFFER_BYTES]
        listed += crlf(listing.list_file(name.encode(), data))
    return listed


def main(argv):
    if not argv:
        sys.stderr.write("usage: listing_reference.py FILE... | --dump OUTPUT_FOLDER"
                         " | --dump-game GAME\n")
        return 2
    if argv[0] in ("--dump", "--dump-game") and len(argv) == 2:
        sys.stdout.buffer.write(dump(argv[1]) if argv[0] == "--dump" else dump_game(argv[1]))
        sys.stdout.buffer.flush()
        return 0
    listing = Listing()
    out = sys.stdout.buffer
    for path in argv:
        out.write(list_path(path, listing))
    out.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
