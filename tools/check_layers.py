#!/usr/bin/env python3
"""Fails when a module of the source tree uses a module above its own.

Usage: check_layers.py SRC_DIR

Every directory under SRC_DIR is a module; app/cli and app/win32 are modules of
their own. A module may use itself and the modules listed for it in LAYERS,
nothing else. Two kinds of use are checked:

- includes, in every file under SRC_DIR whatever its name: "..." and <...>,
  with or without space, after comments are removed and continued lines
  joined, the path normalised ("common/../app/x.h" is app's) and looked up
  next to the including file first, as the compiler does. <...> includes of no
  module (<vector>, <sys/stat.h>) and "..." includes without a directory part
  that name no file of another module (the Win32 resource header) are not
  looked at. An include whose name is a macro cannot be followed and is
  refused.
- the CMake link graph: every target_link_libraries of a CMakeLists.txt under
  SRC_DIR, against the targets that the CMakeLists.txt files define (a target
  belongs to the module of its CMakeLists.txt; those of SRC_DIR itself are
  groups, checked through what they link).
"""

import pathlib
import posixpath
import re
import sys

# Each module and the modules it may use, bottom up. To add a module: give it
# a line naming what it builds on, and add it to the lines of the modules that
# may use it (check() refuses a name without a line and a cycle).
LAYERS = {
    "common": set(),
    "job": {"common"},
    "pdb": {"common"},
    "image": {"common", "job", "pdb"},
    "scenario": {"common", "job"},
    # The scenario database's layout and output instructions, for its writer and readers.
    "seendb": {"common", "job", "pdb", "scenario"},
    "convert": {"common", "job", "pdb", "image", "scenario", "seendb"},
    "listing": {"common", "job", "scenario"},
    "samples": {"common", "job", "pdb", "image", "scenario"},
    # The readers of the written databases: what the inspection commands use.
    "inspect": {"common", "pdb", "image", "scenario", "seendb"},
    "app": {"common", "job", "pdb", "image", "scenario", "seendb", "convert", "listing"},
}
LAYERS["app/cli"] = LAYERS["app"] | {"app", "samples", "inspect"}
LAYERS["app/win32"] = LAYERS["app"] | {"app"}

# Folders with modules of their own inside a module.
NESTED = {"app": {"cli", "win32"}}

INCLUDE = re.compile(r"^\s*(?:#|%:)\s*(include|include_next|import)\b\s*(.*)$")
QUOTED = re.compile(r'^"([^"]*)"|^<([^>]*)>')
COMMENTS = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def module_of(relative: str) -> str | None:
    """The module of a path relative to the source folder (None: no folder part)."""
    parts = [p for p in relative.split("/") if p]
    if len(parts) < 2:
        return None
    if parts[0] in NESTED and len(parts) > 2 and parts[1] in NESTED[parts[0]]:
        return parts[0] + "/" + parts[1]
    return parts[0]


def folder_module(relative_folder: str) -> str | None:
    """The module of a folder relative to the source folder (None: the source folder)."""
    return module_of(relative_folder + "/x") if relative_folder not in ("", ".") else None


def strip_comments(text: str) -> str:
    """The text without comments (each kept as its newlines), continued lines joined."""

    def blank(match: re.Match) -> str:
        s = match.group(0)
        if s.startswith(("//", "/*")):
            return " " + "\n" * s.count("\n")
        return s

    text = COMMENTS.sub(blank, text)
    # A continued line is joined to the next; the line numbers of the lines
    # after it are kept by an empty line in its place.
    out_lines = []
    pending = ""
    held = 0
    for line in text.split("\n"):
        if line.endswith("\\"):
            pending += line[:-1]
            held += 1
            continue
        out_lines.append(pending + line)
        out_lines.extend([""] * held)
        pending, held = "", 0
    if pending:
        out_lines.append(pending)
    return "\n".join(out_lines)


def table_problems() -> list[str]:
    problems = []
    for module, uses in LAYERS.items():
        for used in sorted(uses):
            if used not in LAYERS:
                problems.append(f"layer table: {module} uses {used}, which has no line")
    # A module must not be able to reach itself through the table.
    for start in LAYERS:
        seen = set()
        todo = list(LAYERS[start])
        while todo:
            m = todo.pop()
            if m == start:
                problems.append(f"layer table: {start} can reach itself")
                break
            if m in seen or m not in LAYERS:
                continue
            seen.add(m)
            todo.extend(LAYERS[m])
    return problems


def judge(relative: str, number: int, own: str, what: str, target: str | None) -> str | None:
    if target is None or target == own or target in LAYERS[own]:
        return None
    if target not in LAYERS:
        return f"{relative}:{number}: {what}, of no known module"
    return f"{relative}:{number}: {own} {what} of {target}, which is not below it"


def include_problems(src: pathlib.Path, path: pathlib.Path, relative: str, own: str) -> list[str]:
    problems = []
    text = strip_comments(path.read_text(encoding="utf-8", errors="replace"))
    folder = posixpath.dirname(relative)
    for number, line in enumerate(text.split("\n"), 1):
        directive = INCLUDE.match(line)
        if not directive:
            continue
        named = QUOTED.match(directive.group(2).strip())
        if not named:
            problems.append(f"{relative}:{number}: an include the check cannot follow: "
                            f"{directive.group(2).strip()}")
            continue
        quoted, angled = named.group(1), named.group(2)
        name = quoted if quoted is not None else angled
        # Where the compiler looks first for "...": next to the including file.
        candidates = []
        if quoted is not None:
            candidates.append(posixpath.normpath(posixpath.join(folder, name)))
        candidates.append(posixpath.normpath(name))
        resolved = next((c for c in candidates if (src / c).is_file()), None)
        if resolved is None:
            # Not a file of the tree: judged by its name, when it names a module.
            resolved = candidates[0] if name.startswith(("./", "../")) else candidates[-1]
            if module_of(resolved) is None:
                continue
            if angled is not None and module_of(resolved) not in LAYERS:
                continue  # <sys/stat.h> and the like
        if resolved.startswith("../"):
            problems.append(f"{relative}:{number}: includes {name}, outside the source folder")
            continue
        problem = judge(relative, number, own, f"includes {name}", module_of(resolved))
        if problem:
            problems.append(problem)
    return problems


CMAKE_COMMAND = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)", re.S)
CMAKE_COMMENT = re.compile(r'#\[(=*)\[.*?\]\1\]|#[^\n]*|"(?:\\.|[^"\\])*"', re.S)
CMAKE_WORD = re.compile(r"[A-Za-z0-9_.:+-]+")


def cmake_commands(path: pathlib.Path):
    """(command, arguments, line) of every command of a CMakeLists.txt."""
    text = path.read_text(encoding="utf-8", errors="replace")

    def blank(match: re.Match) -> str:
        s = match.group(0)
        if s.startswith("#"):
            return " " + "\n" * s.count("\n")
        return s

    text = CMAKE_COMMENT.sub(blank, text)
    for match in CMAKE_COMMAND.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        yield match.group(1).lower(), match.group(2), line


def link_problems(src: pathlib.Path) -> list[str]:
    problems = []
    # target -> {CMakeLists.txt: its module, None for a group}; one name may be
    # defined in several (the program of each platform).
    owners = {}
    links = []  # (target, linked, relative CMakeLists.txt, line)
    for path in sorted(src.rglob("CMakeLists.txt")):
        relative = path.relative_to(src).as_posix()
        module = folder_module(posixpath.dirname(relative))
        for command, arguments, line in cmake_commands(path):
            words = CMAKE_WORD.findall(arguments)
            if not words:
                continue
            if command in ("add_library", "add_executable"):
                owners.setdefault(words[0], {})[relative] = module
            elif command == "target_link_libraries":
                for linked in words[1:]:
                    links.append((words[0], linked, relative, line))
            elif command == "link_libraries":
                problems.append(f"{relative}:{line}: link_libraries links every target of the "
                                f"folder; name each target's libraries instead")
    graph = {}
    for target, linked, _, _ in links:
        graph.setdefault(target, set()).add(linked)

    def modules(target: str, seen: set[str]) -> set[str]:
        """The modules a target stands for: its own, or for a group what it links."""
        found = set()
        for module in owners[target].values():
            if module is not None:
                found.add(module)
                continue
            for linked in graph.get(target, ()):
                if linked in owners and linked not in seen:
                    seen.add(linked)
                    found |= modules(linked, seen)
        return found

    for target, linked, relative, line in links:
        if target not in owners or linked not in owners:
            continue  # a library from outside the tree (threads, the warnings)
        defined = owners[target]
        own = defined[relative] if relative in defined else next(iter(defined.values()))
        if own is None or own not in LAYERS:
            continue  # a group, or a module the file scan already names
        direct = all(m is not None for m in owners[linked].values())
        for m in sorted(modules(linked, {linked})):
            what = f"links {linked}" if direct else f"links {linked} (with {m})"
            problem = judge(relative, line, own, what, m)
            if problem:
                problems.append(problem)
    return problems


def check(src: pathlib.Path) -> list[str]:
    problems = table_problems()
    for path in sorted(src.rglob("*")):
        if not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        own = module_of(relative)
        if own is None:
            if relative != "CMakeLists.txt":
                problems.append(f"{relative}: a file outside every module")
            continue
        if own not in LAYERS:
            problems.append(f"{relative}: module {own} has no place in the layer table")
            continue
        problems.extend(include_problems(src, path, relative, own))
    problems.extend(link_problems(src))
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
        print(f"check_layers: {len(problems)} use(s) against the layer order")
        return 1
    print("check_layers: every include and every link points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
