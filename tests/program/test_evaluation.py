"""The evaluation commands from outside: "score", "evaluation", personality
files (including the one loaded at start-up) and the "evtest" symmetry test."""

import unittest

from harness import run

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"


class Score(unittest.TestCase):
    def test_start_position_is_the_side_to_move_bonus(self):
        r = run("score\nquit\n")
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertIn("note: scores are for the white side\n", r.stdout)
        self.assertIn("material evaluation.................   0.00\n", r.stdout)
        self.assertIn("total evaluation....................   0.05\n", r.stdout)

    def test_changed_term_shows_at_once(self):
        r = run("evaluation 7 25\nscore\nquit\n")
        self.assertIn("wtm bonus                        old:5  new:25\n", r.stdout)
        self.assertIn("total evaluation....................   0.25\n", r.stdout)


class Terms(unittest.TestCase):
    def test_list_and_refused_changes(self):
        r = run("evaluation list\nevaluation 8 1\nevaluation 13 1 2 3\nquit\n")
        self.assertIn("------------raw piece values----------------\n", r.stdout)
        self.assertIn("  1  pawn value                           100\n", r.stdout)
        self.assertIn("------------development scoring-------------\n", r.stdout)
        self.assertIn("ERROR.  evaluation term 8 is not defined\n", r.stdout)
        self.assertIn("this eval term (pawn weak [n]                    [13]) "
                      "requires exactly 9 values.\n", r.stdout)


class Personality(unittest.TestCase):
    def test_save_load_save_gives_the_same_file(self):
        r = run("extensions check 0.75\nselective 1 3\nevaluation 24 0 0 6 9 12 12 12 12 12\n"
                "personality save ./first\n"
                "evaluation 7 40\nselective 2 3\nextensions check 1\n"
                "personality load ./first.cpf\n"
                "personality save ./second.cpf\nquit\n")
        self.assertEqual(r.returncode, 0, r.stdout)
        first = r.file("first.cpf", "rb")
        self.assertTrue(first.startswith(b"# Ostrel v"), first[:80])
        self.assertIn(b"evaluation  24 0 0 6 9 12 12 12 12 12   -> doubled pawn [n]", first)
        self.assertEqual(r.file("second.cpf", "rb"), first)
        self.assertIn("Loading personality file ./first.cpf\n", r.stdout)

    def test_a_file_that_cannot_be_read_is_named(self):
        r = run("personality load nosuch\npersonality load folder\nquit\n",
                files={"folder/.keep": ""})
        for path in ("./nosuch", "./folder"):
            self.assertIn("Loading personality file %s\n"
                          "ERROR.  Unable to open personality file %s for reading\n"
                          % (path, path), r.stdout)

    def test_a_special_players_file_loads_when_they_are_named(self):
        r = run("list SP +bob personality p1\nname Bob\npersonality save after\nquit\n",
                files={"p1.cpf": "selective 1 2\n"})
        self.assertIn("playing a special player!\nLoading personality file ./p1.cpf\n", r.stdout)
        self.assertNotIn("Unable to open", r.stdout)
        self.assertIn("\nselective             1 2\n", r.file("after.cpf"))

    def test_default_file_runs_only_its_settings(self):
        cpf = ("# tuned\n"
               "!touch shell_ran\n"
               "savepos position_written\n"
               "noise 777\n"
               "evaluation 7 50  -> wtm bonus\n"
               "quit\n")
        r = run("score\nquit\n", files={"ostrel.cpf": cpf})
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertIn('using default personality file "ostrel.cpf"\n', r.stdout)
        self.assertFalse(r.exists("shell_ran"))
        self.assertFalse(r.exists("position_written"))
        self.assertNotIn("noise level set to 777", r.stdout)
        # The file's "quit" did not end the program: "score" still ran.
        self.assertIn("total evaluation....................   0.50\n", r.stdout)


class EvTest(unittest.TestCase):
    def test_symmetric_positions_print_only_their_scores(self):
        suite = (START + "\n"
                 "lonely\n"
                 "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w - - id \"sym.2\";\n"
                 "end\n"
                 "8/8/8/8/8/8/8/8 w - -\n")
        r = run("evtest suite.epd\nquit\n", files={"suite.epd": suite})
        self.assertEqual(r.returncode, 0, r.stdout)
        scores = [l for l in r.stdout.splitlines() if "score=" in l]
        self.assertEqual(len(scores), 2, r.stdout)
        self.assertIn("score=5", scores[0])
        self.assertNotIn("FEN =", r.stdout)

    def test_one_sided_term_is_reported(self):
        # A pawn table that favours the b-file breaks the left-right symmetry.
        table = " ".join("50" if i % 8 == 1 else "0" for i in range(64))
        suite = "4k3/8/8/8/8/8/1P6/4K3 w - - id \"lopsided\";\n"
        r = run("evaluation 19 %s\nevtest suite.epd\nquit\n" % table, files={"suite.epd": suite})
        self.assertIn("FEN = 4k3/8/8/8/8/8/1P6/4K3\n", r.stdout)
        self.assertIn('id="lopsided"  wtm=1  score=', r.stdout)
        self.assertRegex(r.stdout, r"wtm=1  score=-?\d+  -?\d+ \(flop\)  -?\d+ \(flip\)  -?\d+ \(flop\)\n")

    def test_missing_file_and_usage(self):
        r = run("evtest nothing_here.epd\nevtest\nquit\n")
        self.assertIn("file nothing_here.epd does not exist.\n", r.stdout)
        self.assertIn("usage:  evtest <filename>\n", r.stdout)


if __name__ == "__main__":
    unittest.main()
