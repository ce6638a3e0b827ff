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


if __name__ == "__main__":
    unittest.main()
