"""The search seen from outside: mate scores and the mate stop, a single
legal move, the fixed time per move, repeatable node counts, the pawn ending
that needs the transposition table, pondering with hits and misses at the
console and under xboard, and the status answers during a search."""

import os
import re
import subprocess
import time
import unittest

from harness import BINARY, QuitSession, clean_environment, make_dir, run

MATE = 32768
FINE_70 = "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - -"
MIDDLEGAME = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -"
# xboard thinking line: depth, score (white's view), time, nodes, variation.
THINKING = re.compile(r"^\t\s*(\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)\s+(.*)$")


def xboard_search(fen, limit, extra=""):
    """One xboard search of fen; returns (thinking lines, the move, all output)."""
    result = run("xboard\nprotover 2\neasy\npost\nnoise 0\n%s%s\nsetboard %s\ngo\n" % (extra, limit, fen),
                 timeout=60)
    assert not result.timed_out, result.stdout[-2000:]
    thinking = [THINKING.match(line).groups() for line in result.lines() if THINKING.match(line)]
    moves = [line.split()[1] for line in result.lines() if line.startswith("move ")]
    return thinking, moves[0] if moves else None, result.stdout


class Session(QuitSession):
    """The binary driven line by line, for input that must arrive while it searches."""

    def until(self, pattern, timeout=30):
        """The first match of pattern in a line, and the lines up to it."""
        return self.lines_until(lambda line: re.search(pattern, line), pattern, timeout)


class MatesAndStops(unittest.TestCase):
    def test_mate_in_one_scores_mate_minus_two_and_stops_at_iteration_four(self):
        thinking, move, _ = xboard_search("6k1/5ppp/8/8/8/8/8/R5K1 w - -", "st 20")
        self.assertEqual(move, "Ra8#")
        self.assertEqual(int(thinking[-1][1]), MATE - 2)
        self.assertEqual(max(int(t[0]) for t in thinking), 4)

    def test_mate_in_two_scores_mate_minus_four(self):
        thinking, move, _ = xboard_search("k7/8/2K5/8/8/8/8/7R w - -", "st 20")
        self.assertIn(move, ("Kb6", "Kc7"))
        self.assertEqual(int(thinking[-1][1]), MATE - 4)
        self.assertEqual(max(int(t[0]) for t in thinking), 4)

    def test_black_mating_shows_the_score_from_whites_side(self):
        thinking, move, _ = xboard_search("r5k1/8/8/8/8/8/5PPP/6K1 b - -", "st 20")
        self.assertEqual(move, "Ra1#")
        self.assertEqual(int(thinking[-1][1]), -(MATE - 2))

    def test_a_single_legal_move_is_played_at_once(self):
        start = time.time()
        _, move, _ = xboard_search("k7/8/8/8/8/8/1r6/K7 w - -", "st 30")
        self.assertEqual(move, "Kxb2")
        self.assertLess(time.time() - start, 10)


class Limits(unittest.TestCase):
    def test_fixed_time_per_move_is_kept(self):
        session = Session()
        self.addCleanup(session.close)
        session.send("xboard\nprotover 2\neasy\nst 2\nsetboard %s\n" % MIDDLEGAME)
        session.until("feature done=1")
        start = time.time()
        session.send("go\n")
        session.until(r"^move ")
        elapsed = time.time() - start
        # The search ends a fifth short of st, and an iteration that ends
        # past five eighths of that may bring the end nearer by another
        # eighth: half of st is well below. The upper margin is for a loaded
        # machine; a search that ignored the limit would run far past it.
        self.assertGreater(elapsed, 1.0)
        self.assertLess(elapsed, 6.0)

    def test_every_move_at_a_second_a_move_arrives_within_the_second(self):
        # An interface flags the engine once the second has passed, counted
        # from sending the request: the engine stops a fifth short of it, so
        # a late move here is a fault, not a slow machine.
        session = Session()
        self.addCleanup(session.close)
        session.send("xboard\nprotover 2\neasy\nst 1\nsetboard %s\n" % MIDDLEGAME)
        session.until("feature done=1")
        times = []
        for _ in range(6):
            start = time.time()
            session.send("go\n")
            session.until(r"^move ")
            times.append(time.time() - start)
        self.assertLess(max(times), 1.0, times)

    def test_the_same_search_searches_the_same_nodes(self):
        def nodes():
            result = run("sd 8\nsetboard %s\ngo\nquit\n" % MIDDLEGAME, timeout=120)
            counts = re.findall(r"\bn=(\d+)", result.stdout)
            self.assertTrue(counts, result.stdout[-2000:])
            return counts[0]
        self.assertEqual(nodes(), nodes())

    def test_the_pawn_ending_is_won_with_kb1(self):
        _, move, _ = xboard_search(FINE_70, "st 10")
        self.assertEqual(move, "Kb1")


class Pondering(unittest.TestCase):
    def ponder_console(self, hit):
        """The engine plays e4 after 1. -- and ponders; the reply is its guess or another move."""
        session = Session()
        self.addCleanup(session.close)
        session.send("st 1\nsetboard %s\ngo\n" % MIDDLEGAME)
        found, _ = session.until(r"Black\(\d+\): (\S+) \[pondering\]")
        predicted = found.group(1)
        reply = predicted if hit else ("a6" if predicted != "a6" else "h6")
        session.send(reply + "\n")
        if hit:
            session.until(r"predicted move made\.")
        session.until(r"^White\(\d+\): \S+\s*$|White\(\d+\): [^\[]+$", timeout=30)
        return session

    def test_console_ponder_hit_continues_the_search(self):
        self.ponder_console(hit=True)

    def test_console_ponder_miss_plays_the_real_move(self):
        session = self.ponder_console(hit=False)
        log = session.file("log.001")
        self.assertNotIn("predicted move made.", log)

    def xboard_ponder(self, hit):
        session = Session()
        self.addCleanup(session.close)
        session.send("xboard\nprotover 2\nhard\npost\nst 1\nsetboard %s\n" % MIDDLEGAME)
        session.until("feature done=1")
        session.send("go\n")
        session.until(r"^move ")
        found, _ = session.until(r"^Hint: (\S+)")
        predicted = found.group(1)
        reply = predicted if hit else ("a6" if predicted != "a6" else "h6")
        start = time.time()
        session.send(reply + "\n")
        session.until(r"^move ", timeout=30)
        return session, time.time() - start

    def test_xboard_ponder_hit_answers_on_the_engines_clock(self):
        session, _ = self.xboard_ponder(hit=True)
        self.assertIn("predicted move made.", session.file("log.001"))

    def test_force_after_a_ponder_hit_keeps_the_predicted_move(self):
        session = Session()
        self.addCleanup(session.close)
        session.send("xboard\nprotover 2\nhard\npost\nst 1\nsetboard %s\n" % MIDDLEGAME)
        session.until("feature done=1")
        session.send("go\n")
        engine_move = session.until(r"^move (\S+)")[0].group(1)
        predicted = session.until(r"^Hint: (\S+)")[0].group(1)
        # The reply and "force" arrive together while the engine ponders: the
        # hit turns the ponder search into the engine's own, which "force" stops.
        time.sleep(0.3)
        session.send(predicted + "\nforce\nping 7\n")
        _, seen = session.until(r"^pong 7")
        self.assertFalse([line for line in seen if line.startswith("move ")], seen)
        session.send("quit\n")
        session.proc.wait(timeout=30)
        self.assertIn("predicted move made.", session.file("log.001"))
        history = session.file("game.001")
        slots = [history[i:i + 10].strip(" \n\0") for i in range(0, len(history), 10)]
        self.assertEqual([slot for slot in slots if slot], [engine_move, predicted])

    def test_xboard_ponder_miss_searches_the_real_move(self):
        session, elapsed = self.xboard_ponder(hit=False)
        self.assertNotIn("predicted move made.", session.file("log.001"))
        self.assertGreater(elapsed, 0.5)


class EndOfInput(unittest.TestCase):
    def ends(self, text, wait):
        """Return code after the input ends wait seconds into a search without a clock."""
        directory = make_dir()
        env = clean_environment()
        proc = subprocess.Popen([BINARY], cwd=directory, env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        proc.stdin.write(text.encode())
        proc.stdin.flush()
        time.sleep(wait)
        proc.stdin.close()
        try:
            return proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return None

    def test_input_ending_while_pondering_ends_the_program(self):
        self.assertEqual(self.ends("st 1\ngo\n", 3), 0)

    def test_input_ending_while_analysing_ends_the_program(self):
        self.assertEqual(self.ends("analyze\n", 1.5), 0)


class InputDuringTheSearch(unittest.TestCase):
    def searching(self, seconds):
        """A session inside an xboard search of MIDDLEGAME of that many seconds."""
        session = Session()
        self.addCleanup(session.close)
        session.send("xboard\nprotover 2\neasy\npost\nst %d\nsetboard %s\n" % (seconds, MIDDLEGAME))
        session.until("feature done=1")
        session.send("go\n")
        # Its first principal variation: the root move list is built (a fixed
        # sleep was not enough on a loaded machine).
        session.until(r"^\s*\d+\s+-?\d+\s+\d+\s+\d+\s")
        return session

    def test_status_request_answers_stat01_under_xboard(self):
        session = self.searching(5)
        session.send(".\n")
        found, _ = session.until(r"^stat01: (\d+) (\d+) (\d+) (\d+) (\d+)$")
        left, total = int(found.group(4)), int(found.group(5))
        self.assertGreater(total, 20)
        self.assertLessEqual(left, total)

    def test_a_command_refused_while_thinking_is_told_to_the_interface(self):
        # xboard mode hides general messages: the refusal is the protocol's
        # error line, with the command as sent.
        session = self.searching(30)
        line = "setboard 4k3/8/8/8/8/8/8/4K2R w K -"
        session.send(line + "\n")
        _, seen = session.until(r"^Error \(command not legal now\): ")
        self.assertEqual(seen[-1], "Error (command not legal now): " + line)
        session.send("?\n")
        session.until(r"^move ")

    def test_question_mark_moves_at_once(self):
        session = self.searching(30)
        start = time.time()
        session.send("?\n")
        session.until(r"^move ")
        # Far below the 30 s the search was given, with room for a loaded machine.
        self.assertLess(time.time() - start, 10)


if __name__ == "__main__":
    unittest.main()
