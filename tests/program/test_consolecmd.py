"""Help pages, the log commands, reading games, and the files that the
console commands must leave intact."""

import unittest

from harness import run


def topic(name, lines):
    return "<%s>\n" % name + "".join("%s line %d\n" % (name, i) for i in range(lines)) + "<end>\n"


HELP = topic("intro", 3) + topic("long", 50)


class Help(unittest.TestCase):
    def test_pages_and_missing_topics(self):
        cases = [
            ("help", {"ostrel.hlp": HELP}, ["intro line 0", "intro line 2"], "long line 0", 0),
            ("help long", {"ostrel.hlp": HELP}, ["long line 0", "long line 49"], "intro", 2),
            ("help nothing", {"ostrel.hlp": HELP},
             ['Sorry, no help available for "nothing"'], "line", 0),
            ("help", {}, ['ERROR.  Unable to open "ostrel.hlp" -- help unavailable'], "line", 0),
        ]
        for line, files, present, absent, prompts in cases:
            with self.subTest(line=line, files=bool(files)):
                # Each page waits for a line; blank lines answer the prompts.
                out = run(line + "\n" + "\n" * prompts + "quit\n", files=files).stdout
                for text in present:
                    self.assertIn(text, out)
                self.assertNotIn(absent, out)
                self.assertEqual(out.count("<return> for more..."), prompts)


class Log(unittest.TestCase):
    def test_log_number_chosen_before_start_up(self):
        result = run("quit\n", args=["log 5"])
        self.assertTrue(result.exists("log.005"))
        self.assertTrue(result.exists("game.005"))
        self.assertFalse(result.exists("log.001"))

    def test_log_number_after_start_up_changes_nothing(self):
        result = run("log 7\nlog on\nquit\n")
        self.assertTrue(result.exists("log.001"))
        self.assertTrue(result.exists("log.002"))
        self.assertFalse(result.exists("log.007"))

    def test_log_off_deletes_the_current_log(self):
        result = run("log off\nquit\n")
        self.assertFalse(result.exists("log.001"))
        self.assertTrue(result.exists("game.001"))

    def test_log_tail_goes_to_a_file(self):
        # A count begins with a sign: a bare number chooses the log number.
        result = run("mn 4\nmn 5\nmn 6\nlog +2 tail.txt\nquit\n")
        tail = result.file("tail.txt").splitlines()
        self.assertEqual(len(tail), 2)
        self.assertIn("move number set to 6", "\n".join(tail))
        self.assertIn("mn 6", result.file("log.001"))


class ReadGames(unittest.TestCase):
    GAME = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 " \
           "7. Bb3 d6 8. c3 O-O 9. h3 Nb8 *\n"

    def test_read_prints_the_moves_and_records_them(self):
        result = run("read g.pgn\nsavegame out.pgn\nquit\n",
                     files={"g.pgn": '[Event "x"]\n\n' + self.GAME})
        out = result.stdout
        self.assertIn("e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O \n", out)
        self.assertIn("NOTICE: 51 moves to next time control", out)
        saved = result.file("out.pgn")
        self.assertIn("9. h3 Nb8", saved)
        self.assertEqual(result.file("game.001")[-20:], "       h3\n      Nb8\n")

    def test_read_from_the_console_until_exit(self):
        result = run("read\n1. e4 e5\nNf3 xx\nexit\nhistory\nquit\n")
        self.assertIn("read.White(1): read.White(2): illegal move.", result.stdout)
        self.assertIn("  2  Nf3         ...", result.lines())
        self.assertEqual(result.file("game.001")[:30], "%9s\n%9s\n%9s\n" % ("e4", "e5", "Nf3"))

    def test_read_of_a_missing_file(self):
        self.assertIn("file none.pgn does not exist.", run("read none.pgn\nquit\n").stdout)


class FilesStayIntact(unittest.TestCase):
    def test_personality_and_history_files_survive_the_commands(self):
        personality = "# a personality file the commands never write\n"
        lines = ["e4", "e5", "name Someone", "rating 2500 2400", "resign 5 3",
                 "draw offer", "list SP +someone", "display *", "info", "help",
                 "history", "savegame g.pgn", "log 5", "remove", "history"]
        result = run("xboard\nnew\nforce\n" + "".join(l + "\n" for l in lines) + "quit\n",
                     files={"ostrel.cpf": personality})
        self.assertEqual(result.file("ostrel.cpf"), personality)
        self.assertEqual(result.file("game.001")[:20], "%9s\n%9s\n" % ("e4", "e5"))
        self.assertIn("e4", result.file("log.001"))


if __name__ == "__main__":
    unittest.main()
