"""The table maker as a user runs it: the files it writes (names, sizes,
banner), its usage line, and the sets it refuses with a message."""

import os
import re
import resource
import shutil
import signal
import subprocess
import unittest

from harness import make_dir

TBMAKE = os.environ.get("OSTREL_TBMAKE", "")
BANNER = b"Ostrel endgame table file: 8192-byte blocks, LZ + Huffman.\r\n\0\0\0\0"


def tbmake(*args, file_limit=None):
    """Runs the maker; with file_limit, no file it writes can grow past that
    many bytes (a write beyond fails, as on a full disk)."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))
    return subprocess.run([TBMAKE] + list(args), capture_output=True, text=True, timeout=300,
                          preexec_fn=limit if file_limit else None)


@unittest.skipUnless(TBMAKE and os.path.exists(TBMAKE), "OSTREL_TBMAKE is not set: no table maker")
class TestTableMaker(unittest.TestCase):
    def test_plain_and_compressed_files_by_name(self):
        d = make_dir()
        out = tbmake("-d", d, "kpk", "knk", "knkn")
        self.assertEqual(out.returncode, 0, out.stderr)
        # One byte per entry of each side's table; knkn is the same with
        # colours exchanged, so it has the white-to-move table only.
        sizes = {"kpk.nbw": 81664, "kpk.nbb": 84012, "knk.nbw": 26282, "knk.nbb": 28644}
        for name, size in sizes.items():
            self.assertEqual(os.path.getsize(os.path.join(d, name)), size, name)
        self.assertEqual(sorted(os.listdir(d)), sorted(list(sizes) + ["knkn.nbw"]))
        c = make_dir()
        out = tbmake("-c", "-d", c, "kqk")
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(sorted(os.listdir(c)), ["kqk.nbb.emd", "kqk.nbw.emd"])
        for name in os.listdir(c):
            with open(os.path.join(c, name), "rb") as f:
                data = f.read()
            self.assertEqual(data[:64], BANNER)
            self.assertLess(len(data), 10000)

    def test_refusals_say_why(self):
        d = make_dir()
        cases = [
            ((), "usage: tbmake"),
            (("-x", "kqk"), "usage: tbmake"),
            (("KQK",), "no piece set is named KQK"),
            (("krnknn",), "16-bit"),
            (("krbkbn",), "split"),
            (("knnknn",), "more than 5 men"),
            (("-d", os.path.join(d, "missing"), "kqk"), "cannot create"),
            # The files are DIR/NAME: an empty name would put them at the root.
            (("-d", "", "kqk"), "the directory name after -d is empty"),
            # Read as a 32-bit int, this was 1.
            (("-d", d, "-j", "4294967297", "kqk"), "from 1 to 64, not 4294967297"),
            (("-d", d, "-j", "65", "kqk"), "from 1 to 64, not 65"),
            (("-d", d, "-j", "2x", "kqk"), "from 1 to 64, not 2x"),
        ]
        for args, message in cases:
            out = tbmake(*args)
            self.assertEqual(out.returncode, 1, args)
            self.assertIn(message, out.stderr, args)
        self.assertEqual(os.listdir(d), [])

    def test_a_failed_write_leaves_no_table_and_keeps_the_old_one(self):
        # Files limited to fewer bytes than the first table takes (kqk.nbw
        # has 25629 entries; its compressed form is larger than 100 bytes).
        d = make_dir()
        for flags, limit, name in (((), 20000, "kqk.nbw"), (("-c",), 100, "kqk.nbw.emd")):
            out = tbmake(*flags, "-d", d, "kqk", file_limit=limit)
            self.assertEqual(out.returncode, 1, flags)
            self.assertIn("cannot write %s/%s (File too large)" % (d, name), out.stderr, flags)
            self.assertEqual(os.listdir(d), [], flags)
        # A complete earlier table stays as it was.
        self.assertEqual(tbmake("-d", d, "kqk").returncode, 0)
        with open(os.path.join(d, "kqk.nbw"), "rb") as f:
            good = f.read()
        out = tbmake("-d", d, "kqk", file_limit=20000)
        self.assertEqual(out.returncode, 1)
        self.assertEqual(sorted(os.listdir(d)), ["kqk.nbb", "kqk.nbw"])
        with open(os.path.join(d, "kqk.nbw"), "rb") as f:
            self.assertEqual(f.read(), good)

    def test_help_shows_the_usage(self):
        d = make_dir()
        out = tbmake("-d", d, "-h", "kqk")
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertTrue(out.stdout.startswith("usage: tbmake [-h]"), out.stdout)
        self.assertEqual(os.listdir(d), [])


@unittest.skipUnless(
    TBMAKE and os.path.exists(TBMAKE) and shutil.which("make"), "no table maker or no make"
)
class TestMakeTables(unittest.TestCase):
    def test_make_tables_creates_the_directory_and_the_named_sets(self):
        # The build that made TBMAKE is up to date and configured again with its
        # own settings, so the target only runs the maker.
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
        build = os.path.dirname(TBMAKE)
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            werror = re.search(r"^OSTREL_WERROR:BOOL=(\w+)$", f.read(), re.M)
        tbdir = os.path.join(make_dir(), "new", "TB")
        env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        out = subprocess.run(
            ["make", "-s", "-C", root, "tables", "TABLES=kqk", "TBDIR=" + tbdir,
             "DEV_BUILD=" + build, "WERROR=" + (werror.group(1) if werror else "OFF")],
            capture_output=True, text=True, timeout=300, env=env,
        )
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertEqual(sorted(os.listdir(tbdir)), ["kqk.nbb", "kqk.nbw"])
        self.assertEqual(os.path.getsize(os.path.join(tbdir, "kqk.nbw")), 25629)


if __name__ == "__main__":
    unittest.main()
