"""The xboard protocol as a GUI drives it: the handshake, the replies, force
mode, the result and the protocol variants."""

import re
import subprocess
import time
import unittest

import harness
from harness import Session, run

# An xboard thinking line: depth, score, time, nodes, variation.
THINKING = re.compile(r"^\t\s*\d+\s+-?\d+\s+\d+\s+\d+\s")

FEATURES = [
    "feature ping=1 setboard=1 san=1 time=1 draw=1",
    "feature sigint=0 sigterm=0 reuse=1 analyze=1",
    'feature myname="Ostrel-22.0 ZQ" name=1',
    "feature playother=1 colors=0",
    'feature variants="normal,nocastle"',
    "feature done=1",
]


def xboard(*lines):
    result = run("xboard\n" + "".join(l + "\n" for l in lines) + "quit\n", timeout=60)
    assert not result.timed_out
    return result


class Handshake(unittest.TestCase):
    def test_protover_2_sends_the_six_feature_lines_in_order(self):
        out = xboard("protover 2").lines()
        start = out.index(FEATURES[0])
        self.assertEqual(out[start:start + 6], FEATURES)
        self.assertEqual(sum(l.startswith("feature ") for l in out), 6)

    def test_other_versions_and_feature_replies(self):
        cases = [
            ("protover 1", None),
            ("protover 4", "ERROR, bogus xboard protocol version received."),
            ("protover 0", "ERROR, bogus xboard protocol version received."),
            ("accepted ping", None),
            ("rejected analyze", "ERROR.  feature analyze rejected by xboard"),
            (".", "stat01: 0 0 0 0 0"),
        ]
        for line, reply in cases:
            with self.subTest(line=line):
                out = xboard(line).lines()
                self.assertFalse(any(l.startswith("feature ") for l in out))
                if reply:
                    self.assertIn(reply, out)

    def test_a_second_xboard_prints_nothing(self):
        out = xboard("xboard", "winboard").lines()
        self.assertEqual(sum("kibitz Hello from Ostrel" in l for l in out), 1)

    def test_ping_waits_for_nothing_at_idle(self):
        out = xboard("ping 17", "new", "ping 18").lines()
        self.assertIn("pong 17", out)
        self.assertIn("pong 18", out)
        self.assertLess(out.index("pong 17"), out.index("pong 18"))

    def test_ignored_words_are_commands_only_under_xboard(self):
        for word in ("random", "bogus", "beep"):
            with self.subTest(word=word):
                self.assertNotIn("Illegal move", xboard(word).stdout)
                console = run(word + "\nquit\n")
                self.assertIn("Illegal move", console.stdout)


class GameUnderXboard(unittest.TestCase):
    def test_force_mode_records_moves_and_result_is_saved(self):
        result = xboard("new", "force", "e4", "e5", "Nf3", "result 1-0",
                        "savegame g.pgn")
        self.assertNotIn("move ", result.stdout)
        pgn = result.file("g.pgn")
        self.assertIn('[Result "1-0"]', pgn)
        self.assertTrue(pgn.rstrip().endswith("1. e4 e5 2. Nf3 1-0"), pgn)

    def test_a_drawn_result_is_one_word(self):
        pgn = xboard("new", "force", "e4", "result 1/2-1/2 {Draw agreed}",
                     "savegame g.pgn").file("g.pgn")
        self.assertIn('[Result "1/2-1/2"]', pgn)

    def test_result_other_words_change_nothing(self):
        pgn = xboard("new", "force", "e4", "result *", "result 2-0",
                     "savegame g.pgn").file("g.pgn")
        self.assertIn('[Result "*"]', pgn)

    def test_variant_nocastle_is_no_move_and_takes_the_rights(self):
        result = xboard("new", "variant nocastle", "savepos", "force", "e4",
                        "undo", "savepos")
        self.assertIn("command=[variant nocastle]", result.stdout)
        self.assertNotIn("move ", result.stdout)
        boards = [l for l in result.lines() if l.startswith("setboard ")]
        self.assertEqual(boards, [
            "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w  -"] * 2)

    def test_white_and_black_passes_cancel(self):
        result = xboard("new", "force", "black", "white", "history")
        self.assertNotIn("pass", result.stdout)
        result = xboard("new", "force", "black", "history")
        self.assertIn("pass", result.stdout)


RESULT_LINE = re.compile(r"^(1-0|0-1|1/2-1/2) ")


class ForfeitClaims(unittest.TestCase):
    """xboard reports both clocks just before it relays the opponent's move,
    cut to centiseconds: a forfeit is claimed only below zero, while the
    engine plays a side, and in the name of the side it plays against."""

    def claims_after_first_move(self, lines, ponder="easy"):
        """The result lines the engine writes when, having played white's
        first move at five seconds a game, it gets lines."""
        with harness.Session() as s:
            s.send("xboard", "protover 2", "new", "level 0 0:05 0", ponder, "force",
                   "time 500", "otim 500", "go")
            s.expect(r"^move ", timeout=60)
            start = len(s.lines)
            s.send(*lines, "ping 1")
            s.expect(r"^pong 1$", timeout=60)
            s.send("quit")
            s.close()
            return [l for l in s.lines[start:] if RESULT_LINE.match(l)]

    def test_claims_after_the_engines_move(self):
        cases = [
            # The opponent's move came in time.
            (("time 480", "otim 1", "e5"), "easy", []),
            (("time 480", "otim 0", "e5"), "easy", []),
            (("time 480", "otim -1", "e5"), "easy", ["1-0 {Black ran out of time}"]),
            (("time 480", "otim -1", "e5"), "hard", ["1-0 {Black ran out of time}"]),
            # A new game with the engine as black, which last searched for white.
            (("new", "time 500", "otim -1", "e4"), "easy", ["0-1 {White ran out of time}"]),
            # Force mode plays neither side.
            (("force", "time 480", "otim -1", "e5"), "easy", []),
        ]
        for lines, ponder, claims in cases:
            with self.subTest(lines=lines, ponder=ponder):
                self.assertEqual(self.claims_after_first_move(lines, ponder), claims)

    def test_nothing_is_claimed_in_force_mode_before_go(self):
        for otim in ("otim 1", "otim -1"):
            with self.subTest(otim=otim):
                out = xboard("new", "level 0 0:05 0", "easy", "force", "time 500", otim,
                             "go").lines()
                self.assertEqual([l for l in out if RESULT_LINE.match(l)], [])


class PingDuringASearch(unittest.TestCase):
    """The pong of a ping sent while the engine thinks follows its move."""

    def test_pong_comes_after_the_move(self):
        probe = run("xboard\nprotover 2\nnew\nst 0.2\ngo\n", timeout=30)
        if not any(l.startswith("move ") for l in probe.lines()):
            self.skipTest("the engine does not move yet")
        lines = []
        with subprocess.Popen(
                [harness.BINARY], cwd=harness.make_dir(), stdin=subprocess.PIPE,
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True) as proc:
            proc.stdin.write("xboard\nprotover 2\nnew\nst 1\ngo\n")
            proc.stdin.flush()
            time.sleep(0.3)  # the search is running now
            proc.stdin.write("ping 9\n")
            proc.stdin.flush()
            deadline = time.time() + 30
            while time.time() < deadline:
                line = proc.stdout.readline()
                if not line:
                    break
                lines.append(line.rstrip("\n"))
                if line.startswith("pong"):
                    break
            proc.stdin.write("quit\n")
            proc.stdin.flush()
            proc.wait(timeout=30)
        self.assertIn("pong 9", lines)
        moves = [i for i, l in enumerate(lines) if l.startswith("move ")]
        self.assertTrue(moves, lines[-10:])
        self.assertLess(moves[0], lines.index("pong 9"))


# Words a GUI may put after "ping": it waits for the same word back.
PING_WORDS = ["0", "abc", "007", "4294967296", "2147483648", "-1"]


def thinking_session(setup=(), files=None):
    """An xboard session that has begun a long search as white, after the
    setup lines; the lines sent next reach it while it thinks, and "?" ends
    it."""
    s = Session(files=files)
    s.send("xboard", "protover 2", "post", "new", *setup, "st 60", "go")
    s.expect(r"^\t")  # a thinking line: the search runs
    return s


class PingWords(unittest.TestCase):
    def test_every_ping_gets_its_own_word_back(self):
        out = xboard(*("ping " + w for w in PING_WORDS)).lines()
        self.assertEqual([l for l in out if l.startswith("pong")],
                         ["pong " + w for w in PING_WORDS])

    def test_pings_while_thinking_follow_the_move_in_order(self):
        with thinking_session() as s:
            s.send(*("ping " + w for w in PING_WORDS), "?")
            s.expect(r"^move ")
            for w in PING_WORDS:
                self.assertEqual(s.expect(r"^pong"), "pong " + w)

    def test_analysis_that_has_nothing_to_search_answers_at_once(self):
        # Black is mated: the analysis ends at once and waits for a line.
        with Session() as s:
            s.send("xboard", "protover 2", "setboard 7k/6Q1/6K1/8/8/8/8/8 b - -",
                   "analyze", "ping 5")
            s.expect(r"^pong 5$", timeout=20)


class RefusedPosition(unittest.TestCase):
    """A position the engine refuses under xboard: the interface is told, and
    the engine plays on no board until the next new game or set-up."""

    # A refused set-up, and the line after which a game goes on again.
    CASES = [
        (["setboard 8/8/8/8/8/8/8/8 w - -"], ["new", "st 0.3", "e4"]),
        (["edit", "#", "Ke1", "."], ["setboard 4k3/8/8/8/8/8/4P3/4K3 w - -", "st 0.3", "go"]),
        (["setboard 4k3/4R3/8/8/8/8/8/4K3 w - -"],
         ["edit", "#", "Ke1", "Pe2", "c", "Ke8", ".", "st 0.3", "go"]),
    ]

    def test_moves_are_refused_and_none_made_until_the_next_set_up(self):
        for refused, resume in self.CASES:
            with self.subTest(refused=refused), Session() as s:
                s.send("xboard", "protover 2", "hard", *refused)
                s.expect(r"^tellusererror Illegal position$")
                s.send("e4", "st 0.3", "go", "ping 1")
                s.expect(r"^pong 1$")
                start = s.lines.index("tellusererror Illegal position")
                after = s.lines[start:]
                self.assertIn("Illegal move: e4", after)
                self.assertFalse([l for l in after if l.startswith("move ")], after)
                s.send(*resume)
                s.expect(r"^move ")

    def test_analysis_shows_nothing_and_refuses_moves(self):
        with Session() as s:
            s.send("xboard", "protover 2", "post", "setboard 8/8/8/8/8/8/8/8 w - -",
                   "analyze", "e4", "ping 2")
            s.expect(r"^pong 2$")
            self.assertIn("Illegal move: e4", s.lines)
            self.assertFalse([l for l in s.lines if THINKING.match(l)], s.lines)
            s.send("setboard 4k3/8/8/8/8/8/4P3/4K3 w - -")
            s.expect(r"^\t")
            s.send("exit")

    def test_at_the_console_the_start_position_is_played(self):
        result = run("sd 1\nsetboard 8/8/8/8/8/8/8/8 w - -\ne4\nsavegame g.pgn\nquit\n")
        self.assertIn("Illegal position, using normal initial chess position", result.stdout)
        self.assertNotIn("tellusererror", result.stdout)
        self.assertIn("1. e4", result.file("g.pgn"))


class RefusedWhileThinking(unittest.TestCase):
    def test_each_refused_command_is_answered(self):
        refused = [
            "wild 7",
            "mn",
            "level 40 5 0",  # resizes the tables: adaptive hashing is on
            "name Alice",  # loads a special player's personality
            "setboard 4k3/8/8/8/8/8/4P3/4K3 w - -",
            "undo",
        ]
        setup = ["adaptive 100K 1M 4M 1M 2M", "list SP +alice personality alice"]
        with thinking_session(setup, files={"alice.cpf": "sd 3\n"}) as s:
            s.send(*refused, "?")
            s.expect(r"^move ")
        errors = [l for l in s.lines if l.startswith("Error (command not legal now)")]
        self.assertEqual(errors, ["Error (command not legal now): " + l for l in refused])

    def test_wild_while_pondering_stops_it_and_sets_up(self):
        with Session() as s:
            s.send("xboard", "protover 2", "hard", "post", "new", "st 0.5", "go")
            s.expect(r"^move ")
            s.expect(r"^Hint: ")  # the engine ponders now
            s.send("wild 7", "savepos")
            self.assertEqual(s.expect(r"^setboard "), "setboard 4k3/5ppp/8/8/8/8/PPP5/3K4 w  -")


class AnalysisMode(unittest.TestCase):
    def test_analyze_typed_in_the_mode_keeps_one_mode(self):
        # A second "analyze" had started a mode inside the mode: its "exit"
        # left the outer one running without its mode, where moves failed.
        with Session() as s:
            s.send("xboard", "protover 2", "post", "new", "analyze")
            s.expect(r"^\t")
            s.send("analyze", "ping 1")
            s.expect(r"^pong 1$")
            s.send("exit", "force", "e4", "savepos")
            board = s.expect(r"^setboard ")
        self.assertEqual(board, "setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq")
        self.assertNotIn("Illegal move: e4", s.lines)


if __name__ == "__main__":
    unittest.main()
