#!/usr/bin/env python3
"""Tests of ref_cache.py: what a hit restores, what makes a miss, damaged entries."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

# A stand-in reference: reads GAME/dat/x, writes OUT and a marker OUT.ran, prints to
# both streams, exits 3.
FAKE = b"""import sys
data = open(sys.argv[1] + "/dat/x", "rb").read()
open(sys.argv[2], "wb").write(b"out " + data)
open(sys.argv[2] + ".ran", "wb").close()
print("stdout", len(data))
sys.stderr.write("stderr\\n")
sys.exit(3)
"""


class RefCacheTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.ref = os.path.join(self.tmp, "ref")  # a copy of the folder, its sources changeable
        shutil.copytree(HERE, self.ref, ignore=shutil.ignore_patterns("__pycache__"))
        self.write("ref/fake_reference.py", FAKE)
        self.game = os.path.join(self.tmp, "game")
        self.write("game/dat/x", b"abc")
        self.cache = os.path.join(self.tmp, "cache")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def write(self, rel, data, mode="wb"):
        path = os.path.join(self.tmp, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, mode) as fh:
            fh.write(data)

    def run_ref(self, cache=True):
        """One run through the cache: (status, output file, stdout, stderr, ran)."""
        out = os.path.join(self.tmp, "out.bin")
        if os.path.exists(out):
            os.remove(out)
        env = dict(os.environ)
        env.pop("ZODADER_REFERENCE_CACHE", None)
        if cache:
            env["ZODADER_REFERENCE_CACHE"] = self.cache
        proc = subprocess.run(
            [sys.executable, os.path.join(self.ref, "ref_cache.py"), "--in", "game=" + self.game,
             "--out", "out=" + out, "--", "fake_reference.py", self.game, out],
            capture_output=True, env=env)
        ran = os.path.exists(out + ".ran")
        if ran:
            os.remove(out + ".ran")
        with open(out, "rb") as fh:
            return proc.returncode, fh.read(), proc.stdout, proc.stderr, ran

    def entries(self):
        return sorted(n for n in os.listdir(self.cache) if not n.endswith(".lock"))

    def test_hit_restores_the_run_and_changes_miss(self):
        first = self.run_ref()
        self.assertEqual(first, (3, b"out abc", b"stdout 3\n", b"stderr\n", True))
        self.assertEqual(self.run_ref(), first[:4] + (False,))
        self.assertEqual(len(self.entries()), 1)
        # Each change is a miss: one input byte, a new empty folder, one byte of a source.
        self.write("game/dat/x", b"abd")
        changed = (3, b"out abd", b"stdout 3\n", b"stderr\n", True)
        self.assertEqual(self.run_ref(), changed)
        os.makedirs(os.path.join(self.game, "empty"))
        self.assertTrue(self.run_ref()[4])
        self.write("ref/name_tables.py", b"#", mode="ab")
        self.assertTrue(self.run_ref()[4])
        self.assertEqual(len(self.entries()), 4)
        # A damaged entry is a miss and is written again.
        for name in self.entries():
            path = os.path.join(self.cache, name)
            with open(path, "rb") as fh:
                data = fh.read()
            with open(path, "wb") as fh:
                fh.write(data[:-1])
        self.assertEqual(self.run_ref(), changed)
        self.assertEqual(self.run_ref(), changed[:4] + (False,))

    def test_without_the_variable_nothing_is_stored(self):
        self.assertEqual(self.run_ref(cache=False)[:4], (3, b"out abc", b"stdout 3\n", b"stderr\n"))
        self.assertFalse(os.path.exists(self.cache))


if __name__ == "__main__":
    unittest.main()
