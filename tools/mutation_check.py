#!/usr/bin/env python3
"""Plants each fault of tools/mutations.txt, one at a time, in a scratch copy of the
source tree and requires the test suite to fail for it.

    tools/mutation_check.py [--source DIR] [--work DIR] [--jobs N] [--only NAME,...]

The scratch copy and its build folder live in WORK (default build/mutation); both
are kept between runs, so a run rebuilds only what a fault touches (with ccache
when installed). For each fault: the file is changed, the tree rebuilt, the tests
of the fault's `tests` pattern run, then (if they all passed) the whole suite; the
file is put back afterwards. Exit status 0 when every fault was caught.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def read_mutations(path):
    blocks, cur = [], {}
    with open(path, encoding="utf-8") as fh:
        for raw in fh:
            line = raw.rstrip("\n")
            if line.startswith("#"):
                continue
            if not line.strip():
                if cur:
                    blocks.append(cur)
                cur = {}
                continue
            key, _, value = line.partition(": ")
            cur[key.strip()] = value
    if cur:
        blocks.append(cur)
    for b in blocks:
        for key in ("name", "file", "find", "replace"):
            if key not in b:
                sys.exit(f"mutation {b.get('name', '?')}: no {key}")
    return blocks


def sync_tree(source, dest):
    """dest becomes a copy of source (without build output and git data); files
    whose bytes are unchanged keep their time stamps, so nothing rebuilds for them."""
    skip = {".git", "build", "out", ".cache"}
    wanted = set()
    for root, dirs, files in os.walk(source):
        rel = os.path.relpath(root, source)
        dirs[:] = [d for d in dirs if not (rel == "." and d in skip)]
        for f in files:
            rel_file = os.path.normpath(os.path.join(rel, f))
            wanted.add(rel_file)
            src, dst = os.path.join(source, rel_file), os.path.join(dest, rel_file)
            with open(src, "rb") as fh:
                data = fh.read()
            try:
                with open(dst, "rb") as fh:
                    if fh.read() == data:
                        continue
            except OSError:
                pass
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copyfile(src, dst)  # a new time stamp: whatever depends on it rebuilds
            shutil.copymode(src, dst)
    for root, dirs, files in os.walk(dest):
        if os.path.normpath(os.path.relpath(root, dest)) == ".":
            dirs[:] = [d for d in dirs if d not in skip]
        for f in files:
            rel_file = os.path.normpath(os.path.relpath(os.path.join(root, f), dest))
            if rel_file not in wanted:
                os.remove(os.path.join(root, f))


def run(cmd, log, cwd=None):
    with open(log, "ab") as fh:
        fh.write(("$ " + " ".join(cmd) + "\n").encode())
        fh.flush()
        return subprocess.run(cmd, cwd=cwd, stdout=fh, stderr=subprocess.STDOUT).returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", default=REPO, help="source tree to mutate (default: this one)")
    ap.add_argument("--work", default=os.path.join(REPO, "build", "mutation"))
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--mutations", default=os.path.join(HERE, "mutations.txt"))
    ap.add_argument("--only", default="", help="comma-separated names")
    ap.add_argument("--no-baseline", action="store_true",
                    help="skip the unchanged tree's suite (CI runs it in another stage)")
    args = ap.parse_args()

    mutations = read_mutations(args.mutations)
    if args.only:
        keep = set(args.only.split(","))
        mutations = [m for m in mutations if m["name"] in keep]
    src = os.path.join(args.work, "src")
    # The build folder sits where the release preset puts it, so that ccache finds
    # the objects of an ordinary build (with CCACHE_BASEDIR covering both trees).
    build = os.path.join(src, "build", "release")
    log = os.path.join(args.work, "log.txt")
    os.makedirs(args.work, exist_ok=True)
    open(log, "w").close()
    # A run stopped while a fault was planted leaves the file named here: it is put
    # back by sync_tree, and touched so that what was built from the fault rebuilds.
    planted = os.path.join(args.work, "planted.txt")
    sync_tree(os.path.abspath(args.source), src)
    if os.path.exists(planted):
        with open(planted, encoding="utf-8") as fh:
            stale = fh.read().strip()
        if os.path.exists(stale):
            os.utime(stale)
        os.remove(planted)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    configure = ["cmake", "-S", src, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                 "-DZODADER_BUILD_BENCH=OFF"]
    if shutil.which("ccache"):
        configure.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
        os.environ.setdefault("CCACHE_BASEDIR", os.path.commonpath(
            [os.path.abspath(args.source), os.path.abspath(args.work)]))
    build_cmd = ["cmake", "--build", build, "-j", str(args.jobs)]
    ctest = ["ctest", "--test-dir", build, "-j", str(args.jobs), "--stop-on-failure",
             "--timeout", "600"]
    start = time.time()
    if run(configure, log) != 0 or run(build_cmd, log) != 0:
        sys.exit(f"the unchanged tree does not build; see {log}")
    # Every verdict below counts only if the unchanged tree passes.
    if not args.no_baseline and run(ctest, log) != 0:
        sys.exit(f"the unchanged tree fails its tests; see {log}")
    print(f"unchanged tree built{'' if args.no_baseline else ' and passed'}, "
          f"{time.time() - start:.0f} s", flush=True)

    results = []
    for m in mutations:
        candidates = [os.path.join(src, f.strip()) for f in m["file"].split("|")]
        path = next((c for c in candidates if os.path.exists(c)), candidates[0])
        t0 = time.time()
        try:
            with open(path, "rb") as fh:
                original = fh.read()
        except OSError:
            results.append((m["name"], "NO FILE", 0.0))
            continue
        find, replace = m["find"].encode("utf-8"), m["replace"].encode("utf-8")
        if original.count(find) != 1:
            results.append((m["name"], f"ANCHOR FOUND {original.count(find)} TIMES", 0.0))
            continue
        with open(planted, "w", encoding="utf-8") as fh:
            fh.write(path)
        with open(path, "wb") as fh:
            fh.write(original.replace(find, replace, 1))
        try:
            with open(log, "a") as fh:
                fh.write(f"\n===== {m['name']}\n")
            if run(build_cmd, log) != 0:
                verdict = "caught (does not build)"
            else:
                caught_by = None
                if m.get("tests") and run(ctest + ["-R", m["tests"]], log) != 0:
                    caught_by = "its tests"
                elif run(ctest, log) != 0:
                    caught_by = "the suite"
                verdict = f"caught by {caught_by}" if caught_by else "SURVIVED"
        finally:
            with open(path, "wb") as fh:
                fh.write(original)
            os.remove(planted)
        results.append((m["name"], verdict, time.time() - t0))
        print(f"{m['name']:34} {verdict:26} {time.time() - t0:6.1f} s", flush=True)

    survived = [r for r in results if not r[1].startswith("caught")]
    for name, verdict, _ in results:
        if not verdict.startswith("caught") and verdict != "SURVIVED":
            print(f"{name:34} {verdict}")
    print(f"{len(results) - len(survived)} of {len(results)} faults caught, "
          f"{time.time() - start:.0f} s; log: {log}")
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit(main())
