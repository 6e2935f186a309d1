#!/usr/bin/env python3
"""Compares `zodader list` with the reference listing, file by file.

    compare_listing.py ZODADER FILE...

Only standard output is compared (the "level!=0" warnings go to standard
error). Prints the first differing line of every file that differs and exits
with 1 when any does.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import listing_reference  # noqa: E402
import ref_cache  # noqa: E402


def first_difference(ours, ref):
    a = ours.split(b"\r\n")
    b = ref.split(b"\r\n")
    for i in range(max(len(a), len(b))):
        la = a[i] if i < len(a) else b"<missing>"
        lb = b[i] if i < len(b) else b"<missing>"
        if la != lb:
            return i + 1, la, lb
    return None


def show(line):
    return line.decode("cp932", errors="backslashreplace")


def main(argv):
    zodader, files = argv[0], argv[1:]
    listing = listing_reference.Listing(warn=lambda: None)
    failed = 0
    for path in files:
        run = subprocess.run([zodader, "list", path], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, check=False)
        ours = run.stdout
        ref = ref_cache.cached(
            {"ref": "list_path", "name": os.path.basename(path)}, {"file": path},
            lambda: {"listing": listing_reference.list_path(path, listing)})["listing"]
        if ours == ref:
            continue
        failed += 1
        where = first_difference(ours, ref)
        if where is None:  # same lines, different line ends
            print("%s: listings differ in their line ends" % path)
            continue
        line, la, lb = where
        print("%s: line %d differs" % (path, line))
        print("  ours:      %s" % show(la))
        print("  reference: %s" % show(lb))
    print("%d files compared, %d differ" % (len(files), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
