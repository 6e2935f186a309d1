#!/usr/bin/env python3
"""Content-addressed cache of the references' results.

The references' output depends only on their own code and their inputs, so the
differential tests of several build presets (and of the planted-fault check) can
share one computation. The cache is used only when ZODADER_REFERENCE_CACHE names a
folder; without it every result is computed as usual and nothing is stored.

The key of a computation covers the bytes of every *.py of this folder, the Python
version, the arguments (with the paths of inputs and outputs replaced by their
role) and the whole contents of the inputs (a folder recursively: relative names
and bytes). An entry holds its own checksum: a damaged or partial entry is a miss.
Entries are written to a temporary name and renamed into place; a lock per key
lets a second process with the same key wait for the first one's result instead
of computing it again.

In Python: cached(args, inputs, compute). From the shell, a reference script run
through this file:

    ref_cache.py [--in ROLE=PATH]... [--out ROLE=PATH]... -- SCRIPT ARG...

runs SCRIPT (a file of this folder) with ARG..., or restores what such a run gave:
the files written to the --out paths, its standard output and error, its exit
status. An ARG equal to a declared PATH counts in the key by its ROLE.
"""

import fcntl
import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAGIC = b"zodader reference cache 1\n"
_sources = None


def _field(h, data):
    h.update(struct.pack("<Q", len(data)))
    h.update(data)


def _sources_digest():
    global _sources
    if _sources is None:
        h = hashlib.sha256()
        for name in sorted(n for n in os.listdir(HERE) if n.endswith(".py")):
            _field(h, name.encode())
            with open(os.path.join(HERE, name), "rb") as fh:
                _field(h, fh.read())
        _sources = h.digest()
    return _sources


def _feed_path(h, path):
    """Whatever a reader of path can see: missing, a file's bytes, or a folder's
    entries by name, recursively."""
    try:
        if os.path.isdir(path):
            names = sorted(os.listdir(path))
            _field(h, b"dir %d" % len(names))
            for name in names:
                _field(h, name)
                _feed_path(h, os.path.join(path, name))
            return
        with open(path, "rb") as fh:
            data = fh.read()
        _field(h, b"file")
        _field(h, data)
    except OSError:
        _field(h, b"unreadable")


def key(args, inputs):
    h = hashlib.sha256(MAGIC)
    _field(h, _sources_digest())
    _field(h, sys.version.encode())
    _field(h, json.dumps(args, sort_keys=True).encode())
    for role in sorted(inputs):
        _field(h, role.encode())
        _feed_path(h, os.fsencode(inputs[role]))
    return h.hexdigest()


def _encode(result):
    body = bytearray()
    for name in sorted(result):
        raw = name.encode()
        body += struct.pack("<IQ", len(raw), len(result[name])) + raw + result[name]
    return MAGIC + hashlib.sha256(body).digest() + bytes(body)


def _decode(entry):
    """The result an entry holds, or None when it is not a whole entry."""
    head = len(MAGIC) + 32
    body = entry[head:]
    if entry[:len(MAGIC)] != MAGIC or hashlib.sha256(body).digest() != entry[len(MAGIC):head]:
        return None
    result, pos = {}, 0
    while pos < len(body):
        if pos + 12 > len(body):
            return None
        n, size = struct.unpack_from("<IQ", body, pos)
        pos += 12
        if pos + n + size > len(body):
            return None
        result[body[pos:pos + n].decode()] = bytes(body[pos + n:pos + n + size])
        pos += n + size
    return result


def _load(path):
    try:
        with open(path, "rb") as fh:
            return _decode(fh.read())
    except (OSError, UnicodeDecodeError):
        return None


def _store(folder, path, result):
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".tmp-")
    try:
        os.fchmod(fd, 0o644)
        with os.fdopen(fd, "wb") as fh:
            fh.write(_encode(result))
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def cached(args, inputs, compute):
    """compute() -> {name: bytes}, or that result from the cache when its key is
    there. args: a JSON value naming the computation and its arguments; inputs:
    {role: path} of the files and folders it reads. A result that compute() marks
    with the name "uncacheable" is returned but not stored."""
    folder = os.environ.get("ZODADER_REFERENCE_CACHE")
    if not folder:
        return compute()
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, key(args, inputs))
    result = _load(path)
    if result is not None:
        return result
    with open(path + ".lock", "ab") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # released by the kernel if this process dies
        result = _load(path)
        if result is None:
            result = compute()
            if "uncacheable" not in result:
                _store(folder, path, result)
    return result


def main(argv):
    roles, pos = {}, 0
    outputs = {}
    while pos < len(argv) and argv[pos] in ("--in", "--out"):
        role, sep, path = argv[pos + 1].partition("=") if pos + 1 < len(argv) else ("", "", "")
        if not sep or not role:
            break
        (outputs if argv[pos] == "--out" else roles)[role] = path
        pos += 2
    if pos >= len(argv) or argv[pos] != "--" or pos + 1 >= len(argv):
        sys.stderr.write(__doc__)
        return 2
    script, args = argv[pos + 1], argv[pos + 2:]
    command = [sys.executable, os.path.join(HERE, script)] + args
    if not os.environ.get("ZODADER_REFERENCE_CACHE"):
        os.execv(sys.executable, command)
    by_path = {p: "<%s>" % r for r, p in list(roles.items()) + list(outputs.items())}

    def run():
        proc = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        result = {"stdout": proc.stdout, "stderr": proc.stderr,
                  "status": b"%d" % proc.returncode}
        if proc.returncode < 0:  # killed: not the reference's own result
            result["uncacheable"] = b""
        for role, out in outputs.items():
            if os.path.isfile(out):
                with open(out, "rb") as fh:
                    result["out " + role] = fh.read()
        return result

    result = cached({"script": script, "args": [by_path.get(a, a) for a in args]}, roles, run)
    for role, out in outputs.items():
        data = result.get("out " + role)
        if data is not None:
            with open(out, "wb") as fh:
                fh.write(data)
    sys.stdout.buffer.write(result["stdout"])
    sys.stdout.buffer.flush()
    sys.stderr.buffer.write(result["stderr"])
    sys.stderr.buffer.flush()
    status = int(result["status"])
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
