"""The "epd" commands through the binary: recognition and dispatch, the
position and game commands, the EPD file commands, the analysis of a file,
the help pages, and the referee link over ordinary files and real FIFOs."""

import json
import os
import re
import shutil
import subprocess
import threading
import unittest

import harness
from harness import Session, data_path, make_dir, run
from test_tools import chess_js_path

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"
KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"
PERFT3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"
PGN_EXTRACT = shutil.which("pgn-extract") or shutil.which("/usr/games/pgn-extract")


def fault(command):
    return "EG fault: a problem occurred during %s processing" % command


def glue(lines, files=None, moves=(), timeout=120, directory=None):
    """The lines after the moves, typed under xboard's force mode."""
    text = "xboard\nforce\n" + "".join(m + "\n" for m in moves)
    return run(text + "".join(l + "\n" for l in lines) + "quit\n", files=files,
               timeout=timeout, directory=directory)


def after_banner(result):
    """The output after the start-up lines."""
    return result.stdout.split("tellicsnoalias kibitz Hello", 1)[1].split("\n", 1)[1]


def node(test, script, *args):
    """Runs a chess.js script (argv[1:] are args) and returns its JSON output."""
    modules = chess_js_path()
    if not modules:
        test.skipTest("node with chess.js is not installed")
    out = subprocess.run(["node", "-e", script, *args], env=dict(os.environ, NODE_PATH=modules),
                         capture_output=True, text=True, timeout=60)
    test.assertEqual(out.returncode, 0, out.stderr)
    return json.loads(out.stdout)


class DispatchTest(unittest.TestCase):
    def test_revision_line_comes_before_the_banner(self):
        out = run("quit\n").stdout
        self.assertIn("EPD Kit revision date: 1996.04.21\n", out)
        self.assertLess(out.index("EPD Kit revision date"), out.index("Ostrel v"))

    def test_exact_names_and_parameter_counts(self):
        cases = [
            ("epdnoop a b c", ""),
            ("epdcert", ""),
            ("epdcert x y", ""),
            ("epdtest", "This command is not yet implemented.\n" + fault("epdtest") + "\n"),
            ("epdcics host 5000", "This command is not yet implemented.\n" + fault("epdcics") + "\n"),
            ("epdlink host 5000", "This command is not yet implemented.\n" + fault("epdlink") + "\n"),
            ("epdlpgn game.pgn", "This command is not yet implemented.\n" + fault("epdlpgn") + "\n"),
            ("epdshow x", "This command takes no parameters.\n" + fault("epdshow") + "\n"),
            ("epdspgn", "This command takes one parameter.\n" + fault("epdspgn") + "\n"),
            ("epdpfga a", "This command takes two parameters\n" + fault("epdpfga") + "\n"),
            ("epdenum 1 a", "This command takes three parameters\n" + fault("epdenum") + "\n"),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(after_banner(glue([line])), expected)
        # Not glue commands: the engine reads them as moves.
        for word in ("EPDHELP", "epdhelpx", "epd"):
            with self.subTest(word=word):
                out = after_banner(glue([word]))
                self.assertIn("Illegal move", out)
                self.assertNotIn("EG fault", out)


class PositionTest(unittest.TestCase):
    def test_epdshow(self):
        out = after_banner(glue(["epdshow"], moves=["e4", "e5", "Nf3"]))
        self.assertEqual(out, "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -\n")
        out = after_banner(glue(["setboard 4k3/8/8/3pP3/8/8/8/4K3 w - d6", "epdshow"]))
        self.assertEqual(out, "4k3/8/8/3pP3/8/8/8/4K3 w - d6\n")

    def test_epddsml_lists_the_legal_moves_of_chess_js(self):
        positions = [START, KIWIPETE, PERFT3,
                     "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
                     "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -",
                     "7k/5Q2/6K1/8/8/8/8/8 b - -"]
        script = ("const {Chess}=require('chess.js');"
                  "console.log(JSON.stringify(process.argv.slice(1).map("
                  "f=>new Chess(f+' 0 1').moves())))")
        expected = node(self, script, *positions)
        for fen, moves in zip(positions, expected):
            with self.subTest(fen=fen):
                out = after_banner(glue(["setboard " + fen, "epddsml"]))
                lines = out.splitlines()
                if not moves:
                    self.assertEqual(lines, ["No moves are available."])
                    continue
                count = "There is 1 move available." if len(moves) == 1 else \
                    "There are %d moves available." % len(moves)
                self.assertEqual(lines[0], count)
                listed = " ".join(lines[1:]).split()
                self.assertEqual(listed, sorted(moves, key=lambda m: m.encode()))
                self.assertTrue(all(len(line) <= 79 for line in lines[1:]), lines)

    def test_epdlrec_loads_a_legal_record(self):
        files = {"three.epd": START + "\n" + KIWIPETE + " id \"kiwi\";\n" + PERFT3 + "\n",
                 "two.epd": START + "\n" + KIWIPETE + "\n",
                 # The third: an en passant square that no double step can have
                 # passed (a capture onto it would corrupt the board).
                 "bad.epd": "4k3/8/8/8/8/8/8/4KK2 w - -\n8/8/8/8/8/8/8/k6K w - - id \"x\n"
                            "4k3/8/8/8/3pP3/4P3/8/4K3 b - e3\n"}
        cases = [
            ("epdlrec three.epd 3", "", PERFT3),
            ("epdlrec three.epd 2", "", KIWIPETE),
            ("epdlrec two.epd 3", fault("epdlrec") + "\n", START),
            ("epdlrec three.epd 0", fault("epdlrec") + "\n", START),
            ("epdlrec missing.epd 1", fault("epdlrec") + "\n", START),
            ("epdlrec bad.epd 1", "The position of that record is not legal.\n" +
             fault("epdlrec") + "\n", START),
            ("epdlrec bad.epd 2", fault("epdlrec") + "\n", START),
            ("epdlrec bad.epd 3", "The position of that record is not legal.\n" +
             fault("epdlrec") + "\n", START),
        ]
        for line, message, position in cases:
            with self.subTest(line=line):
                out = after_banner(glue([line, "epdshow"], files=files))
                self.assertEqual(out, message + position + "\n")
        # The engine plays on from the loaded position.
        out = glue(["epdlrec three.epd 3", "savepos"], files=files).stdout
        self.assertIn("setboard 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w", out)


class FileTest(unittest.TestCase):
    def test_epdenum_against_published_perft_counts(self):
        files = {"in.epd": "%s\n%s acn 5; id \"kiwipete\";\n%s\n" % (START, KIWIPETE, PERFT3)}
        result = glue(["epdenum 3 in.epd out.epd"], files=files)
        self.assertEqual(after_banner(result), "Enumeration to depth 3 totals %d\n"
                         % (8902 + 97862 + 2812))
        lines = result.file("out.epd").splitlines()
        self.assertEqual([re.search(r" acn (\d+);", l).group(1) for l in lines],
                         ["8902", "97862", "2812"])
        self.assertTrue(all(" acd 3;" in l for l in lines))
        self.assertEqual(lines[1].count("acn"), 1)
        for line in ("epdenum 21 in.epd out.epd", "epdenum 65536 in.epd out.epd",
                     "epdenum -1 in.epd out.epd", "epdenum 3x in.epd out.epd"):
            with self.subTest(line=line):
                self.assertEqual(after_banner(glue([line], files=files)),
                                 "usage: epdenum <depth 0-20> <file1> <file2>\n"
                                 + fault("epdenum") + "\n")

    def test_normalise_repair_purge_and_bookup_fix(self):
        records = [
            START + " id \"order\"; bm e4 d4;",
            "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR   b KQkq e3 pv e5 Nf3; acd 12; bm e5 Nf6;",
            START + " bm Ng1-f3 e2e4 Zz9; pv e2e4 e7e5 Ng1f3; c0 \"one\"; c0 \"two\";",
            START + " pv e2e4 e7e5 g1f3 Nb1c3; ce 25; id \"x\";",
        ]
        files = {"in.epd": "\n".join(records) + "\n", "empty.epd": ""}
        result = glue(["epdpfdn in.epd norm.epd", "epdpfdr in.epd fix.epd",
                       "epdpfop c0 in.epd purged.epd", "epdbfix in.epd bookup.epd",
                       "epdpfdn empty.epd empty.out", "epdpfdr missing.epd x.epd"], files=files)
        self.assertEqual(after_banner(result),
                         "Can't open missing.epd for reading\n" + fault("epdpfdr") + "\n")
        self.assertEqual(result.file("norm.epd").splitlines(), [
            START + " bm d4 e4; id \"order\";",
            "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 acd 12; bm Nf6 e5; pv e5 Nf3;",
            START + " bm Ng1-f3 Zz9 e2e4; c0 \"one\"; c0 \"two\"; pv e2e4 e7e5 Ng1f3;",
            START + " ce 25; id \"x\"; pv e2e4 e7e5 g1f3 Nb1c3;"])
        fixed = result.file("fix.epd").splitlines()
        self.assertIn(" bm Nf3 Zz9 e4;", fixed[2])
        self.assertIn(" pv e4 e5 Nf3;", fixed[2])
        self.assertIn(" pv e4 e5 g1f3 Nb1c3;", fixed[3])
        self.assertEqual(result.file("purged.epd").splitlines()[2],
                         START + " bm Ng1-f3 Zz9 e2e4; c0 \"two\"; pv e2e4 e7e5 Ng1f3;")
        self.assertEqual(result.file("bookup.epd").splitlines(), [
            START, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 pv e5 Nf3;",
            START + " pv e2e4 e7e5 Ng1f3;", START + " ce 25; pv e2e4 e7e5 g1f3 Nb1c3;"])
        self.assertEqual(result.file("empty.out"), "")
        out = after_banner(glue(["epdbfix missing.epd x.epd", "epdpflc missing.epd",
                                 "epdpfga . x.epd"]))
        self.assertEqual(out, "Can't open missing.epd for reading\n" + fault("epdbfix") + "\n"
                         "Can't open missing.epd for reading\n" + fault("epdpflc") + "\n"
                         + fault("epdpfga") + "\n")

    def test_an_output_that_is_the_input_is_refused(self):
        record = START + ' bm e4; ce 1; id "s";\n'
        commands = ["epdpfdn s.epd %s", "epdpfdr s.epd %s", "epdpfop id s.epd %s",
                    "epdbfix s.epd %s", "epdenum 1 s.epd %s", "epdpfga s.epd %s"]
        outputs = ("s.epd", "./s.epd")
        result = glue([c % o for o in outputs for c in commands], files={"s.epd": record})
        self.assertEqual(after_banner(result), "".join(
            "Can't write %s: it is the input file\n%s\n" % (o, fault(c.split()[0]))
            for o in outputs for c in commands))
        self.assertEqual(result.file("s.epd"), record)

    def test_files_that_do_not_open_are_named(self):
        commands = ["epdpfdn missing.epd o.epd", "epdpfdr missing.epd o.epd",
                    "epdpfop id missing.epd o.epd", "epdenum 1 missing.epd o.epd",
                    "epdscor missing.epd", "epdbfix missing.epd o.epd", "epdpflc missing.epd",
                    "epdpfga missing.epd o.epd"]
        outputs = ["epdpfdn in.epd no/o.epd", "epdpfdr in.epd no/o.epd",
                   "epdpfop id in.epd no/o.epd", "epdenum 1 in.epd no/o.epd",
                   "epdbfix in.epd no/o.epd", "epdpfga in.epd no/o.epd"]
        result = glue(commands + outputs, files={"in.epd": START + " ce 1;\n"})
        self.assertEqual(after_banner(result), "".join(
            "Can't open missing.epd for reading\n%s\n" % fault(c.split()[0]) for c in commands)
            + "".join("Can't open no/o.epd for writing\n%s\n" % fault(c.split()[0])
                      for c in outputs))
        self.assertFalse(result.exists("o.epd"))

    def test_an_output_named_by_the_input_descriptor_is_refused(self):
        # The input, opened first, takes the lowest free descriptor; whichever
        # number that is, its name under /proc is the input file.
        if not os.path.isdir("/proc/self/fd"):
            self.skipTest("no /proc/self/fd")
        record = START + ' bm e4; id "%d";\n'
        text = "".join(record % i for i in range(300))
        refused = []
        for n in range(3, 10):
            output = "/proc/self/fd/%d" % n
            result = glue(["epdpfdn in.epd " + output], files={"in.epd": text})
            self.assertEqual(result.file("in.epd"), text, output)
            if "it is the input file" in result.stdout:
                self.assertEqual(after_banner(result), "Can't write %s: it is the input file\n%s\n"
                                 % (output, fault("epdpfdn")))
                refused.append(n)
        self.assertEqual(len(refused), 1, refused)

    def test_an_input_that_cannot_be_read_fails(self):
        # A folder opens as a file, but reading it fails: no empty file.
        commands = ["epdpfdn . o.epd", "epdpfdr . o.epd", "epdpfop id . o.epd",
                    "epdenum 1 . o.epd", "epdscor ."]
        result = glue(commands)
        self.assertEqual(after_banner(result),
                         "".join(fault(c.split()[0]) + "\n" for c in commands))
        self.assertFalse(result.exists("o.epd"))

    def test_epdscor_report(self):
        records = [
            START + " bm e4; pv e4 e5; acd 10; acn 1000; acs 2;",
            START + " am e4; pv e4; acd 6; acn 500; acs 1;",
            START + " bm d4; pm e4; acd 8; acn 3000; acs 3;",
            START + " pv e4; acd 99; acn 99; acs 99;",
            START + " bm e4; acd 99;",
        ]
        files = {"scored.epd": "\n".join(records) + "\n", "empty.epd": ""}
        out = after_banner(glue(["epdscor scored.epd", "epdscor empty.epd"], files=files))
        self.assertEqual(out, (
            "total: 3\n"
            "total acd: 24   mean total acd: 8.00\n"
            "total acn: 4500   mean total acn: 1500.00\n"
            "total acs: 6   mean total acs: 2.00\n"
            "total mean node frequency: 750.00 Hz\n"
            "solve: 1   solve percent: 33.33\n"
            "solve acd: 10   mean solve acd: 10.00\n"
            "solve acn: 1000   mean solve acn: 1000.00\n"
            "solve acs: 2   mean solve acs: 2.00\n"
            "solve mean node frequency: 500.00 Hz\n"
            "unsol: 2   unsol percent: 66.67\n"
            "unsol acd: 14   mean unsol acd: 7.00\n"
            "unsol acn: 3500   mean unsol acn: 1750.00\n"
            "unsol acs: 4   mean unsol acs: 2.00\n"
            "unsol mean node frequency: 875.00 Hz\n"
            "total: 0\n"))

    def test_epdpflc_reports_mating_cooks(self):
        records = [
            START + " bm Qf7; ce 32766; id \"cook\"; pv Qh5;",
            START + " bm Qf7; ce 30719; pv Qh5;",
            START + " bm Qf7 Qh5; ce 32766; pv Qh5;",
            START + " bm Qf7; ce 30720; pv Qh5 Kd8;",
        ]
        files = {"cooks.epd": "\n".join(records) + "\n", "empty.epd": "",
                 "broken.epd": records[0] + "\nnot epd\n"}
        out = after_banner(glue(["epdpflc cooks.epd", "epdpflc empty.epd", "epdpflc broken.epd"],
                                files=files))
        self.assertEqual(out, "PFLC: record 1:   cook: Qh5   ID: cook\n"
                              "PFLC: record 4:   cook: Qh5\n"
                              "PFLC: record 1:   cook: Qh5   ID: cook\n" + fault("epdpflc") + "\n")


class GameTest(unittest.TestCase):
    MOVES = ["e4", "e5", "Nf3", "Nc6", "Bb5", "a6"]

    def test_tags_set_and_shown(self):
        out = after_banner(glue(["epdstpv Event World_Championship_1972", "epddtpv Event",
                                 "epddtpv event", "epdstpv Round", "epddstr"]))
        self.assertEqual(out, (
            '[Event "World Championship 1972"]\n'
            "Unknown tag name; available tag names are:\n"
            "   Event   Site   Date   Round   White   Black   Result\n" + fault("epddtpv") + "\n"
            "This command takes two parameters\n" + fault("epdstpv") + "\n"
            '[Event "World Championship 1972"]\n[Site ""]\n[Date ""]\n[Round ""]\n'
            '[White ""]\n[Black ""]\n[Result ""]\n'))

    def test_game_as_it_stands_read_back_by_chess_js(self):
        # Two moves taken back leave stale history slots behind.
        moves = self.MOVES + ["undo", "undo", "Bc4", "Bc5"]
        result = glue(["epdstpv White Somebody", "epdspgn game.pgn", "epdapgn game.pgn",
                       "epdapgn game.pgn", "epddpgn"], moves=moves)
        text = result.file("game.pgn")
        game = ('[Event ""]\n[Site ""]\n[Date ""]\n[Round ""]\n[White "Somebody"]\n[Black ""]\n'
                '[Result ""]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 *\n\n')
        self.assertEqual(text, game * 3)
        self.assertEqual(after_banner(result), game)
        script = ("const fs=require('fs');const {Chess}=require('chess.js');"
                  "console.log(JSON.stringify(fs.readFileSync(process.argv[1],'utf8')"
                  ".split(/\\n(?=\\[Event )/).map(g=>{const c=new Chess();c.loadPgn(g);"
                  "return [c.history(),c.getHeaders().White]})))")
        games = node(self, script, os.path.join(result.dir, "game.pgn"))
        self.assertEqual(games, [[["e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5"], "Somebody"]] * 3)

    def test_an_output_to_the_file_of_standard_output_adds_to_it(self):
        # Through a link to a descriptor's name, or by the file's own name:
        # the engine's output before and after stays, the new text in its place.
        env = harness.clean_environment()
        cases = [("epdspgn %s", "\n1. e4 e5 *\n"),
                 ("epdpfdn in.epd %s", "\n" + KIWIPETE + " bm Bxa6;\n")]
        for command, written in cases:
            for name in ("out.txt", "o.txt"):
                with self.subTest(command=command, name=name):
                    d = make_dir({"in.epd": KIWIPETE + " bm Bxa6;\n"})
                    os.symlink("/dev/stdout", os.path.join(d, "out.txt"))
                    lines = "xboard\nforce\ne4\ne5\n%s\nping 5\nquit\n" % (command % name)
                    with open(os.path.join(d, "o.txt"), "w") as o:
                        subprocess.run([harness.BINARY], cwd=d, env=env, stdout=o, timeout=60,
                                       stderr=subprocess.DEVNULL, input=lines.encode())
                    with open(os.path.join(d, "o.txt")) as f:
                        out = f.read()
                    before, text, after = (out.find("EPD Kit revision date"), out.find(written),
                                           out.find("\npong 5\n"))
                    self.assertTrue(0 <= before < text < after, out[-1000:])

    def test_a_game_that_cannot_be_saved_leaves_the_old_file(self):
        old = "[Event \"kept\"]\n\n1. d4 *\n"
        d = make_dir({"game.pgn": old})
        result = run("xboard\nforce\ne4\nepdstpv White %s\nepdspgn game.pgn\nquit\n" % ("x" * 300),
                     directory=d, file_limit=200)
        self.assertIn(fault("epdspgn"), result.stdout)
        self.assertEqual(result.file("game.pgn"), old)
        self.assertEqual(sorted(n for n in os.listdir(d) if "pgn" in n), ["game.pgn"])

    def test_output_that_cannot_be_written_fails(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        commands = ["epdspgn /dev/full", "epdapgn /dev/full", "epdspgn nowhere/game.pgn",
                    "epdbfix in.epd /dev/full", "epdpfdn in.epd /dev/full",
                    "epdpfdr in.epd /dev/full", "epdpfop ce in.epd /dev/full",
                    "epdenum 1 in.epd /dev/full"]
        out = after_banner(glue(commands, moves=["e4"], files={"in.epd": START + " ce 1;\n"}))
        self.assertEqual(out, "".join(fault(c.split()[0]) + "\n" for c in commands))

    def test_tag_values_are_escaped(self):
        if not PGN_EXTRACT:
            self.skipTest("pgn-extract is not installed")
        result = glue(['epdstpv White A"b\\c', 'epdstpv Black ]_[Evil_"1-0"]', "epdspgn game.pgn",
                       "epddtpv White"], moves=["d4", "d5"])
        self.assertIn('[White "A\\"b\\\\c"]\n', after_banner(result))
        out = subprocess.run([PGN_EXTRACT, "-s", os.path.join(result.dir, "game.pgn")],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertIn('[White "A\\"b\\\\c"]\n', out.stdout)
        self.assertIn('[Black "] [Evil \\"1-0\\"]"]\n', out.stdout)
        self.assertIn("1. d4 d5", out.stdout)
        self.assertNotIn("Missing", out.stdout + out.stderr)

    def test_only_a_game_from_the_initial_position_is_written(self):
        # Movetext without a FEN tag starts at the initial position: a game
        # begun anywhere else would be read as another game, or not at all.
        cases = [
            (["black", "force", "e5", "e4"], None),
            (["setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", "e5", "Nf3"],
             None),
            (["setboard 4k3/8/8/8/8/8/4P3/4K3 w - -", "e4"], None),
            (["setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -", "e4"], None),
            (["setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e4"],
             "1. e4 *\n"),
        ]
        for moves, movetext in cases:
            with self.subTest(moves=moves):
                result = glue(["epdspgn game.pgn"], moves=moves)
                if movetext:
                    self.assertEqual(after_banner(result), "")
                    self.assertTrue(result.file("game.pgn").endswith("\n" + movetext + "\n"))
                else:
                    self.assertEqual(after_banner(result), fault("epdspgn") + "\n")
                    self.assertFalse(result.exists("game.pgn"))


class AnalysisTest(unittest.TestCase):
    def wac(self, count):
        with open(data_path("wac.epd")) as f:
            return "".join(f.readlines()[:count])

    def test_epdpfga_on_three_wac_positions(self):
        result = run("sd 3\nepdpfga wac3.epd out.epd\nepdshow\nquit\n",
                     files={"wac3.epd": self.wac(3)}, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        for n in (1, 2, 3):
            self.assertIn("PFGA: EPD record: %d   ID: WAC.00%d\n" % (n, n), result.stdout)
        self.assertNotIn("EG fault", result.stdout)
        log = result.file("log.001")
        self.assertIn("PFGA: EPD record: 3   ID: WAC.003\n", log)
        lines = result.file("out.epd").splitlines()
        self.assertEqual(len(lines), 3)
        positions, variations = [], []
        for line, original in zip(lines, self.wac(3).splitlines()):
            self.assertEqual(line.split()[:4], original.split()[:4])
            for op in ("acd", "acn", "acs"):
                self.assertGreaterEqual(int(re.search(r" %s (\d+);" % op, line).group(1)), 1)
            self.assertRegex(line, r" ce -?\d+;")
            self.assertIn(re.search(r' id "WAC\.00\d";', original).group(0), line)
            positions.append(" ".join(line.split()[:4]))
            variations.append(re.search(r" pv ([^;]+);", line).group(1).split())
        # The engine keeps the last position; every variation is legal.
        self.assertIn(positions[2] + "\n", result.stdout)
        script = ("const {Chess}=require('chess.js');const a=JSON.parse(process.argv[1]);"
                  "console.log(JSON.stringify(a.map(([f,pv])=>{const c=new Chess(f+' 0 1');"
                  "return pv.map(m=>c.move(m).san)})))")
        played = node(self, script, json.dumps(list(zip(positions, variations))))
        self.assertEqual(played, variations)

    def test_epdpfga_stops_at_an_illegal_record(self):
        files = {"in.epd": self.wac(1) + "4k3/8/8/8/8/8/8/4KK2 w - -\n" + self.wac(1)}
        result = run("sd 2\nepdpfga in.epd out.epd\nquit\n", files=files, timeout=300)
        self.assertIn(fault("epdpfga"), result.stdout)
        self.assertEqual(len(result.file("out.epd").splitlines()), 1)

    def test_epdpfga_marks_the_engine_busy(self):
        # A line typed during the search waits for it, as during the
        # engine's own move search: it runs only once the record is written.
        with Session(files={"in.epd": START + ' id "start";\n'}) as s:
            s.send("st 2", "epdpfga in.epd out.epd")
            s.expect(r"PFGA: EPD record: 1", timeout=30)
            s.expect(r"^\s+\d+\s", timeout=60)
            s.send("epdshow")
            s.expect(re.escape(START) + "$", timeout=60)
            with open(os.path.join(s.dir, "out.epd")) as f:
                self.assertRegex(f.read(), r"^" + re.escape(START) + r" acd \d+; .* pv \S+")
            s.send("quit")


    def test_a_line_that_stops_the_search_ends_epdpfga_and_runs(self):
        # Under xboard the input is polled: "force" stops the search, the
        # record is not written, and the line is obeyed afterwards.
        with Session(args=["xboard"], files={"in.epd": START + ' id "start";\n'}) as s:
            s.send("new", "sd 40", "epdpfga in.epd out.epd")
            s.expect(r"^PFGA: EPD record: 1   ID: start$", timeout=30)
            threading.Event().wait(1)
            s.send("force")
            s.expect("^" + re.escape(fault("epdpfga")) + "$", timeout=60)
            s.send("e4", "epdshow")
            s.expect(r"^rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -$", timeout=30)
            s.send("quit")
            s.close()
        self.assertFalse(any(l.startswith("move ") for l in s.lines), s.lines)
        with open(os.path.join(s.dir, "out.epd")) as f:
            self.assertEqual(f.read(), "")


class HelpTest(unittest.TestCase):
    def test_epdhelp_waits_before_each_page(self):
        with Session() as s:
            s.send("epdhelp")
            with self.assertRaises(AssertionError):
                s.expect(r"Available EPD glue command list", timeout=1)
            listed = []
            for page in range(3):
                s.send("")
                s.expect(r"Available EPD glue command list$")
                s.expect(r"^-{31}$")
                end = "Press <return> for more command help" if page < 2 else "^epdtest: "
                while True:
                    line = s.expect(r"^(epd\w+: |Press <return>)")
                    if line.startswith("epd"):
                        listed.append(line)
                    if re.search(end, line):
                        break
                if page < 2:
                    with self.assertRaises(AssertionError):
                        s.expect(r"Available EPD glue command list", timeout=0.5)
            s.send("epdshow")
            s.expect(re.escape(START) + "$")
            s.send("quit")
        self.assertEqual(len(listed), 26)
        self.assertEqual(listed[0], "epdapgn: Append PGN game to <file>")
        self.assertEqual(listed[25], "epdtest: EPD glue developer testing")
        self.assertEqual([l.split(":")[0] for l in listed], sorted(l.split(":")[0] for l in listed))

    def test_epdhelp_with_a_parameter_does_not_wait(self):
        out = after_banner(glue(["epdhelp now", "epdshow"]))
        self.assertEqual(out, "This command takes no parameters.\n" + fault("epdhelp") + "\n"
                         + START + "\n")

    def test_epdmore_paragraphs(self):
        names = [l.split(":")[0] for l in after_banner(glue(["epdhelp", "", "", ""])).splitlines()
                 if re.match(r"^epd\w+: ", l)]
        self.assertEqual(len(names), 26)
        out = after_banner(glue(["epdmore " + n for n in names] + ["epdmore nothing"]))
        paragraphs = re.split(r"\n(?=epd\w+:  ?\S)", out)
        self.assertEqual(len(paragraphs), 26)
        for name, text in zip(names, paragraphs):
            lines = text.rstrip("\n").split("\n")
            blanks = 2 if name in ("epdpfdn", "epdpfdr", "epdpfga", "epdpflc", "epdpfop",
                                   "epdscor", "epdshow", "epdtest") else 1
            self.assertRegex(lines[0], r"^%s:%s\S" % (name, " " * blanks))
            self.assertEqual(lines[1], "")
            self.assertTrue(2 <= len(lines[2:]) <= 20, (name, lines))
        self.assertTrue(paragraphs[-1].endswith(
            "Unknown command: nothing\n" + fault("epdmore") + "\n"))
        self.assertIn("epdmore: Display detailed help for a given command\n\n"
                      "This command takes a single parameter which is the name\n", out)


def referee_line(command, *ops, position=START):
    return "%s %s refcom %s;\n" % (position, "".join(o + "; " for o in ops), command)


class RefereeTest(unittest.TestCase):
    def link_files(self, directory):
        names = os.listdir(directory)
        return ([n for n in names if re.match(r"^c\d{5,}\.pgn$", n)],
                [n for n in names if re.match(r"^h\d{5,}\.pml$", n)])

    def check_replies(self, replies, count):
        """Each reply's move is legal in the reply's position (chess.js)."""
        moves = [(" ".join(r.split()[:4]), re.search(r" sm (\S+);", r).group(1)) for r in replies]
        self.assertEqual(len(moves), count)
        script = ("const {Chess}=require('chess.js');"
                  "console.log(JSON.stringify(JSON.parse(process.argv[1]).map(([f,m])=>"
                  "new Chess(f+' 0 1').move(m).san)))")
        self.assertEqual(node(self, script, json.dumps(moves)), [m for _, m in moves])
        return [m for _, m in moves]

    def test_a_game_over_ordinary_files(self):
        commands = (referee_line("reset") + referee_line("execute", "sm e4") +
                    referee_line("respond", "sm e5") +
                    referee_line("inform", 'ptp "White" "Somebody" "Elo" "1" "Result" "1-0"') +
                    referee_line("conclude") + referee_line("disconnect"))
        result = glue(["sd 2", "epdcomm duplex", "epdshow", "epddpgn"], moves=["d4", "d5"],
                      files={"duplex.pc1": commands})
        self.assertIn("Duplex slave mode begin\n", result.stdout)
        self.assertNotIn("EG fault", result.stdout)
        # The engine's own game is back afterwards, position and history.
        self.assertTrue(after_banner(result).endswith(
            "Duplex slave mode end\nrnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq -\n"
            '[Event ""]\n[Site ""]\n[Date ""]\n[Round ""]\n[White ""]\n[Black ""]\n'
            '[Result ""]\n\n1. d4 d5 *\n\n'), result.stdout[-800:])
        sent = result.file("duplex.pc0").splitlines()
        self.assertEqual(sent[0], START + " refreq sign_on;")
        self.assertEqual(len(sent), 2)
        after = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6"
        self.assertTrue(sent[1].startswith(after + " refreq reply; sm "), sent[1])
        move = self.check_replies(sent[1:], 1)[0]
        games, histories = self.link_files(result.dir)
        self.assertEqual(histories, [])
        self.assertEqual(len(games), 1)
        self.assertEqual(result.file(games[0]), (
            '[Event ""]\n[Site ""]\n[Date ""]\n[Round ""]\n[White "Somebody"]\n[Black ""]\n'
            '[Result "1-0"]\n\n1. e4 e5 2. %s 1-0\n\n' % move))

    def test_a_game_set_up_before_the_link_comes_back(self):
        # The engine's game began at a set-up and is longer than the
        # referee's: its start and every move it recorded are its own again.
        commands = (referee_line("reset") + referee_line("execute", "sm e4") +
                    referee_line("respond", "sm e5") + referee_line("conclude") +
                    referee_line("disconnect"))
        moves = ["setboard 4k3/8/8/8/8/8/8/4KQ2 w", "Qf7+", "Kd8", "Kd2", "Kc8", "Ke3"]
        result = glue(["sd 2", "epdcomm duplex", "savegame g.pgn", "undo", "savepos"],
                      moves=moves, files={"duplex.pc1": commands})
        self.assertNotIn("EG fault", result.stdout)
        self.assertTrue(result.file("g.pgn").endswith(
            '[FEN "4k3/8/8/8/8/8/8/4KQ2 w - - 0 1"]\n[SetUp "1"]\n\n'
            "1. Qf7+ Kd8 2. Kd2 Kc8 3. Ke3 *\n"))
        # The take-back replays the game's first four half-moves from its start.
        self.assertNotIn("is illegal", result.stdout)
        self.assertIn("\nsetboard 2k5/5Q2/8/8/8/8/3K4/8 w  -\n", result.stdout)

    def test_link_failures(self):
        cases = [
            # (input file, lines sent after the sign-on)
            ("", 0),
            (referee_line("reset") + referee_line("fault"), 0),
            (referee_line("reset") + "not an epd line\n", 0),
            (referee_line("reset") + START + " refcom nonsense;\n", 0),
            (referee_line("execute", "sm e4"), 0),
            (referee_line("reset") + referee_line("execute", "sm e5"), 0),
            (referee_line("reset") + referee_line("execute", "sm e4") +
             referee_line("respond", "sm e4"), 0),
        ]
        for commands, replies in cases:
            with self.subTest(commands=commands):
                result = run("sd 2\nepdcomm duplex\nepdshow\nquit\n",
                             files={"duplex.pc1": commands}, timeout=120)
                self.assertIn("Duplex slave mode end\n" + fault("epdcomm") + "\n", result.stdout)
                sent = result.file("duplex.pc0").splitlines()
                self.assertEqual(sent[0], START + " refreq sign_on;")
                self.assertEqual(len(sent), 1 + replies)
                if "fault" in commands:
                    self.assertIn("EPDCommHandler: refcom fault\n", result.stdout)
        result = run("epdcomm nowhere/duplex\nquit\n")
        self.assertIn("Duplex slave mode begin\nDuplex slave mode end\n" + fault("epdcomm"),
                      result.stdout)

    def test_a_game_that_cannot_be_saved_keeps_its_moves(self):
        commands = (referee_line("reset") + referee_line("execute", "sm e4") +
                    referee_line("conclude") + referee_line("disconnect"))
        d = make_dir({"duplex.pc1": commands})
        with Session(directory=d) as s:
            # The link's game file, named by the process: a full disk.
            os.symlink("/dev/full", os.path.join(d, "c%05d.pgn" % s.proc.pid))
            s.send("epdcomm duplex")
            s.expect(r"^Duplex slave mode end$", timeout=60)
            s.expect(r"EG fault", timeout=30)
            s.send("quit")
            s.close()
        self.assertIn(fault("epdcomm"), s.lines)
        with open(os.path.join(d, "h%05d.pml" % s.proc.pid)) as f:
            self.assertEqual(f.read(), "%9s\n" % "e4")

    def test_a_game_over_fifos(self):
        """A scripted referee on real FIFOs: the engine plays black."""
        self.run_fifo_peer(close_after=None)

    def test_the_referee_going_away_mid_game(self):
        for how in ("close both", "close reader"):
            with self.subTest(how=how):
                self.run_fifo_peer(close_after=how)

    def run_fifo_peer(self, close_after):
        d = make_dir()
        base = os.path.join(d, "duplex")
        os.mkfifo(base + ".pc0")
        os.mkfifo(base + ".pc1")
        seen = {"lines": [], "error": None}

        def peer():
            try:
                with open(base + ".pc0") as engine_out, open(base + ".pc1", "w") as engine_in:
                    def send(line):
                        engine_in.write(line)
                        engine_in.flush()

                    seen["lines"].append(engine_out.readline())
                    send(referee_line("reset"))
                    send(referee_line("execute", "sm Nf3"))
                    send(referee_line("respond"))
                    seen["lines"].append(engine_out.readline())
                    if close_after == "close both":
                        return
                    if close_after == "close reader":
                        engine_out.close()
                        send(referee_line("respond", "sm Ng1"))
                        return
                    for move in ("Ng1", "Nf3"):
                        send(referee_line("respond", "sm " + move))
                        seen["lines"].append(engine_out.readline())
                    send(referee_line("inform", 'ptp "Black" "Ostrel"'))
                    send(referee_line("conclude"))
                    send(referee_line("disconnect"))
                    seen["lines"].append(engine_out.read())
            except Exception as e:  # reported by the test thread
                seen["error"] = e

        thread = threading.Thread(target=peer, daemon=True)
        thread.start()
        with Session(directory=d) as s:
            s.send("sd 2", "epdcomm duplex")
            s.expect(r"^Duplex slave mode end$", timeout=120)
            s.send("epdnoop", "epdshow")
            s.expect(r"\S+/\S+ [wb] \S+ \S+$", timeout=30)
            s.send("quit")
            code = s.close()
        thread.join(timeout=30)
        self.assertIsNone(seen["error"])
        self.assertEqual(code, 0)
        self.assertEqual(seen["lines"][0], START + " refreq sign_on;\n")
        games, histories = self.link_files(d)
        if close_after:
            self.assertIn(fault("epdcomm"), s.lines)
            self.assertEqual(games, [])
            self.assertEqual(len(histories), 1)
            return
        self.assertNotIn(fault("epdcomm"), s.lines)
        self.assertEqual(seen["lines"][-1], "")
        replies = [l.rstrip("\n") for l in seen["lines"][1:-1]]
        moves = self.check_replies(replies, 3)
        self.assertEqual(histories, [])
        with open(os.path.join(d, games[0])) as f:
            game = f.read()
        self.assertIn('[Black "Ostrel"]\n', game)
        self.assertIn("1. Nf3 %s 2. Ng1 %s 3. Nf3 %s *" % tuple(moves), game.replace("\n", " "))


if __name__ == "__main__":
    unittest.main()
