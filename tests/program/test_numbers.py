"""Numbers out of range, typed at the console: each is refused with the
range its setting takes, and the setting keeps the value it had. What an
xboard interface sends stays taken."""

import re
import unittest

from harness import run


def last(pattern, text):
    """The last line that matches pattern, or None."""
    found = re.findall(pattern, text)
    return found[-1] if found else None


class ConsoleRefusals(unittest.TestCase):
    # A good value first, then the bad ones, then a line that shows the
    # setting (when the command can show it): it must still be the good one.
    cases = [
        # Once depth 1215752191, and a negative depth taken.
        ("sd 3", ["sd 99999999999", "sd -5", "sd 4x"], "ERROR: sd takes 0 to 60", None, None),
        ("noise 500", ["noise -1", "noise 1e9"], "ERROR: noise takes 0 to 2147483647", None, None),
        # Once "choose from 1215752191 best moves."
        ("book width 3", ["book width 99999999999", "book width -2"],
         "ERROR: book width takes 1 to 2147483647", None, None),
        ("book trigger 10", ["book trigger 99999999999", "book trigger x"],
         "ERROR: book trigger takes 0 to 2147483647", None, None),
        # Once a control of 1 minute.
        ("level 40 5 0", ["level 40 1e300 0", "level 40 5 1e300", "level 99999 5 0"],
         "ERROR: level <", "info", r"\d+ moves/[^\n]* primary time control"),
        # Once 1 minute.
        ("surplus 2", ["surplus 1e300", "surplus -1"], "ERROR: surplus takes 0 to 43200",
         "surplus", r"time surplus set to [^\n]*"),
        # Once 0 bytes.
        ("cache 2M", ["cache -1", "cache 1e300", "cache 2MB"],
         "ERROR: cache takes 0 to 268435456M", "cache", r"EGTB cache memory = [^\n]*"),
        # The format stops at five men.
        ("", ["egtb 6", "egtb 99999999999"], "ERROR: egtb takes 0 to 5", None, None),
        ("mt 2", ["mt -3", "mt two"], "ERROR: mt takes 0 to 8", None, None),
        ("", ["whisper 16", "kibitz -1"], "takes 0 to 15", None, None),
        ("", ["log 12x", "log many"], "ERROR: log takes", None, None),
        ("", ["test nowhere.epd 5x"], "ERROR: test <exitcnt> takes 0 to 60", None, None),
        ("", ["protover 2x"], "ERROR, bogus xboard protocol version received.", None, None),
    ]

    def test_each_refusal_names_the_range_and_keeps_the_setting(self):
        for good, bad, message, show, shown in self.cases:
            with self.subTest(bad=bad):
                before = run((good + "\n" if good else "") + (show + "\n" if show else "")
                             + "quit\n", timeout=30)
                result = run((good + "\n" if good else "") + "\n".join(bad) + "\n"
                             + (show + "\n" if show else "") + "quit\n", timeout=30)
                self.assertEqual(result.returncode, 0, result.stdout[-2000:])
                self.assertEqual(result.stdout.count(message), len(bad), result.stdout)
                self.assertNotIn("1215752191", result.stdout)
                self.assertNotIn("set to -", result.stdout)
                if show:
                    self.assertIsNotNone(last(shown, before.stdout), before.stdout)
                    self.assertEqual(last(shown, result.stdout), last(shown, before.stdout))

    def test_annotate_refuses_its_numbers_before_it_writes(self):
        game = '[Event "e"]\n[Site "s"]\n[White "a"]\n[Black "b"]\n[Result "*"]\n\n1. e4 e5 *\n'
        bad = ["annotate g.pgn w 1-x 1 1", "annotate g.pgn w 99999999999 1 1",
               "annotate g.pgn w 1 1e300 1", "annotate g.pgn w 1 1 -1",
               "annotate g.pgn w 1 1 1 101"]
        result = run("\n".join(bad) + "\nquit\n", files={"g.pgn": game}, timeout=30)
        self.assertEqual(result.returncode, 0, result.stdout[-2000:])
        self.assertEqual(result.stdout.count("ERROR: annotate <"), len(bad), result.stdout)
        self.assertFalse(result.exists("g.pgn.can"))

    def test_tt_asks_again_for_an_answer_that_is_no_number(self):
        # A blank after the number (a carriage return) is still the number.
        result = run("tt\n500 \n30x\n-1\nquit\n", timeout=30)
        self.assertEqual(result.returncode, 0, result.stdout[-2000:])
        self.assertEqual(result.stdout.count("ERROR: tt takes -259200000 to 259200000"), 1)
        self.assertEqual(result.stdout.count("time used? "), 3)
        self.assertEqual(result.stdout.count("time remaining "), 2)

    def test_the_kept_depth_still_limits_the_search(self):
        # Each iteration ends in a line "<depth>->" (noise 0 shows them all)
        # behind the status line, which a carriage return ends.
        result = run("noise 0\nsd 2\nsd 99999999999\nsd -5\ngo\nquit\n", timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout[-2000:])
        self.assertEqual(result.stdout.count("search depth set to"), 1)
        self.assertIn("search depth set to 2.", result.stdout)
        self.assertIn("time used:", result.stdout)
        text = result.stdout.replace("\r", "\n")
        depths = [int(d) for d in re.findall(r"^\s+(\d+)->", text, re.M)]
        self.assertEqual(depths, [1, 2])

    def test_level_says_the_times_the_clock_uses(self):
        result = run("level 0 0:30 0.5\ninfo\nquit\n", timeout=30)
        self.assertIn(" game/0 minutes 30 seconds primary time control\n", result.stdout)
        self.assertIn("increment 0.5 seconds.\n", result.stdout)
        self.assertNotIn("increment 0 seconds.", result.stdout)


class InterfaceValues(unittest.TestCase):
    def test_what_xboard_sends_is_taken(self):
        # Fractional increments, minutes:seconds bases, a depth beyond the
        # deepest iteration, negative clocks after a flag fall.
        # Protocol mode hides the confirmations; the log holds each one
        # after the line that it answers.
        taken = [
            ("level 0 2 0.5", [" game/2 minutes primary time control", "increment 0.5 seconds."]),
            ("level 40 0:30 0", ["40 moves/0 minutes 30 seconds primary time control",
                                 "40 moves/0 minutes 30 seconds secondary time control"]),
            ("st 5", ["search time set to 5.00."]),
            ("sd 100", ["search depth set to 60."]),
            ("time 12000", ["time remaining:   2:00 (ostrel)."]),
            ("otim 9000", ["time remaining:   1:30 (opponent)."]),
            ("time -20", ["time remaining:  -0.20 (ostrel)."]),
            ("otim 0", ["time remaining:   0.00 (opponent)."]),
            ("level 0 5 0", [" game/5 minutes primary time control"]),
        ]
        result = run("xboard\nprotover 2\n" + "".join(line + "\n" for line, _ in taken)
                     + "quit\n", timeout=30)
        self.assertEqual(result.returncode, 0, result.stdout[-2000:])
        self.assertNotIn("ERROR", result.stdout)
        log = result.file("log.001").split("\nWhite(1): ")
        answers = {part.split("\n")[0]: part.split("\n")[1:] for part in log}
        for line, lines in taken:
            with self.subTest(line=line):
                self.assertEqual(answers[line][:len(lines)], lines)


if __name__ == "__main__":
    unittest.main()
