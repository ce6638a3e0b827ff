"""Short matches under a real xboard GUI (without its window, on a virtual X
display) against another xboard engine; the saved PGN is the verdict: every
game ended with a result, none by an illegal move, a forfeit or a crash, and
at a few seconds a game or a second a move none lost on time or by a false
claim."""

import os
import re
import shutil
import subprocess
import sys
import unittest

import harness

XBOARD = shutil.which("xboard") or shutil.which("/usr/games/xboard")
OPPONENT = shutil.which("fairymax") or shutil.which("/usr/games/fairymax")
XVFB_RUN = shutil.which("xvfb-run")
GAMES = 2

# The opponent now and then crashes on the "computer" line that xboard
# sends at the start of every game, and on the interrupt signal; it runs
# behind this relay, which holds both back and passes the rest through.
SHIM = """import signal, subprocess, sys
signal.signal(signal.SIGINT, signal.SIG_IGN)
engine = subprocess.Popen(sys.argv[1:], stdin=subprocess.PIPE, text=True,
                          start_new_session=True)
for line in sys.stdin:
    if line.strip() == "computer":
        continue
    try:
        engine.stdin.write(line)
        engine.stdin.flush()
    except BrokenPipeError:
        break
engine.stdin.close()
sys.exit(engine.wait())
"""


def engine_moves():
    """1 when the engine answers "go" with a move (the search is built)."""
    result = harness.run("xboard\nprotover 2\nnew\nst 0.2\ngo\n", timeout=30)
    return any(l.startswith("move ") for l in result.lines())


def games(pgn):
    """(tags, movetext) of every game in a PGN text."""
    out = []
    for block in re.split(r"\n(?=\[Event )", pgn.strip()):
        tags = dict(re.findall(r'^\[(\w+) "(.*)"\]$', block, re.M))
        body = "\n".join(l for l in block.splitlines() if not l.startswith("["))
        out.append((tags, body))
    return out


# The codes of xboard's game ends in its debug file: a win for white, a win
# for black.
WHITE_WINS, BLACK_WINS = 26, 27
LOST_ON_TIME_OR_CLAIM = re.compile(r"wins on time|false .*claim", re.I)


def time_losses_and_false_claims(played, debug, engine_first=True):
    """The endings of the games the engine lost on time or by a false claim:
    the result comments of the saved games (played, from games()), and the
    ends of every game in xboard's debug text, where a game lost before its
    first move, which xboard does not save, shows too. engine_first: the
    engine is xboard's first engine."""
    lost = []
    for tags, body in played:
        colour = "White" if "Ostrel" in tags.get("White", "") else "Black"
        loss = "0-1" if colour == "White" else "1-0"
        comments = re.findall(r"\{([^}]*)\}", body)
        if tags.get("Result") == loss and comments and LOST_ON_TIME_OR_CLAIM.search(comments[-1]):
            lost.append("%s in the PGN, as %s: %s" % (loss, colour.lower(), comments[-1]))
    # "New game (n): first-second (w)" names the first engine's colour; each
    # end of that game follows as "GameEnds(code, text, ...)" or "GE(...)".
    for game in re.split(r"^New game \(", debug, flags=re.M)[1:]:
        first = re.match(r"[^\n]*\(([wb])\)$", game, re.M)
        if not first:
            continue
        white = (first.group(1) == "w") == engine_first
        loss = BLACK_WINS if white else WHITE_WINS
        for code, text in re.findall(r"^(?:GameEnds|GE)\((\d+), ([^\n]*?), \d+\)", game, re.M):
            if int(code) == loss and LOST_ON_TIME_OR_CLAIM.search(text):
                lost.append("game %s in xboard.debug, as %s: %s" % (
                    game.split(")")[0], "white" if white else "black", text))
                break
    return lost


def run_xboard(d, first, second, pgn, count, options, timeout=600):
    """A match of count games between two engine commands under xboard
    without its window, saved to pgn; the finished xboard process."""
    command = [
        XVFB_RUN, "-a", XBOARD, "-noGUI",
        "-fcp", first, "-fd", d,
        "-scp", second, "-sd", d,
        "-matchMode", "true", "-matchGames", str(count),
        "-saveGameFile", pgn, "-autoCallFlag", "true",
        "-popupExitMessage", "false", "-popupMoveErrors", "false",
        "-debugMode", "true", "-nameOfDebugFile", os.path.join(d, "xboard.debug"),
        # xboard reads the user's settings file first and writes its options
        # back there on exit: one match's draw at twenty moves then cut every
        # later match short of the low clocks where flags and false claims
        # happen. Nothing is saved, and the options that the matches vary
        # start from xboard's defaults whatever the file holds.
        "-saveSettingsOnExit", "false",
        "-adjudicateDrawMoves", "0", "-trivialDraws", "false", "-testClaims", "false",
        *options,
    ]
    return subprocess.run(command, cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=timeout, text=True)


@unittest.skipUnless(XBOARD and OPPONENT and XVFB_RUN,
                     "xboard, fairymax or xvfb-run is not installed; the match is not played")
class MatchUnderXboard(unittest.TestCase):
    def play_match(self, options=("-tc", "0:10", "-inc", "0")):
        """The games and xboard's output of a match of GAMES games, the engine
        first; the text of xboard's debug file is left in self.debug."""
        d = harness.make_dir({"shim.py": SHIM})
        pgn = os.path.join(d, "match.pgn")
        opponent = "%s %s %s" % (sys.executable, os.path.join(d, "shim.py"), OPPONENT)
        proc = run_xboard(d, harness.BINARY, opponent, pgn, GAMES, list(options))
        with open(os.path.join(d, "xboard.debug"), errors="replace") as f:
            self.debug = f.read()
        self.assertTrue(os.path.exists(pgn), proc.stdout[-2000:])
        with open(pgn) as f:
            return games(f.read()), proc.stdout

    def test_a_short_match_ends_cleanly(self):
        if not engine_moves():
            self.skipTest("the engine does not move yet; the match is not played")
        played, output = self.play_match()
        self.assertEqual(len(played), GAMES, output[-2000:])
        for tags, body in played:
            with self.subTest(white=tags.get("White"), black=tags.get("Black")):
                self.assertIn(tags.get("Result"), ("1-0", "0-1", "1/2-1/2"), body[-300:])
                self.assertTrue(any("Ostrel" in tags.get(side, "") for side in ("White", "Black")))
                moves = re.findall(r"\b\d+\.", re.sub(r"\{[^}]*\}", "", body))
                self.assertGreater(len(moves), 3, body)
                ending = body[-200:].lower()
                for fault in ("illegal", "forfeit", "crash", "error", "exit", "disconnect",
                              "does not", "no response", "chess program"):
                    self.assertNotIn(fault, ending, body[-300:])

    def test_a_match_at_five_seconds_a_game_loses_nothing_on_the_clock(self):
        # xboard calls the flag itself and scores a false claim as a loss.
        if not engine_moves():
            self.skipTest("the engine does not move yet; the match is not played")
        played, output = self.play_match(("-tc", "0:05", "-inc", "0", "-testClaims", "true"))
        self.assertEqual(time_losses_and_false_claims(played, self.debug), [], output[-2000:])
        self.assertEqual(len(played), GAMES, output[-2000:])

    def test_a_match_at_a_second_a_move_loses_nothing_on_the_clock(self):
        # xboard flags any move that comes after the second, pondered or
        # not; its draw at twenty moves keeps the match short.
        if not engine_moves():
            self.skipTest("the engine does not move yet; the match is not played")
        played, output = self.play_match(("-searchTime", "0:01", "-adjudicateDrawMoves", "20",
                                          "-testClaims", "true"))
        self.assertEqual(time_losses_and_false_claims(played, self.debug), [], output[-2000:])
        self.assertEqual(len(played), GAMES, output[-2000:])


# An opponent that plays a fixed list of moves (coordinates), one each time
# it is to move; with "offer" it offers a draw before each of them.
SCRIPTED = """import sys
moves, offer = sys.argv[1].split(","), sys.argv[2] == "offer"
played, force = 0, False
def say(text):
    sys.stdout.write(text + "\\n")
    sys.stdout.flush()
def play():
    global played
    if played < len(moves):
        if offer:
            say("offer draw")
        say("move " + moves[played])
        played += 1
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "protover":
        say('feature setboard=1 usermove=1 sigint=0 sigterm=0 ping=1 myname="scripted" done=1')
    elif words[0] == "ping":
        say("pong " + words[1])
    elif words[0] == "force":
        force = True
    elif words[0] == "go":
        force = False
        play()
    elif words[0] == "usermove" and not force:
        play()
    elif words[0] == "quit":
        break
"""

# Black, the engine, has one legal move each turn: its king shuttles between
# h8 and g8 while white's rook shuttles between f1 and f2, so the start
# position comes back a third time after the engine's fourth move.
SHUTTLE = "7k/7p/7P/8/8/8/8/K4R2 w - - 0 1"


@unittest.skipUnless(XBOARD and XVFB_RUN, "xboard or xvfb-run is not installed")
class DrawsUnderXboard(unittest.TestCase):
    def play(self, offer, start=SHUTTLE, moves=("f1f2", "f2f1"), options=()):
        d = harness.make_dir({"scripted.py": SCRIPTED, "start.fen": start + "\n"})
        pgn = os.path.join(d, "game.pgn")
        opponent = "%s %s %s %s" % (sys.executable, os.path.join(d, "scripted.py"),
                                    ",".join(list(moves) * 10),
                                    "offer" if offer else "plain")
        # Under 30 seconds on the opponent's clock the engine never resigns,
        # lost as it is; it still takes a draw offered.
        proc = run_xboard(d, opponent, harness.BINARY, pgn, 1,
                          ["-lpf", os.path.join(d, "start.fen"), "-tc", "0:20", "-inc", "0",
                           *options], timeout=300)
        self.assertTrue(os.path.exists(pgn), proc.stdout[-2000:])
        with open(pgn) as f:
            played = games(f.read())
        self.assertEqual(len(played), 1, proc.stdout[-2000:])
        return played[0]

    def test_a_repetition_the_engine_makes_is_a_draw(self):
        tags, body = self.play(offer=False)
        self.assertEqual(tags.get("Result"), "1/2-1/2", body)
        self.assertIn("repetition", body.lower())
        self.assertNotIn("false", body.lower())

    def test_an_offer_the_engine_accepts_is_a_draw(self):
        tags, body = self.play(offer=True)
        self.assertEqual(tags.get("Result"), "1/2-1/2", body)
        self.assertNotIn("false", body.lower())
        self.assertNotIn("repetition", body.lower())

    def test_knight_against_knight_is_offered_not_claimed(self):
        # Mate is still possible, so a claim by material would be false and
        # lose; xboard calls the ending drawn itself after six plies.
        tags, body = self.play(offer=False, start="7n/8/7k/8/1N6/8/8/K7 w - - 0 1",
                               moves=("a1b1", "b1a1"), options=["-trivialDraws", "true"])
        self.assertEqual(tags.get("Result"), "1/2-1/2", body)
        self.assertNotIn("false", body.lower())

    def test_a_match_saves_no_xboard_settings(self):
        # Saved, the draw at twenty moves would govern every later match;
        # the settings file is moved into the test's own directory, where a
        # save would show.
        d = harness.make_dir()
        settings = os.path.join(d, "xboardrc")
        self.play(offer=False, options=["-saveSettingsFile", settings,
                                        "-adjudicateDrawMoves", "20"])
        self.assertFalse(os.path.exists(settings))


if __name__ == "__main__":
    unittest.main()
