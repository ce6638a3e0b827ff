"""Position set-up, take-backs, saved games and positions, and the files
that these commands must leave intact."""

import json
import os
import re
import shutil
import subprocess
import unittest

from harness import data_path, run
from test_tools import chess_js_path


def history(moves):
    return "".join("%9s\n" % m for m in moves)


def session(lines, files=None):
    """Runs lines under the protocol, where moves are only recorded."""
    result = run("xboard\nnew\nforce\n" + "".join(l + "\n" for l in lines) + "quit\n",
                 files=files, timeout=60)
    assert not result.timed_out and result.returncode == 0, result.stdout[-2000:]
    return result


def positions(result):
    """The positions "savepos" printed (console lines carry a prompt first)."""
    return [l.split("setboard ", 1)[1] for l in result.lines()
            if re.match(r"^((White|Black)\(\d+\): )*setboard ", l)]


def pgn_moves(text):
    """The SAN moves of a PGN game's movetext (tags, numbers, result dropped)."""
    body = "\n".join(l for l in text.splitlines() if not l.startswith("["))
    tokens = body.split()
    return [t for t in tokens if not re.match(r"^\d+\.(\.\.)?$", t)
            and t not in ("1-0", "0-1", "1/2-1/2", "*")]


def pgn_tags(text):
    """Tag pairs read the way a PGN reader must: \\" and \\\\ are escapes."""
    tags = {}
    for line in text.splitlines():
        m = re.match(r'^\[(\w+) "((?:[^"\\]|\\.)*)"\]$', line)
        if m:
            tags[m.group(1)] = re.sub(r"\\(.)", r"\1", m.group(2))
    return tags


def real_games():
    with open(data_path("san_games.txt")) as f:
        for line in f:
            yield line.split()[1:]


def movetext(moves):
    """Moves as PGN movetext, numbered, eight moves to a line."""
    words = [("%d. " % (i // 2 + 1) if i % 2 == 0 else "") + m for i, m in enumerate(moves)]
    return "".join(w + ("\n" if i % 16 == 15 else " ") for i, w in enumerate(words)) + "*\n"


def one_line_games(name, count):
    """The count games of a fixture with the longest movetext, each alone in
    a file with its movetext on one line, as many programs write games, and
    with its known final position."""
    with open(data_path(name + ".pgn")) as f:
        blocks = [b for b in f.read().split("\n\n") if b.strip()]
    with open(data_path(name + ".fens")) as f:
        finals = f.read().splitlines()
    games = [(header + "\n\n" + " ".join(moves.split("\n")) + "\n", final)
             for header, moves, final in zip(blocks[0::2], blocks[1::2], finals)]
    return sorted(games, key=lambda game: -len(game[0]))[:count]


def mirror(fen):
    """The colour-flipped FEN: ranks reversed, cases swapped, side and
    castling exchanged, the en passant square mirrored."""
    board, side, castle, *ep = fen.split(" ")
    board = "/".join(board.split("/")[::-1]).swapcase()
    side = "b" if side == "w" else "w"
    rights = "".join(sorted(castle.swapcase(), key="KQkq".index)) if castle != "-" else "-"
    out = "%s %s %s" % (board, side, rights)
    if ep:
        out += " %s%d" % (ep[0][0], 9 - int(ep[0][1]))
    return out


class SetupAndSave(unittest.TestCase):
    FENS = [
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
        "r3k2r/8/8/8/8/8/8/R3K2R b Kq",
        "4k3/8/8/8/8/8/8/4K3 w  -",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
        "rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3",
    ]

    def test_setboard_savepos_round_trips(self):
        for fen in self.FENS:
            with self.subTest(fen=fen):
                first = positions(session(["setboard " + fen, "savepos"]))
                self.assertEqual(first, [fen])
                again = positions(session(["setboard " + first[0], "savepos"]))
                self.assertEqual(again, first)

    def test_savepos_file_is_a_command_file(self):
        result = session(["setboard " + self.FENS[1], "savepos p.txt"])
        self.assertEqual(result.file("p.txt"), "setboard %s\nexit\n" % self.FENS[1])
        self.assertIn("FEN save complete.", result.stdout)

    def test_flip_mirrors_colours_rights_and_the_en_passant_square(self):
        for fen in self.FENS[1:2] + self.FENS[3:]:
            with self.subTest(fen=fen):
                out = positions(session(["setboard " + fen, "flip", "savepos",
                                         "flip", "savepos"]))
                self.assertEqual(out, [mirror(fen), fen])

    def test_black_to_move_starts_with_a_pass_and_a_fen_tag(self):
        result = session(["setboard " + self.FENS[1], "O-O-O", "savegame g.pgn"])
        pgn = result.file("g.pgn")
        self.assertEqual(pgn_tags(pgn)["FEN"], self.FENS[1] + " - 0 1")
        self.assertEqual(pgn_tags(pgn)["SetUp"], "1")
        self.assertIn("1... O-O-O", pgn)
        self.assertEqual(result.file("game.001")[:20], history(["pass", "O-O-O"]))


def read_back(test, path):
    """The moves and final board of the one game in path, as two independent
    PGN readers take it (each skips when it is not installed)."""
    extract = shutil.which("pgn-extract") or shutil.which("/usr/games/pgn-extract")
    if extract:
        checked = subprocess.run([extract, "-o", os.devnull, path], capture_output=True,
                                 text=True, timeout=60)
        report = checked.stdout + checked.stderr
        test.assertIn("1 game matched out of 1.", report)
        for fault in ("Unknown", "Missing", "rror", "llegal"):
            test.assertNotIn(fault, report)
    modules = chess_js_path()
    if not modules:
        test.skipTest("node with chess.js is not installed")
    script = ("const {Chess}=require('chess.js');const c=new Chess();"
              "c.loadPgn(require('fs').readFileSync(process.argv[1],'utf8'));"
              "console.log(JSON.stringify([c.history(),c.fen()]))")
    out = subprocess.run(["node", "-e", script, path], env=dict(os.environ, NODE_PATH=modules),
                         capture_output=True, text=True, timeout=60)
    test.assertEqual(out.returncode, 0, out.stderr)
    return json.loads(out.stdout)


class SavedSetUpGames(unittest.TestCase):
    """A saved game's FEN tag is the full six-field FEN of its start,
    whatever form the set-up was typed or read in."""
    CASES = [
        ("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w", ["Kf1", "Kf8"],
         "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"),
        ("r3k2r/8/8/8/8/8/8/R3K2R w KQkq", ["O-O", "O-O-O"],
         "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"),
        ("r3k2r/8/8/8/8/8/8/R3K2R b Kq", ["O-O-O", "O-O"],
         "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1"),
        ("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6", ["exf6"],
         "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1"),
        ("4k/5ppp/////PPP/3K/ w", ["Kc1", "Kd8"], "4k3/5ppp/8/8/8/8/PPP5/3K4 w - - 0 1"),
    ]

    def check(self, result, fen, moves):
        saved = result.file("g.pgn")
        self.assertEqual(pgn_tags(saved)["FEN"], fen)
        history, board = read_back(self, os.path.join(result.dir, "g.pgn"))
        self.assertEqual(history, moves)
        # The readers end on the engine's own board.
        self.assertEqual(board.split(" ")[0], positions(result)[-1].split(" ")[0])

    def test_typed_set_ups(self):
        for typed, moves, fen in self.CASES:
            with self.subTest(typed=typed):
                result = session(["setboard " + typed] + moves + ["savegame g.pgn", "savepos"])
                self.check(result, fen, moves)

    def test_set_ups_read_from_fen_tags(self):
        start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
        for tag, moves, fen in (("4k3/8/8/8/8/8/8/R3K3 w Q", ["O-O-O", "Ke7"],
                                 "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"),
                                # A refused tag leaves the start array, and so the game's
                                # start is that, not the refused text.
                                ("8/8/8/8/8/8/8/8 w - -", ["e4", "e5"], start)):
            with self.subTest(tag=tag):
                game = '[Event "a"]\n[FEN "%s"]\n\n1. %s *\n' % (tag, " ".join(moves))
                result = session(["read in.pgn", "savegame g.pgn", "savepos"],
                                 files={"in.pgn": game})
                self.check(result, fen, moves)


class ChangesOfPositionStartTheGame(unittest.TestCase):
    """A position changed by anything but a move starts the game's record:
    the saved game replays, in an independent reader, to the engine's board."""
    CASES = [
        (["e4", "e5", "flip"], ["Nc6", "Nf3"]),
        (["d4", "flop"], ["e5", "Nf3"]),
        (["e4", "e5", "Nf3", "flop"], ["Nf6", "e4"]),
        (["setboard 4k3/8/8/8/8/8/8/4KQ2 w", "black", "force"], ["Kd7"]),
        (["e4", "black", "white", "force"], ["d4", "d5"]),
        (["e4", "e5", "savepos *"], ["Nf3", "Nc6"]),
        (["e4", "savepos *"], ["e5", "Nf3"]),
        # The EPD glue's loads and analyses: a record with black to move
        # and its own counters too.
        (["e4", "epdlrec r.epd 1"], ["Qf7+"]),
        (["e4", "e5", "epdlrec r.epd 2"], ["Kd7", "Qf7+"]),
        (["sd 1", "epdpfga r.epd out.epd"], ["Kd8", "Qf7"]),
    ]
    RECORDS = {"r.epd": "4k3/8/8/8/8/8/8/4KQ2 w - -\n4k3/8/8/8/8/8/8/4KQ2 b - - hmvc 3; fmvn 40;\n"}

    def check(self, lines, moves):
        result = session(lines + ["savegame g.pgn", "savepos"], files=self.RECORDS)
        start = positions(result)[0].split()
        saved = result.file("g.pgn")
        self.assertEqual(pgn_tags(saved)["FEN"].split()[:3], start[:3])
        history, board = read_back(self, os.path.join(result.dir, "g.pgn"))
        self.assertEqual(history, moves)
        self.assertEqual(board.split()[:2], positions(result)[-1].split()[:2])

    def test_saved_games_replay_to_the_board(self):
        for change, moves in self.CASES:
            with self.subTest(change=change, moves=moves):
                self.check(change + ["savepos"] + moves, moves)

    def test_take_backs_replay_from_the_new_start(self):
        self.check(["e4", "e5", "flip", "savepos", "Nc6", "Nf3", "undo"], ["Nc6"])
        self.check(["e4", "e5", "flip", "savepos", "Nc6", "Nf3", "remove"], [])
        # A game that black begins goes back no further than its start: white
        # to move there gave a board that the saved FEN tag did not hold.
        black = ["setboard 4k3/8/8/8/8/8/8/4KQ2 b", "savepos"]
        for take_back, moves in ((["undo"], ["Kd7"]),
                                 (["Kd7", "remove"], ["Kd8"]),
                                 (["Kd7", "Qf7+", "Kd6", "reset 1"], ["Ke7"])):
            with self.subTest(take_back=take_back):
                self.check(black + take_back + moves, moves)
        self.check(["e4", "epdlrec r.epd 1", "savepos", "Qf7+", "Kd8", "undo"], ["Qf7+"])

    def test_a_loaded_record_numbers_the_moves_from_its_own(self):
        result = session(["e4", "epdlrec r.epd 2", "Kd7", "Qf7+", "savegame g.pgn"],
                         files=self.RECORDS)
        saved = result.file("g.pgn")
        self.assertEqual(pgn_tags(saved)["FEN"], "4k3/8/8/8/8/8/8/4KQ2 b - - 3 40")
        self.assertEqual(pgn_tags(saved)["SetUp"], "1")
        self.assertEqual(saved.split("\n\n", 1)[1], "40... Kd7 41. Qf7+ *\n")


class ReadGames(unittest.TestCase):
    BLACK_START = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq"

    def test_castling_with_zeros_and_a_check_mark_is_read(self):
        # Both castlings give check along the f- and d-files.
        for fen, moves, board in (
                ("5k2/8/8/8/8/8/8/4K2R w K - 0 1", "1. 0-0+ Ke7 2. Rf2 *",
                 "8/4k3/8/8/8/8/5R2/6K1 b  -"),
                ("3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "1. 0-0-0+ Ke7 *",
                 "8/4k3/8/8/8/8/8/2KR4 w  -")):
            with self.subTest(moves=moves):
                game = '[FEN "%s"]\n\n%s\n' % (fen, moves)
                result = session(["read g.pgn", "savepos"], files={"g.pgn": game})
                self.assertNotIn("illegal", result.stdout)
                self.assertEqual(positions(result), [board])

    def test_a_game_set_up_with_black_to_move_reads_in_whole(self):
        game = ('[Event "set up"]\n[FEN "%s - 0 1"]\n\n1... e5 2. Nf3 Nc6 3. Bc4 *\n'
                % self.BLACK_START)
        result = session(["read g.pgn", "savegame out.pgn", "undo", "savepos"],
                         files={"g.pgn": game})
        self.assertNotIn("is illegal", result.stdout)
        saved = result.file("out.pgn")
        self.assertEqual(pgn_tags(saved)["FEN"], self.BLACK_START + " - 0 1")
        self.assertEqual(pgn_moves(saved), ["e5", "Nf3", "Nc6", "Bc4"])
        self.assertIn("1... e5", saved)
        after_undo = positions(session(["setboard " + self.BLACK_START, "e5", "Nf3", "Nc6",
                                        "savepos"]))
        self.assertEqual(positions(result), after_undo)

    def test_a_file_of_several_games_reads_the_first(self):
        # The next game's header replaced the first game's tags and FEN
        # start under its moves, and its moves were played on after them.
        with open(data_path("pgn_setup.pgn")) as f:
            set_up_first = f.read()
        plain = '[Event "one"]\n\n1. d4 d5 *\n\n[Event "two"]\n\n1. e4 e5 *\n'
        for games, event, fen, moves in (
                (set_up_first, "Set-up position, black to move",
                 "r3k2r/ppp2ppp/2n5/3q4/3P4/2N5/PP3PPP/R2QK2R b KQkq - 0 12",
                 ["Qa5", "O-O", "O-O-O", "d5", "Nb4"]),
                (plain, "one", None, ["d4", "d5"])):
            with self.subTest(event=event):
                result = session(["read g.pgn", "savegame out.pgn", "savepos", "undo"],
                                 files={"g.pgn": games})
                self.assertNotIn("is illegal", result.stdout)
                tags = pgn_tags(result.file("out.pgn"))
                self.assertEqual(tags["Event"], event)
                self.assertEqual(tags.get("FEN"), fen)
                history, board = read_back(self, os.path.join(result.dir, "out.pgn"))
                self.assertEqual(history, moves)
                self.assertEqual(board.split()[:2], positions(result)[0].split()[:2])

    def test_a_set_up_game_is_numbered_from_its_start(self):
        start = "r1b1kbnr/pppp1ppp/2n5/4p1q1/4P3/5N2/PPPPBPPP/RNBQK2R b KQkq - 5 12"
        game = '[Event "set up"]\n[FEN "%s"]\n\n12... Qf6 13. O-O Qg6 14. d3 *\n' % start
        result = session(["read g.pgn", "savegame out.pgn", "savepos"], files={"g.pgn": game})
        saved = result.file("out.pgn")
        self.assertEqual(pgn_tags(saved)["FEN"], start)
        self.assertEqual(saved.split("\n\n", 1)[1], "12... Qf6 13. O-O Qg6 14. d3 *\n")
        history, board = read_back(self, os.path.join(result.dir, "out.pgn"))
        self.assertEqual(history, ["Qf6", "O-O", "Qg6", "d3"])
        self.assertEqual(board.split(" ")[0], positions(result)[-1].split(" ")[0])

    def test_a_game_on_one_long_line_reads_whole(self):
        # The reader takes a long line in pieces: a move at a piece's edge
        # was cut in two ("Ke" and "3").
        for game, final in one_line_games("tatamast22", 6):
            with self.subTest(game=game[:60]):
                result = session(["read g.pgn", "savepos"], files={"g.pgn": game})
                self.assertNotIn("is illegal", result.stdout)
                self.assertEqual(positions(result)[0].split()[:2], final.split()[:2])

    def test_a_game_past_the_record_stops_at_its_last_move(self):
        # Rooks going round three squares, so that no two move counts near
        # the limit share a board: 1100 moves, 100 past what the record holds.
        moves = ["a4", "a5", "Ra3", "Ra6"]
        for i in range(1098):
            moves += [("Rb3", "Rc3", "Ra3")[i % 3], ("Rb6", "Rc6", "Ra6")[i % 3]]
        files = {"long.pgn": movetext(moves), "cut.pgn": movetext(moves[:2000]),
                 "less.pgn": movetext(moves[:1999])}
        result = session(["read long.pgn", "savepos", "savegame g.pgn", "undo", "savepos"], files)
        self.assertIn("ERROR, game too long: no room to record move 1001, start a new game",
                      result.stdout)
        self.assertEqual(pgn_moves(result.file("g.pgn")), moves[:2000])
        # The board is the record's: one undo takes back one half-move.
        expected = positions(session(["read cut.pgn", "savepos", "read less.pgn", "savepos"],
                                     files))
        self.assertEqual(positions(result), expected)


class EarlierSetUps(unittest.TestCase):
    """A refused set-up and a game read from a file start where they say,
    never at a position set up before them."""
    SETUP = "4k3/8/8/8/8/8/8/4K2R w K"
    START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq"
    AFTER_E4_E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq"

    def test_an_impossible_en_passant_square_is_refused(self):
        # The capture onto an occupied square, or from a square left empty,
        # stopped the engine in the position check.
        for fen, move, message in (
                ("4k3/8/8/8/3pP3/4P3/8/4K3 b - e3", "dxe3",
                 "no double pawn step can have passed e3"),
                ("4k3/8/8/8/3pP3/8/4P3/4K3 b - e3", "dxe3",
                 "no double pawn step can have passed e3"),
                ("4k3/8/8/8/3Pp3/8/8/4K3 w - d3", "exd3",
                 "must be on the 6th rank with white to move")):
            with self.subTest(fen=fen):
                result = run("st 1\nsetboard %s\n%s\ngo\nquit\n" % (fen, move), timeout=60)
                self.assertEqual(result.returncode, 0, result.stdout[-2000:])
                self.assertNotIn("active path:", result.stdout)
                self.assertIn("enpassant status is bad (%s)." % message, result.stdout)
                self.assertIn("Illegal position, using normal initial chess position",
                              result.stdout)

    def test_a_refused_set_up_falls_back_to_the_initial_position(self):
        result = session(["setboard " + self.SETUP, "setboard 8/8/8/8/8/8/8/8 w - -", "savepos"])
        self.assertEqual(positions(result), [self.START])
        # The editor's board without a black king the same way.
        result = session(["setboard " + self.SETUP, "edit", "#", "Ke1", ".", "savepos"])
        self.assertIn("Illegal position, using normal initial chess position", result.stdout)
        self.assertEqual(positions(result), [self.START])
        # A refused FEN tag the same way, and its game is read from there.
        result = session(["setboard " + self.SETUP, "read in.pgn", "savepos"],
                         files={"in.pgn": '[FEN "8/8/8/8/8/8/8/8 w - -"]\n\n1. e4 e5 *\n'})
        self.assertEqual(positions(result), [self.AFTER_E4_E5])

    def test_a_game_without_a_fen_tag_is_read_from_the_initial_position(self):
        result = session(["setboard " + self.SETUP, "read one.pgn", "savepos", "savegame g.pgn"],
                         files={"one.pgn": "1. e4 e5 *\n"})
        self.assertNotIn("is illegal", result.stdout)
        self.assertEqual(positions(result), [self.AFTER_E4_E5])
        saved = result.file("g.pgn")
        self.assertNotIn("FEN", pgn_tags(saved))
        self.assertEqual(pgn_moves(saved), ["e4", "e5"])
        # "reada" goes on from the position on the board.
        result = session(["setboard " + self.SETUP, "reada m.pgn", "savepos"],
                         files={"m.pgn": "1. Kd2 Kd7 *\n"})
        self.assertEqual(positions(result), ["8/3k4/8/8/8/8/3K4/7R w  -"])

    def test_a_move_that_cannot_be_played_is_reported(self):
        for game, message, board in (
                ("1. e4 e5\n2. Ke3 Nc6 3. Nf3 *\n", "ERROR!  move 2: Ke3 is illegal (line 2)",
                 self.AFTER_E4_E5),
                # Castling written with zeros is a move, never taken for a result.
                ("1. e4 e5 2. 0-0 Nc6 *\n", "ERROR!  move 2: 0-0 is illegal (line 1)",
                 self.AFTER_E4_E5),
                ("1. e4 e5 2. 0-0-0 *\n", "ERROR!  move 2: 0-0-0 is illegal (line 1)",
                 self.AFTER_E4_E5),
                # A set-up game's move is named by the file's own numbering.
                ('[FEN "4k3/8/8/8/8/8/8/4K2R w K - 0 12"]\n\n12. Kd2 Ke7 13. O-O *\n',
                 "ERROR!  move 13: O-O is illegal (line 3)", "8/4k3/8/8/8/8/3K4/7R w  -")):
            with self.subTest(game=game):
                result = session(["read bad.pgn", "savepos"], files={"bad.pgn": game})
                self.assertIn(message, result.stdout)
                self.assertEqual(result.stdout.count("is illegal"), 1)
                # The moves after it, which would be played for the wrong side, are not read.
                self.assertEqual(positions(result), [board])


class SavedGames(unittest.TestCase):
    def test_saved_games_read_back_to_the_same_moves(self):
        # The moves of the fixture were written by an independent move library.
        for moves in real_games():
            with self.subTest(first=" ".join(moves[:4])):
                result = session(moves + ["savegame g.pgn"])
                pgn = result.file("g.pgn")
                self.assertEqual(pgn_moves(pgn), moves)
                self.assertTrue(all(len(l) < 80 for l in pgn.splitlines()))

    def test_tag_values_are_escaped(self):
        result = session(['pgn White A "quoted" \\ name', "pgn Black plain",
                          "pgn Event Club   match", "pgn Round 7/2", "pgn Site Wijk aan Zee/NED",
                          "e4", "savegame g.pgn"])
        saved = result.file("g.pgn")
        tags = pgn_tags(saved)
        # The words of a value are joined by one blank, with none behind.
        self.assertIn('[Event "Club match"]\n', saved)
        self.assertEqual(tags["White"], 'A "quoted" \\ name')
        self.assertEqual(tags["Black"], "plain")
        # A "/" in a value is the user's, not a word break.
        self.assertEqual(tags["Round"], "7/2")
        self.assertEqual(tags["Site"], "Wijk aan Zee/NED")
        self.assertEqual(pgn_moves(result.file("g.pgn")), ["e4"])


class TakeBacks(unittest.TestCase):
    GAME = ["e4", "e5", "Nf3", "Nc6", "Bb5"]

    def position_after(self, plies):
        return positions(session(self.GAME[:plies] + ["savepos"]))[0]

    def test_undo_remove_and_reset(self):
        cases = [
            (["undo"], 4),
            (["undo", "undo"], 3),
            (["remove"], 3),
            (["remove", "remove"], 1),
            (["reset 2"], 3),
            (["reset 1"], 1),
            # A number below 1 is the start.
            (["reset 0"], 0),
            (["reset -3"], 0),
            # Forward again over moves taken back, up to the last one recorded.
            (["undo", "undo", "undo", "reset 3"], 4),
            (["undo", "undo", "undo", "reset 30"], 5),
            (["undo", "undo", "reset 2"], 3),
        ]
        for commands, plies in cases:
            with self.subTest(commands=commands):
                out = positions(session(self.GAME + commands + ["savepos"]))
                self.assertEqual(out, [self.position_after(plies)])
        # The record goes back to the start with the board.
        result = session(self.GAME + ["reset 0", "savegame g.pgn"])
        self.assertEqual(pgn_moves(result.file("g.pgn")), [])
        # A move after a take-back ends the recorded line there: the slots
        # of the old line behind it are stale and never replayed.
        out = positions(session(self.GAME + ["undo", "undo", "undo", "d4", "reset 30", "savepos"]))
        self.assertEqual(out, positions(session(["e4", "e5", "d4", "savepos"])))
        # A new set-up is a new game: nothing of the old one is replayed.
        out = positions(session(self.GAME + ["setboard " + SetupAndSave.FENS[2], "reset 30",
                                             "savepos"]))
        self.assertEqual(out, [SetupAndSave.FENS[2]])

    def test_console_force_replaces_the_last_move(self):
        # The engine answers e4 itself; force puts another reply in its place.
        result = run("easy\nsd 2\ne4\nsavepos\nforce Kd7\nsavepos\nforce d5\n"
                     "savepos\nhistory\nquit\n")
        first, after_illegal, replaced = positions(result)
        self.assertEqual(after_illegal, first)  # an illegal move leaves the game as it was
        self.assertEqual(replaced, positions(session(["e4", "d5", "savepos"]))[0])
        self.assertIn("  1  e4          d5        ", result.lines())

    def test_undo_at_the_start_does_nothing(self):
        out = positions(session(["undo", "savepos"]))
        self.assertEqual(out, [self.position_after(0)])

    def test_history_ends_at_the_current_move(self):
        result = session(self.GAME + ["undo", "undo", "undo", "history"])
        self.assertIn("  1  e4          e5        ", result.lines())
        self.assertNotIn("Nf3", result.stdout.split("white       black")[1])
        # The slots left behind are overwritten by the game that goes on.
        result = session(self.GAME + ["undo", "undo", "undo", "d4", "savegame g.pgn"])
        self.assertEqual(pgn_moves(result.file("g.pgn")), ["e4", "e5", "d4"])


class FilesStayIntact(unittest.TestCase):
    def test_commands_leave_the_history_and_log_files_alone(self):
        moves = ["d4", "d5", "c4"]
        result = session(moves + ["history", "savegame g.pgn", "savepos", "tags",
                                  "info", "display", "clock", "level 40 5 0",
                                  "log 3", "history"])
        self.assertEqual(result.file("game.001"), history(moves))
        self.assertTrue(result.exists("log.001"))
        self.assertEqual(result.file("g.pgn").count("[Event"), 1)

    def test_files_of_positions_and_commands_never_run_shell_lines(self):
        fen = "4k3/8/8/8/8/8/8/4K2R w K"
        files = {
            "pos.txt": "title other\nsetboard 8/8/8/8/8/8/8/K1k5 w\n"
                       "title mine\n!touch shell1\nsetboard %s\n" % fen,
            "cmds.txt": "!touch shell2\nsavepos\nexit\n",
        }
        # The command file is read once standard input has nothing waiting,
        # and its end hands over to standard input, whose end quits.
        result = run("load pos.txt mine\nsavepos\ninput cmds.txt\n", files=files)
        self.assertFalse(result.exists("shell1"))
        self.assertFalse(result.exists("shell2"))
        self.assertEqual(positions(result), [fen, fen])

    def test_the_log_copies_the_messages_but_not_usage_lines_or_protocol_words(self):
        result = session(["e4", "mn", "savegame g.pgn", "savepos p.txt", "sd 1", "go"])
        log = result.file("log.001")
        self.assertIn("usage:  mn <number>", result.stdout)
        self.assertNotIn("usage:", log)
        for message in ("PGN save complete.", "FEN save complete."):
            self.assertIn(message, result.stdout)
            self.assertIn(message, log)
        # The engine's reply goes out as "move x"; the log records it as a move.
        sent = [l.split()[1] for l in result.lines() if l.startswith("move ")]
        self.assertEqual(len(sent), 1)
        self.assertIn("Black(1): %s\n" % sent[0], log)
        self.assertNotIn("move %s" % sent[0], log)

    def test_exit_at_idle_keeps_the_lines_already_sent(self):
        result = session(["exit", "e4", "exit", "savepos"])
        self.assertEqual(positions(result),
                         [positions(session(["e4", "savepos"]))[0]])


if __name__ == "__main__":
    unittest.main()
