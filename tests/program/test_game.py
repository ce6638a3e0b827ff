"""Whole games at the console: moves typed for both sides, the game-history
file, the draw claims and the bounds of a game."""

import unittest

from harness import data_path, run

START_CLAIM = "I claim a draw by 3-fold repetition."
FIFTY_CLAIM = "I claim a draw by the 50 move rule."
MATERIAL_CLAIM = "I claim a draw due to insufficient material."


def history(moves):
    """The game-history file of a game: one ten-byte slot per half move."""
    return "".join("%9s\n" % m for m in moves)


def real_games():
    """(final status, SAN moves) of the public games of the SAN fixture."""
    with open(data_path("san_games.txt")) as f:
        for line in f:
            words = line.split()
            yield words[0], words[1:]


class ConsoleGames(unittest.TestCase):
    def play(self, moves, tail="quit\n"):
        result = run("\n".join(moves) + "\n" + tail, timeout=120)
        self.assertFalse(result.timed_out)
        self.assertEqual(result.returncode, 0, result.stdout[-2000:])
        return result

    def test_real_games_are_recorded_byte_exact(self):
        for status, moves in real_games():
            with self.subTest(first_moves=" ".join(moves[:6])):
                result = self.play(moves)
                self.assertNotIn("Illegal move", result.stdout)
                self.assertEqual(result.file("game.001"), history(moves))
                # Only the game that ends with bare kings and minor pieces
                # is claimed drawn by material, and only after its last move.
                claims = result.stdout.count(MATERIAL_CLAIM)
                if status == "material":
                    self.assertEqual(claims, 1)
                    tail = result.stdout.split(MATERIAL_CLAIM)[-1]
                    self.assertEqual(tail.count("White(") + tail.count("Black("), 1)
                else:
                    self.assertEqual(claims, 0)

    def test_prompts_and_log_follow_the_side_to_move(self):
        result = self.play(["e4", "e5", "Nf3"])
        prompts = [w for w in result.stdout.split() if w.startswith(("White(", "Black("))]
        self.assertEqual(prompts, ["White(1):", "Black(1):", "White(2):", "Black(2):"])
        log = result.file("log.001")
        for line in ("White(1): e4", "Black(1): e5", "White(2): Nf3"):
            self.assertIn(line + "\n", log)

    def test_illegal_moves_are_refused_and_not_recorded(self):
        result = self.play(["e4", "e4", "Nc6", "Ke7", "Nzf3", "e6", "N3"])
        self.assertIn("Illegal move: e4\n", result.stdout)
        self.assertIn("Illegal move: Ke7\n", result.stdout)
        self.assertIn("Illegal move (unrecognizable): Nzf3\n", result.stdout)
        self.assertIn("Illegal move: e6\n", result.stdout)
        self.assertIn("Illegal move (ambiguous): N3\n", result.stdout)
        self.assertEqual(result.file("game.001"), history(["e4", "Nc6"]))

    def test_coordinates_are_recorded_as_san(self):
        result = self.play(["e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "g8f6", "e1g1"])
        self.assertEqual(result.file("game.001"),
                         history(["e4", "e5", "Nf3", "Nc6", "Bb5", "Nf6", "O-O"]))

    def test_threefold_repetition_is_claimed_on_the_third_occurrence(self):
        moves = ["Nf3", "Nf6", "Ng1", "Ng8"] * 2
        result = self.play(moves, tail="Nc3\nquit\n")
        self.assertEqual(result.stdout.count(START_CLAIM), 1)
        before, after = result.stdout.split(START_CLAIM)
        self.assertEqual(before.count("White("), 4)  # claimed right after black's second Ng8
        self.assertEqual(result.file("game.001"), history(moves + ["Nc3"]))

    def test_fifty_moves_are_claimed_after_the_hundredth_half_move(self):
        moves = ["Nf3", "Nf6", "Ng1", "Ng8"] * 25
        result = self.play(moves)
        self.assertEqual(result.stdout.count(FIFTY_CLAIM), 1)
        before = result.stdout.split(FIFTY_CLAIM)[0]
        self.assertEqual(before.count("Black(50): "), 1)

    def test_a_pawn_move_starts_the_fifty_move_count_again(self):
        moves = ["Nf3", "Nf6", "Ng1", "Ng8"] * 12 + ["e4"] + ["Nf6", "Nf3", "Ng8", "Ng1"] * 13
        result = self.play(moves)
        self.assertNotIn(FIFTY_CLAIM, result.stdout)

    def test_a_game_cannot_outgrow_the_repetition_list(self):
        # Shuffling knights never resets the list: the game must stop
        # taking moves with a message instead of writing past the list.
        moves = ["Nf3", "Nf6", "Ng1", "Ng8"] * 60
        result = self.play(moves)
        self.assertIn("ERROR, game too long", result.stdout)
        recorded = result.file("game.001")
        self.assertEqual(len(recorded) % 10, 0)
        self.assertLess(len(recorded), 10 * len(moves))
        self.assertTrue(recorded.startswith(history(moves[:100])))


if __name__ == "__main__":
    unittest.main()
