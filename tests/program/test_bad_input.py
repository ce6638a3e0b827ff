"""Hostile input as a careless user or a broken interface gives it: each
case is the smallest input that once crashed, hung or corrupted the engine."""

import unittest

from harness import run


class Search(unittest.TestCase):
    def test_score_beyond_the_mate_range_ends_the_search(self):
        # A pawn worth more than a mate once kept the root re-search widening for ever.
        result = run("evaluation 1 100000\nsd 4\ngo\nquit\n", timeout=60)
        self.assertFalse(result.timed_out, result.stdout[-2000:])
        self.assertEqual(result.returncode, 0, result.stdout[-2000:])
        self.assertIn("time used:", result.stdout)
        self.assertLess(len(result.stdout), 100000)



class SideToMove(unittest.TestCase):
    def test_no_search_may_start_with_the_enemy_king_in_check(self):
        # White is mated here; a search for black once took the king and
        # corrupted the board.
        mated = "setboard 8/5k1B/3b4/8/3q4/K3r3/1r2B3/8 w - - 0 1\n"
        cases = [
            # White in check cannot pass the move to black.
            (mated + "black\nsd 2\ngo\n", "ERROR white is in check, black cannot be on move"),
            # After the mate black is to move, but must not search.
            (mated + "sd 2\ngo\ngo\n", "ERROR side not on move is in check!"),
        ]
        for commands, message in cases:
            with self.subTest(commands=commands):
                result = run(commands + "quit\n", timeout=60)
                self.assertEqual(result.returncode, 0, result.stdout[-2000:])
                self.assertIn(message, result.stdout)
                self.assertNotIn("two pieces on same square", result.stdout)


if __name__ == "__main__":
    unittest.main()
