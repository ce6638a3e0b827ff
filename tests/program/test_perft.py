"""The "perft" command from the console: counts, its two usage lines and
the depth bound."""

import re
import unittest

from harness import run


def totals(stdout):
    return [int(n) for n in re.findall(r"total moves=(\d+)  time=\d+\.\d\d\n", stdout)]


class PerftCommand(unittest.TestCase):
    def test_counts_from_the_start_and_a_set_position(self):
        result = run("perft 3\n"
                     "setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -\n"
                     "perft 2\n"
                     "quit\n")
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(totals(result.stdout), [8902, 2039])

    def test_usage_lines(self):
        result = run("perft\nperft 0\nperft -3\nperft 99\nquit\n")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.count("usage:  perft <depth>\n"), 1)
        # Below 1, and beyond what the per-ply arrays can hold.
        self.assertEqual(result.stdout.count("usage:  perft <maxply>\n"), 3)
        self.assertEqual(totals(result.stdout), [])

    def test_the_count_is_shown_under_the_protocol_too(self):
        # Under xboard general messages are off; the count is not one of them.
        result = run("xboard\nperft 2\nperft 0\nquit\n")
        self.assertEqual(totals(result.stdout), [400])
        self.assertNotIn("usage:  perft <maxply>", result.stdout)

    def test_the_position_is_unchanged_afterwards(self):
        result = run("perft 2\nperft 2\nquit\n")
        self.assertEqual(totals(result.stdout), [400, 400])


if __name__ == "__main__":
    unittest.main()
