"""The "egtb" and "cache" commands through the whole program: discovery in
the tablebase directories, the fatal checks of damaged files, and, with
tables from the project's table maker (OSTREL_TBMAKE), the line display,
the same answers from every file form, and a search into a tablebase ending."""

import os
import re
import struct
import subprocess
import unittest
import zlib

from harness import make_dir, run, search_threads

TBMAKE = os.environ.get("OSTREL_TBMAKE", "")
BANNER = b"Ostrel endgame table file: 8192-byte blocks, LZ + Huffman.\r\n\0\0\0\0"
KPK_WTM_ENTRIES = 81664


def checksum(data):
    """The header check: the usual reflected CRC of the complemented bytes,
    with the register starting at 0 and no final inversion."""
    inverted = bytes(b ^ 0xFF for b in data)
    return zlib.crc32(inverted, 0xFFFFFFFF) ^ 0xFFFFFFFF


def compressed_header(blocks=1):
    """A well-formed header of blocks stored blocks whose code lengths are all 0."""
    fixed = bytearray(BANNER)
    fixed += b"\0\0\0\0" + b"\0\0" + bytes([13, 24]) + struct.pack(">I", blocks)
    fixed += struct.pack(">I", 0x004001F5) + bytes(8 * blocks)
    bits = (blocks + 25) * 13
    fixed += bytes((bits + 7) // 8) + b"\x80" + bytes(4)
    fixed += b"\0\0\0\0"
    struct.pack_into(">I", fixed, 64, len(fixed))
    struct.pack_into(">I", fixed, len(fixed) - 4, checksum(bytes(fixed[:-4])))
    return bytes(fixed)


class TestDiscovery(unittest.TestCase):
    def test_checksum_matches_the_readers(self):
        self.assertEqual(checksum(b"abc"), 0xCADBBEC2)
        self.assertEqual(checksum(b"\0"), 0x2D02EF8D)

    def test_empty_directory_finds_nothing_and_tries_again(self):
        d = make_dir({"TB/readme.txt": "no tables here\n"})
        r = run("egtb\negtb\nquit\n", directory=d)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(r.stdout.count("EGTB access enabled"), 2, r.stdout)
        self.assertEqual(r.stdout.count("0 piece tablebase files found"), 2, r.stdout)

    def test_only_regular_files_are_tables(self):
        # Opening a fifo waits for a writer for ever; a directory and a
        # device have no table's size. Each is a file that is not there.
        kinds = {"fifo": os.mkfifo, "directory": os.mkdir,
                 "device": lambda path: os.symlink(os.devnull, path)}
        for kind, make in kinds.items():
            d = make_dir({"TB/readme.txt": ""})
            make(os.path.join(d, "TB", "kqk.nbw"))
            r = run("egtb\nquit\n", directory=d, timeout=20)
            self.assertFalse(r.timed_out, kind)
            self.assertEqual(r.returncode, 0, f"{kind}: {r.stdout}")
            self.assertIn("0 piece tablebase files found", r.stdout, kind)

    def test_wrong_size_ends_the_program(self):
        # Sizes in entries: a one-byte file of a 16-bit set holds half of one.
        cases = [("kpk.nbw", KPK_WTM_ENTRIES - 1, "81664 81664 81663"),
                 ("krnknn.nbw", 1, "2723107830 2723107830 0.5")]
        for name, size, sizes in cases:
            d = make_dir({"TB/" + name: bytes(size)})
            r = run("egtb\nquit\n", directory=d)
            self.assertEqual(r.returncode, 1, r.stdout)
            self.assertIn(f"*** ./TB/{name} corrupted {sizes}\n", r.stdout)

    def test_damaged_header_checksum_ends_the_program(self):
        header = bytearray(compressed_header())
        d = make_dir({"TB/kpk.nbw.emd": bytes(header) + bytes(8192)})
        header[100] ^= 1
        d2 = make_dir({"TB/kpk.nbw.emd": bytes(header) + bytes(8192)})
        # The intact header passes its checksum, and then its size is checked.
        r = run("egtb\nquit\n", directory=d)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("corrupted", r.stdout)
        r = run("egtb\nquit\n", directory=d2)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("*** Unable to read ./TB/kpk.nbw.emd - file broken", r.stdout)

    def test_cache_sizes(self):
        r = run("cache 2m\ncache 31\ncache\nquit\n")
        self.assertRegex(r.stdout, r"EGTB cache memory = +2M bytes\.")
        self.assertEqual(len(re.findall(r"EGTB cache memory = +31 bytes\.", r.stdout)), 2)
        self.assertEqual(r.returncode, 0)

    def test_a_cache_without_a_block_says_probing_is_off(self):
        # A block takes 8260 bytes: set up with 8K, the cache holds none;
        # once the tables are in use, each size that holds none says so.
        d = make_dir({"TB/kpk.nbw": bytes(KPK_WTM_ENTRIES)})
        r = run("cache 8k\negtb\ncache 8260\ncache 8259\nquit\n", directory=d)
        self.assertEqual(r.returncode, 0, r.stdout)
        events = re.findall(r"(EGTB cache memory)|(files found)|(tablebase probing is off)",
                            r.stdout)
        self.assertEqual([next(filter(None, e)) for e in events],
                         ["EGTB cache memory", "files found", "tablebase probing is off",
                          "EGTB cache memory", "EGTB cache memory",
                          "tablebase probing is off"], r.stdout)
        self.assertIn("EGTB cache holds no block (8260 bytes each): "
                      "tablebase probing is off until it does.", r.stdout)


def make_tables(directory, names, compressed=False):
    args = [TBMAKE] + (["-c"] if compressed else []) + ["-d", directory] + names
    subprocess.run(args, check=True, capture_output=True, timeout=300)


def egtb_line(tbpath, fen, width=None):
    """The line that "egtb" shows for the position, as one text; with width,
    also checks that no printed line is longer."""
    r = run(f"tbpath {tbpath}\negtb\nsetboard {fen}\negtb\nquit\n")
    assert r.returncode == 0, r.stdout
    after = r.stdout.split("piece tablebase files found", 1)[1]
    match = re.search(r"(\d+\.(?: \.\.\.)? .*?)\n(?:White|Black)\(", after, re.S)
    if not match:
        return ""
    if width:
        for printed in match.group(1).splitlines():
            assert len(printed) <= width, printed
    return " ".join(match.group(1).split())


@unittest.skipUnless(TBMAKE and os.path.exists(TBMAKE), "OSTREL_TBMAKE is not set: no table maker")
class TestWithTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.plain = make_dir()
        cls.packed = make_dir()
        make_tables(cls.plain, ["kqk", "krk", "kpk", "kqkr"])
        make_tables(cls.packed, ["kqk", "krk"], compressed=True)

    def test_krk_line_is_a_mate_in_san(self):
        # A long line, printed in lines of at most 80 characters.
        line = egtb_line(self.plain, "8/8/8/4k3/8/8/8/KR6 w", width=80)
        self.assertGreater(len(line), 160, line)
        self.assertTrue(line.startswith("1. R"), line)
        self.assertTrue(line.endswith("#"), line)
        self.assertEqual(line.count("#"), 1, line)

    def test_same_lines_from_every_file_form(self):
        forms = {"plain": self.plain, ".emd": self.packed}
        # The compressed files again under the other names they may have.
        for style in ("_{side}.emd", "_{side}_emd", "{side}.emd"):
            d = make_dir()
            for name in os.listdir(self.packed):
                base, side = name.split(".")[:2]
                with open(os.path.join(self.packed, name), "rb") as src:
                    data = src.read()
                with open(os.path.join(d, base + style.format(side=side)), "wb") as dst:
                    dst.write(data)
            forms[style] = d
        for fen in ("8/8/8/4k3/8/8/8/KR6 w", "8/8/2k5/8/8/8/8/K2Q4 b"):
            lines = {label: egtb_line(d, fen) for label, d in forms.items()}
            self.assertTrue(lines["plain"].endswith("#"), lines)
            for label, line in lines.items():
                self.assertEqual(line, lines["plain"], f"{label}: {fen}")

    def test_a_cap_on_the_men_holds_for_the_line_too(self):
        # kqkr has four men: after "egtb 3" its line is not shown, krk's is.
        r = run(f"tbpath {self.plain}\negtb\negtb 3\nsetboard 8/8/8/4k3/8/8/1r6/K2Q4 w\negtb\n"
                "setboard 8/8/8/4k3/8/8/8/KR6 w\negtb\negtb 4\n"
                "setboard 8/8/8/4k3/8/8/1r6/K2Q4 w\negtb\nquit\n")
        self.assertEqual(r.returncode, 0, r.stdout)
        lines = re.findall(r"\(1\): (1\. \S+)", r.stdout)
        self.assertEqual(len(lines), 2, r.stdout[-3000:])
        self.assertTrue(lines[0].startswith("1. R"), lines)

    @search_threads(8)
    def test_search_into_a_four_man_ending_plays_the_tables_move(self):
        # Queen against two rooks: taking the rook on h1 leaves a won queen
        # against rook; taking the one on b2 loses the queen.
        for threads in (1, 8):
            r = run(f"tbpath {self.plain}\negtb\nmt {threads}\n"
                    "setboard 8/8/8/4k3/8/8/1r6/K2Q3r w\ndisplay extstats\nsd 10\ngo\nquit\n")
            self.assertEqual(r.returncode, 0, r.stdout)
            hits = [int(h) for h in re.findall(r"hits=(\d+)", r.stdout)]
            self.assertTrue(hits and hits[-1] > 0, r.stdout)
            self.assertRegex(r.stdout, r"White\(1\): Qxh1")
            self.assertIn("mate in", r.stdout)


if __name__ == "__main__":
    unittest.main()
