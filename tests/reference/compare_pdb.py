#!/usr/bin/env python3
"""Compares two ulvseen.pdb files byte for byte and explains the first difference.

    compare_pdb.py OURS REFERENCE [TRACE] [GAME_INFO]

TRACE is the reference's --trace output: for a difference inside a code record it
names the input instruction (scenario file, file offset, opcode) that produced the
byte. Exit status 0 when equal, 1 otherwise.
"""

import struct
import sys


def entries(db):
    if len(db) < 78:
        return []
    n = struct.unpack_from(">H", db, 76)[0]
    out = []
    for k in range(n):
        at = 78 + 8 * k
        if at + 8 > len(db):
            break
        off = struct.unpack_from(">I", db, at)[0]
        uid = int.from_bytes(db[at + 5:at + 8], "big")
        out.append((off, uid))
    return out


def main():
    ours = open(sys.argv[1], "rb").read()
    ref = open(sys.argv[2], "rb").read()
    trace = sys.argv[3] if len(sys.argv) > 3 else None
    if ours == ref:
        return 0
    k = next((i for i in range(min(len(ours), len(ref))) if ours[i] != ref[i]),
             min(len(ours), len(ref)))
    print("sizes: ours %d, reference %d; first difference at file offset %d" %
          (len(ours), len(ref), k))
    print("  ours: %s" % ours[k:k + 16].hex(" "))
    print("  ref:  %s" % ref[k:k + 16].hex(" "))
    ents = entries(ref)
    if k < 78:
        print("  in the header")
        return 1
    if k < 78 + 8 * len(ents):
        e = (k - 78) // 8
        print("  in record entry %d: ours %s, reference %s" %
              (e, ours[78 + 8 * e:86 + 8 * e].hex(" "), ref[78 + 8 * e:86 + 8 * e].hex(" ")))
        return 1
    rec = None
    for i, (off, uid) in enumerate(ents):
        if off <= k:
            rec = (i, off, uid)
    if rec is None:
        print("  in the gap before the records")
        return 1
    i, off, uid = rec
    print("  in record %d (unique ID 0x%06X) at offset %d within it" % (i, uid, k - off))
    if trace and 0x34F300 <= uid < 0x34F500:
        code_start = ents[0][0]
        pos = k - code_start
        best = None
        for line in open(trace):
            f, o, src, op, sub = line.split()
            if int(o) <= pos:
                best = (int(f), int(o), int(src), op, sub)
        if best:
            f, o, src, op, sub = best
            print("  reference output from scenario file #%d, input file offset %d, opcode %s sub %s "
                  "(code area offset %d)" % (f, src, op, sub, o))
    return 1


if __name__ == "__main__":
    sys.exit(main())
