#!/usr/bin/env python3
"""Fails when a source file includes a module above its own.

Usage: check_layers.py SRC_DIR

Every directory under SRC_DIR is a module; app/cli and app/win32 are modules of
their own. A file may include headers of its own module and of the modules
listed for it below, nothing else. Includes without a directory part (the
resource header of the Win32 program) and <system> includes are not looked at.
"""

import pathlib
import re
import sys

# Each module and the modules it may include, bottom up.
ALLOWED = {
    "common": set(),
    "job": {"common"},
    "pdb": {"common"},
    "image": {"common", "job", "pdb"},
    "scenario": {"common", "job"},
    "convert": {"common", "job", "pdb", "image", "scenario"},
    "listing": {"common", "job", "scenario"},
    "samples": {"common", "job", "pdb", "image", "scenario"},
    # The readers of the written databases: what the inspection commands use.
    "inspect": {"common", "pdb", "image", "scenario"},
    "app": {"common", "job", "pdb", "image", "scenario", "convert", "listing"},
}
ALLOWED["app/cli"] = ALLOWED["app"] | {"app", "samples", "inspect"}
ALLOWED["app/win32"] = ALLOWED["app"] | {"app"}

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def module_of(relative: str) -> str:
    parts = relative.split("/")
    if parts[0] == "app" and len(parts) > 2 and parts[1] in ("cli", "win32"):
        return "app/" + parts[1]
    return parts[0]


def check(src: pathlib.Path) -> list[str]:
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        if "/" not in relative:
            problems.append(f"{relative}: a source file outside every module")
            continue
        own = module_of(relative)
        if own not in ALLOWED:
            problems.append(f"{relative}: module {own} has no place in the layer table")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or "/" not in match.group(1):
                continue
            target = module_of(match.group(1))
            if target == own or target in ALLOWED[own]:
                continue
            if target not in ALLOWED:
                problems.append(f"{relative}:{number}: includes {match.group(1)}, of no known module")
            else:
                problems.append(
                    f"{relative}:{number}: {own} includes {match.group(1)} of {target}, "
                    f"which is not below it")
    return problems


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    src = pathlib.Path(sys.argv[1])
    if not src.is_dir():
        print(f"check_layers: {src} is not a folder", file=sys.stderr)
        return 2
    problems = check(src)
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the layer order")
        return 1
    print("check_layers: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
