"""Hostile input as a careless user or a broken interface gives it: each
case is the smallest input that once crashed, hung or corrupted the engine."""

import re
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
        # White's en passant capture is gone once black is to move by a pass:
        # black's pawn once took "en passant" a pawn that was not there.
        passed = run("setboard 4k3/5p2/8/3Pp3/8/8/8/4K3 w - e6\nblack\nsd 3\ngo\nquit\n",
                     timeout=60)
        self.assertEqual(passed.returncode, 0, passed.stdout[-2000:])
        self.assertNotIn("ERROR", passed.stdout)
        self.assertNotIn("fxe6", passed.stdout)
        for commands, message in cases:
            with self.subTest(commands=commands):
                result = run(commands + "quit\n", timeout=60)
                self.assertEqual(result.returncode, 0, result.stdout[-2000:])
                self.assertIn(message, result.stdout)
                self.assertNotIn("two pieces on same square", result.stdout)



def noise_levels(stdout):
    """The "noise N" confirmations in order: the marks of which line ran when."""
    return [int(n) for n in re.findall(r"noise level set to (\d+)\.", stdout)]


class CommandFiles(unittest.TestCase):
    def run_files(self, commands, files):
        result = run(commands + "quit\n", files=files, timeout=30)
        self.assertFalse(result.timed_out, result.stdout[-2000:])
        self.assertEqual(result.returncode, 0, result.stdout[-2000:])
        return result

    def test_a_folder_is_refused_and_input_goes_on(self):
        result = self.run_files("input sub\nnoise 1\n", {"sub/x": ""})
        self.assertIn("ERROR.  input file sub cannot be read, ignored.", result.stdout)
        self.assertEqual(noise_levels(result.stdout), [1])

    def test_a_file_already_being_read_is_refused(self):
        cases = [
            ({"self": "noise 1\ninput self\nnoise 2\n"}, [1, 2, 9]),
            # Two files that input each other; the last line has no newline.
            ({"a": "input b\nnoise 3\n", "b": "noise 1\ninput a\nnoise 2"}, [1, 2, 3, 9]),
        ]
        for files, levels in cases:
            with self.subTest(files=files):
                first = sorted(files)[0]
                result = self.run_files(f"input {first}\nnoise 9\n", files)
                self.assertIn("is already being read, ignored.", result.stdout)
                self.assertEqual(noise_levels(result.stdout), levels)

    def test_nesting_is_bounded(self):
        # f1 inputs f2, f2 inputs f3 and so on: eight files nest, the ninth is refused.
        files = {f"f{i}": f"input f{i + 1}\nnoise {i}\n" for i in range(1, 11)}
        result = self.run_files("input f1\n", files)
        self.assertIn("ERROR.  input file f9 would nest command files more than 8 deep",
                      result.stdout)
        self.assertEqual(noise_levels(result.stdout), [8, 7, 6, 5, 4, 3, 2, 1])

    def test_the_file_runs_before_the_lines_typed_after_it(self):
        files = {"f": "noise 1\ninput g\nnoise 3\n", "g": "noise 2\n"}
        result = self.run_files("input f\nnoise 4\n", files)
        self.assertEqual(noise_levels(result.stdout), [1, 2, 3, 4])


if __name__ == "__main__":
    unittest.main()
