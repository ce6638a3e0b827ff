"""The parallel search seen from outside: eight threads find the same mates
with the same scores as one, the thread commands keep their numbers in range,
and helpers that end and start again over many games neither leak their
blocks nor leave two threads on one slot, and settings typed while eight
threads ponder and think take effect at once. Under a ThreadSanitizer build
(make tsan) these same searches are the race check."""

import os
import re
import time
import unittest

from harness import Session, run, search_threads

# xboard thinking line: depth, score (white's view), time, nodes, variation.
THINKING = re.compile(r"^\t\s*(\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)\s+(.*)$")
MATE = 32768

# Positions with the shortest mate in moves, from the side to move's view.
MATES = [
    ("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 1),
    ("3r2k1/8/8/8/8/8/5PPP/6K1 b - -", 1),
    ("r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 2),
    ("r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 3),
    ("2q1nk1r/4Rp2/1ppp1P2/6Pp/3p1B2/3P3P/PPP1Q3/6K1 w - - 0 1", 5),
    ("8/8/8/8/8/3k4/8/2QK4 w - -", 6),
]

# Cycles of the many-games check; the sanitizer run may ask for fewer.
CYCLES = int(os.environ.get("OSTREL_SMP_CYCLES", "200"))


def final_score(threads, fen):
    """The last thinking score (white's view) of an xboard search, with the run."""
    result = run("xboard\nprotover 2\neasy\npost\nnoise 0\nmt %d\nsd 14\nsetboard %s\ngo\n"
                 % (threads, fen), timeout=240)
    assert not result.timed_out, result.stdout[-2000:]
    scores = [int(THINKING.match(line).group(2)) for line in result.lines()
              if THINKING.match(line)]
    assert scores, result.stdout[-2000:]
    return scores[-1], result


def vm_size(pid):
    """Virtual size of a running process in kB (every mapped block counts)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1])
    return 0


@search_threads(8)
class ParallelSearch(unittest.TestCase):
    def test_eight_threads_find_the_mates_of_one(self):
        for fen, moves in MATES:
            white_to_move = fen.split()[1] == "w"
            expected = (MATE - 2 * moves) * (1 if white_to_move else -1)
            for threads in (1, 8):
                with self.subTest(fen=fen, threads=threads):
                    score, result = final_score(threads, fen)
                    self.assertEqual(score, expected)
                    self.assertEqual(result.returncode, 0, result.stderr[-3000:])
                    self.assertNotIn("ThreadSanitizer", result.stderr)

    def test_middlegame_searches_split_and_merge(self):
        # Splits happen (the statistics count them) and the searches end cleanly.
        fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"
        for threads in (2, 4, 8):
            with self.subTest(threads=threads):
                result = run("ponder off\nmt %d\nsd 8\nsetboard %s\ngo\nquit\n" % (threads, fen),
                             timeout=240)
                self.assertFalse(result.timed_out, result.stdout[-2000:])
                self.assertEqual(result.returncode, 0, result.stderr[-3000:])
                self.assertNotIn("ThreadSanitizer", result.stderr)
                splits = re.search(r"splits=(\d+)", result.stdout)
                self.assertIsNotNone(splits, result.stdout[-2000:])
                self.assertGreater(int(splits.group(1)), 0)
                started = re.findall(r"starting thread (\d)", result.stdout)
                self.assertEqual(started, [str(i) for i in range(1, threads)])

    def test_one_thread_or_none_starts_no_helper(self):
        for count in ("0", "1", "-3"):
            with self.subTest(mt=count):
                result = run("ponder off\nmt %s\nsd 6\ngo\nquit\n" % count, timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr[-3000:])
                self.assertNotIn("starting thread", result.stdout)
                self.assertIn("splits=0", result.stdout)


# Lines the main thread obeys at once while the helpers search: each changes
# something that the helpers read (the split rules, the root picker's time
# check and status line, the names of moves, the variation display), and the
# status request reads what they write (the root list, the root's nodes).
SETTINGS_DURING_SEARCH = [
    "smpmin 30", "smpgroup 2", ".", "noise 0", "display nomoves", "display moves",
    "output long", "kibitz 3", "channel 7 club", "smpmin 45", "smpgroup 8", "output short", "kibitz 0",
    "extensions check 3", "reduce 2", "time 20000", "otime 20000", "st 1",
    "noise 0", "post",
]


@search_threads(8)
class CommandsDuringAParallelSearch(unittest.TestCase):
    def test_settings_typed_while_eight_threads_ponder_and_think(self):
        # Each round: the engine moves, ponders on its hint while the lines
        # arrive, the hint is played (the ponder search goes on as its own),
        # and the lines arrive again while it thinks. A race between a line
        # and the helpers ends a ThreadSanitizer build at once (exit 66).
        rounds = 3
        with Session(args=["xboard"]) as s:
            s.send("protover 2", "hard", "post", "mt 8", "st 1", "noise 0", "new", "go")
            s.expect(r"^move ", timeout=120)
            for _ in range(rounds):
                hint = s.expect(r"^Hint: ", timeout=120).split()[1]
                time.sleep(0.3)
                for line in SETTINGS_DURING_SEARCH:
                    s.send(line)
                    time.sleep(0.02)
                s.send(hint)
                for line in SETTINGS_DURING_SEARCH:
                    s.send(line)
                    time.sleep(0.02)
                s.expect(r"^move ", timeout=120)
            s.send("ping 1")
            s.expect(r"^pong 1", timeout=120)
            s.send("quit")
            self.assertEqual(s.close(timeout=120), 0, s.lines[-10:])
            with open(os.path.join(s.dir, "log.001")) as f:
                log = f.read()
        self.assertEqual(log.count("predicted move made."), rounds, log[-3000:])
        # The status request read the ponder search's own figures: its nodes,
        # and root moves left out of the whole list.
        status = [[int(n) for n in line.split()[1:]] for line in s.lines
                  if line.startswith("stat01:")]
        self.assertTrue(any(nodes > 0 and 0 <= left <= total and total > 0
                            for _, nodes, _, left, total in status), status)


@search_threads(4)
class ThreadCommands(unittest.TestCase):
    def test_counts_are_kept_in_range(self):
        cases = [
            ("mt", "usage:  mt <threads>"),
            ("smpmt", "usage:  smpmt <threads>"),
            ("mt -3", "ERROR: mt takes 0 to 8"),
            ("mt 0", "parallel threads disabled."),
            ("mt 4", "max threads set to 4"),
            ("mt 12", "ERROR - Ostrel was compiled with CPUS=8.  mt can not exceed this value."),
            ("smpmt 12", "max threads set to 8"),
            ("smpmin", "usage:  smpmin <percent>"),
            ("smpmin 55", "minimum thread depth set to 55"),
            ("smpmin -5", "ERROR: smpmin takes 0 to 100"),
            ("smpmin 500", "ERROR: smpmin takes 0 to 100"),
            ("smpgroup", "usage:  smpgroup <threads>"),
            ("smpgroup 0", "ERROR: smpgroup takes 1 to 8"),
            ("smpgroup 99", "ERROR: smpgroup takes 1 to 8"),
            ("smpgroup 3", "maximum thread group size set to 3"),
            ("smproot", "usage:  smproot 0|1"),
            ("smproot 0", "SMP search split at ply > 1"),
            ("smproot 1", "SMP search split at ply >= 1"),
            ("smpnice", "usage:  smpnice 0|1"),
            ("smpnice 1", "SMP terminate extra processes when idle"),
            ("smpnice 0", "SMP keep extra processes when idle"),
        ]
        for command, expected in cases:
            with self.subTest(command=command):
                result = run(command + "\nquit\n", timeout=30)
                self.assertIn(expected, result.stdout)

    def test_smpnice_ends_the_helpers_after_each_search(self):
        result = run("ponder off\nsmpnice 1\nmt 4\nsd 5\ngo\ngo\nquit\n", timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr[-3000:])
        self.assertEqual(result.stdout.count("terminating SMP processes."), 2)
        self.assertEqual(len(re.findall(r"thread \d exiting", result.stdout)), 6)
        self.assertEqual(len(re.findall(r"starting thread \d", result.stdout)), 6)


@search_threads(8)
class HelperLifetimes(unittest.TestCase):
    def test_many_games_reuse_blocks_and_slots(self):
        # Each "new" ends the helpers and the next search starts them again;
        # "mt" changes the count between searches. A helper that restarted
        # before the old one left, or blocks allocated again, show up as a
        # slot started twice or as a process that keeps growing.
        counts = [8, 2, 8, 4, 1, 8, 0, 3, 8, 5]
        with Session() as s:
            s.send("ponder off", "sd 3", "mt 8")
            size_early = 0
            for cycle in range(CYCLES):
                s.send("new", "mt %d" % counts[cycle % len(counts)], "go")
                s.expect(r"time used", timeout=120)
                if cycle == min(9, CYCLES - 1):
                    size_early = vm_size(s.proc.pid)
            size_late = vm_size(s.proc.pid)
            s.send("quit")
            self.assertEqual(s.close(timeout=120), 0)
        # One set of helper blocks is about 60 MB: no set may be added.
        self.assertLess(size_late - size_early, 32 * 1024)
        running = set()
        for line in s.lines:
            start = re.search(r"starting thread (\d)", line)
            end = re.search(r"thread (\d) exiting", line)
            if start:
                self.assertNotIn(start.group(1), running, "two helpers on slot " + start.group(1))
                running.add(start.group(1))
            if end:
                self.assertIn(end.group(1), running, "slot %s ended twice" % end.group(1))
                running.discard(end.group(1))


if __name__ == "__main__":
    unittest.main()
