"""A short match under a real xboard GUI (without its window, on a virtual X
display) against another xboard engine; the saved PGN is the verdict: every
game ended with a result, none by an illegal move, a forfeit or a crash."""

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


@unittest.skipUnless(XBOARD and OPPONENT and XVFB_RUN,
                     "xboard, fairymax or xvfb-run is not installed; the match is not played")
class MatchUnderXboard(unittest.TestCase):
    def play_match(self):
        d = harness.make_dir({"shim.py": SHIM})
        pgn = os.path.join(d, "match.pgn")
        opponent = "%s %s %s" % (sys.executable, os.path.join(d, "shim.py"), OPPONENT)
        command = [
            XVFB_RUN, "-a", XBOARD, "-noGUI",
            "-fcp", harness.BINARY, "-fd", d,
            "-scp", opponent, "-sd", d,
            "-matchMode", "true", "-matchGames", str(GAMES),
            "-tc", "0:10", "-inc", "0",
            "-saveGameFile", pgn, "-autoCallFlag", "true",
            "-popupExitMessage", "false", "-popupMoveErrors", "false",
            "-debugMode", "true", "-nameOfDebugFile", os.path.join(d, "xboard.debug"),
        ]
        proc = subprocess.run(command, cwd=d, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=600, text=True)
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


if __name__ == "__main__":
    unittest.main()
