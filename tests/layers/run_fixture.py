#!/usr/bin/env python3
"""Runs the layer check on a fixture tree: it must fail, printing exactly the
expected lines.

Usage: run_fixture.py CHECK_LAYERS FIXTURE_DIR EXPECTED_FILE
"""

import pathlib
import subprocess
import sys


def main() -> int:
    checker, fixture, expected_file = sys.argv[1:4]
    run = subprocess.run([sys.executable, checker, fixture], capture_output=True, text=True)
    expected = pathlib.Path(expected_file).read_text()
    ok = True
    if run.returncode != 1:
        print(f"the check exited {run.returncode} on {fixture}, not 1")
        ok = False
    if run.stdout != expected:
        print(f"the check on {fixture} printed:\n{run.stdout}\ninstead of:\n{expected}")
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
