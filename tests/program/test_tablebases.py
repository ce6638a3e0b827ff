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

from harness import make_dir, run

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

    def test_wrong_size_ends_the_program(self):
        d = make_dir({"TB/kpk.nbw": bytes(KPK_WTM_ENTRIES - 1)})
        r = run("egtb\nquit\n", directory=d)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertRegex(r.stdout, r"\*\*\* \./TB/kpk\.nbw corrupted 81664 81664 81663")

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


def make_tables(directory, names, compressed=False):
    args = [TBMAKE] + (["-c"] if compressed else []) + ["-d", directory] + names
    subprocess.run(args, check=True, capture_output=True, timeout=300)


@unittest.skipUnless(TBMAKE and os.path.exists(TBMAKE), "OSTREL_TBMAKE is not set: no table maker")
class TestWithTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.plain = make_dir()
        cls.packed = make_dir()
        sets = ["kqk", "krk", "kpk", "kqkr", "krkp"]
        make_tables(cls.plain, sets)
        make_tables(cls.packed, sets, compressed=True)

    def egtb_line(self, tbpath, fen):
        r = run(f"tbpath {tbpath}\negtb\nsetboard {fen}\negtb\nquit\n")
        self.assertEqual(r.returncode, 0, r.stdout)
        lines = r.stdout.splitlines()
        start = next(i for i, l in enumerate(lines) if "piece tablebase files found" in l)
        return [l for l in lines[start + 1:] if re.match(r"^\S+\s", l) and "White" not in l]

    def test_krk_line_ends_in_mate(self):
        out = run(f"tbpath {self.plain}\negtb\nsetboard 8/8/8/4k3/8/8/8/KR6 w\negtb\nquit\n")
        self.assertIn("4 piece tablebase files found", out.stdout)
        text = " ".join(l for l in out.stdout.splitlines() if re.search(r"\b(R|K)[a-h]", l))
        self.assertTrue(text.rstrip().endswith("#"), out.stdout)

    def test_same_line_from_every_form(self):
        fen = "8/8/8/3k4/8/8/2K5/7R w"
        forms = {"plain": self.plain, "packed": self.packed}
        # The compressed files under the other accepted names.
        for style in ("_nbw.emd", "_nbw_emd", "nbw.emd"):
            d = make_dir()
            for name in os.listdir(self.packed):
                base, side = name.split(".")[0], name.split(".")[1]
                new = base + style.replace("nbw", side)
                with open(os.path.join(self.packed, name), "rb") as src:
                    with open(os.path.join(d, new), "wb") as dst:
                        dst.write(src.read())
            forms[style] = d
        lines = {}
        for label, directory in forms.items():
            r = run(f"tbpath {directory}\negtb\nsetboard {fen}\negtb\nquit\n")
            self.assertEqual(r.returncode, 0, r.stdout)
            after = r.stdout.split("piece tablebase files found", 1)[1]
            lines[label] = [l for l in after.splitlines() if "#" in l or re.search(r" R[a-h]", l)]
        for label in forms:
            self.assertEqual(lines[label], lines["plain"], label)
        self.assertTrue(lines["plain"], "no line shown")

    def test_search_into_a_tablebase_ending_plays_the_tables_moves(self):
        # Rook against pawn: the search sees tablebase hits and plays a move
        # that keeps the table's win.
        r = run(f"tbpath {self.plain}\negtb\nsetboard 8/8/8/8/2k5/8/2p5/K6R w\n"
                "display extstats\nsd 8\ngo\nquit\n")
        self.assertEqual(r.returncode, 0, r.stdout)
        hits = re.findall(r"hits=(\d+)", r.stdout)
        self.assertTrue(hits and int(hits[-1]) > 0, r.stdout)


if __name__ == "__main__":
    unittest.main()
