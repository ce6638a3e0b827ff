"""The tools driven through the binary: the position editor, test suites,
analyse mode, the annotator in its three forms, the benchmark and perf."""

import concurrent.futures
import json
import os
import re
import shutil
import signal
import subprocess
import unittest

from harness import Session, data_path, make_dir, run

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def saved_positions(stdout):
    """The FEN text of every "savepos" line, in order."""
    return re.findall(r"setboard (\S+ [wb] \S*(?: ?\S+)?)\n", stdout)


def last_position(stdout):
    positions = saved_positions(stdout)
    return positions[-1] if positions else None


def chess_js_path():
    """Folder holding the independent move library's package, or None."""
    if not shutil.which("node"):
        return None
    for folder in (os.environ.get("OSTREL_NODE_PATH", ""),
                   os.path.join(REPO, "build-npm", "node_modules"),
                   "/tmp/sanlib/node_modules"):
        if folder and os.path.isdir(os.path.join(folder, "chess.js")):
            return folder
    return None


class EditorTest(unittest.TestCase):
    CASES = [
        # (words, expected position, messages that must appear)
        (["#", "Ke1", "Ra1", "c", "Ke8", "Pa7", "end"], "4k3/p7/8/8/8/8/8/R3K3 w Q", []),
        (["#", "Ke1", "Qe4", "xe4", "Qd4", "Xd4", "c", "Ke8", "end"],
         "4k3/8/8/8/8/8/8/4K3 w  -", []),
        (["#", "Ke1", "e4", "c", "Ke8", "."], "4k3/8/8/8/4P3/8/8/4K3 w  -", []),
        (["#", "Ke1", "Pj9", "Zz1", "Ri1", "Rh0", "c", "Ke8", "end"],
         "4k3/8/8/8/8/8/8/4K3 w  -", ["unrecognized square Pj9", "unrecognized square Ri1",
                                      "unrecognized square Rh0"]),
        (["#", "Kxe1", "Ke1", "black", "Ke8", "white", "Rh1", "end"],
         "4k3/8/8/8/8/8/8/4K2R w K", ["unrecognized piece Kxe1"]),
        (["#", "end"], START + " w KQkq",
         ["Illegal position, using normal initial chess position"]),
        (["Bb1", "Nc1", "end"], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RBNQKBNR w  -", []),
        (["end"], START + " w KQkq", []),
    ]

    def test_editor_words(self):
        for words, expected, messages in self.CASES:
            with self.subTest(words=words):
                result = run("edit\n" + "\n".join(words) + "\nsavepos\nquit\n")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(last_position(result.stdout), expected, result.stdout[-2000:])
                for message in messages:
                    self.assertIn(message, result.stdout)
                self.assertNotIn("Zz1", result.stdout.replace("edit.command:Zz1", ""))


class TestSuiteTest(unittest.TestCase):
    MATE = "6k1/5ppp/8/8/8/8/8/R5K1 w"

    def verdicts(self, stdout):
        return re.findall(r"----------------------> solution (correct|incorrect) \((\d+)/(\d+)\)\.",
                          stdout)

    def summary(self, stdout):
        fields = dict(re.findall(r"^(total positions searched|number right|number wrong|"
                                 r"percentage right|percentage wrong)\.+\s+(\d+)$",
                                 stdout, re.M))
        return {k: int(v) for k, v in fields.items()}

    def test_title_format_runs_positions_and_nothing_else(self):
        suite = "\n".join([
            "title test 1",
            "setboard " + self.MATE,
            "solution Ra8#",
            "title avoid the mate",
            "setboard " + self.MATE,
            "solution Ra8?",
            "!touch pwned",
            "savepos leaked.txt",
            "log on",
            "savegame leaked.pgn",
            "book create leaked.pgn 10",
            "personality save leaked.cpf",
            "evaluation save leaked.txt",
            "bookpath elsewhere",
            "input suite.txt",
            "test suite.txt",
            "annotate suite.txt w 1-2 0 1",
            "end",
            "title never reached",
        ]) + "\n"
        result = run("batch on\nsd 3\ntest suite.txt\nquit\n", files={"suite.txt": suite})
        out = result.stdout
        self.assertEqual(self.verdicts(out), [("correct", "1", "1"), ("incorrect", "1", "2")])
        self.assertEqual(self.summary(out), {
            "total positions searched": 2, "number right": 1, "number wrong": 1,
            "percentage right": 50, "percentage wrong": 50})
        frames = re.findall(r"^! .*!$", out, re.M)
        self.assertEqual(len(frames), 2)
        for frame in frames:
            self.assertEqual(len(frame), 70, frame)
        self.assertNotIn("never reached", out)
        self.assertEqual(out.count("not a test-suite line, ignored"), 11)
        for name in ("pwned", "leaked.txt", "leaked.pgn", "leaked.cpf", "suite.can"):
            self.assertFalse(result.exists(name), name)

    def test_search_settings_between_positions_take_effect(self):
        suite = "\n".join([
            "title depths",
            "sd 2",
            "setboard " + START + " w KQkq",
            "solution e4 d4 Nf3 c4",
            "sd 4",
            "setboard " + START + " w KQkq",
            "solution e4 d4 Nf3 c4",
            "end",
        ]) + "\n"
        result = run("batch on\nsd 7\ntest suite.txt\nquit\n", files={"suite.txt": suite})
        self.assertNotIn("not a test-suite line", result.stdout)
        self.assertRegex(result.stdout, r"average search depth\.+\s+3\.0\n")

    def test_a_suite_position_becomes_the_games_start(self):
        black = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -"
        result = run("batch on\nsd 2\ntest one.epd\nsavegame\nundo\nsavepos\nquit\n",
                     files={"one.epd": black + " bm Nf6;\n"})
        self.assertIn('[FEN "%s 0 1"]' % black, result.stdout)
        self.assertNotIn("is illegal", result.stdout)
        self.assertTrue(last_position(result.stdout).startswith(black.split()[0]),
                        last_position(result.stdout))

    def test_suite_leaves_no_book_handle_behind(self):
        # A new game after a suite must not bring back the closed start book:
        # using or closing it again would touch a freed file.
        built = run("book create games.pgn 10\nbooks create games.pgn 10\nquit\n",
                    files={"games.pgn": open(data_path("london1851.pgn")).read()}, timeout=120)
        self.assertTrue(built.exists("book.bin") and built.exists("books.bin"), built.stdout[-1000:])
        suite = "title t\nsetboard " + self.MATE + "\nsolution Ra8#\nend\n"
        with open(os.path.join(built.dir, "suite.txt"), "w") as f:
            f.write(suite)
        result = run("batch on\nsd 2\ntest suite.txt\nnew\nsd 2\ne4\nquit\n", directory=built.dir)
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])
        self.assertEqual(self.verdicts(result.stdout), [("correct", "1", "1")])
        self.assertRegex(result.stdout, r"Black\(1\): \S+")

    def test_epd_suite_frames_ids_and_skips_lines_without_moves(self):
        suite = "\n".join([
            self.MATE + " - - bm Ra8#; id \"pos 1\";",
            self.MATE + " - - id \"no operation\";",
            self.MATE + " - - am Ra8#; id \"pos 3\";",
            "!touch pwned bm e4;",
            START + " w KQkq - bm e4 d4; id \"title 4\";",
            "",
            self.MATE + " - - bm Ra8#; id BK.07;",
        ]) + "\n"
        result = run("batch on\nsd 2\ntest suite.epd 2\nquit\n", files={"suite.epd": suite})
        out = result.stdout
        self.assertEqual(out.count("Error am/bm field missing, input string follows\n"), 1)
        self.assertIn("! BK.07 " + " " * 61 + "!\n", out)
        self.assertIn("! pos 1 " + " " * 61 + "!\n", out)
        self.assertIn("solution 1. e4  2. d4  \n", out)
        verdicts = self.verdicts(out)
        self.assertEqual(len(verdicts), 4)
        self.assertEqual(verdicts[:2], [("correct", "1", "1"), ("incorrect", "1", "2")])
        self.assertEqual((verdicts[3][0], verdicts[3][2]), ("correct", "4"))
        self.assertEqual(self.summary(out)["total positions searched"], 4)
        self.assertFalse(result.exists("pwned"))

    def test_only_the_operands_of_bm_or_am_are_solutions(self):
        # The mate Ra8# stands in an operation behind the solution's ";":
        # it is not a move to find, nor one to avoid.
        cases = [
            (self.MATE + ' - - bm Kf2; pv Ra8#; id "x";', "solution 1. Kf2  \n", "incorrect"),
            (self.MATE + ' - - am Kf2; pv Ra8#;', "solution 1. Kf2? \n", "correct"),
            (self.MATE + ' - - bm Kf2 Kh1; c0 "Ra8# mates"; id "y";',
             "solution 1. Kf2  2. Kh1  \n", "incorrect"),
        ]
        for line, listed, verdict in cases:
            with self.subTest(line=line):
                result = run("batch on\nsd 3\ntest suite.epd\nquit\n",
                             files={"suite.epd": line + "\n"})
                out = result.stdout
                self.assertIn(listed, out)
                self.assertEqual(self.verdicts(out), [(verdict, str(int(verdict == "correct")), "1")])
                self.assertNotIn("Illegal move", out)
                self.assertNotIn("+---+", out)

    def test_a_record_longer_than_a_command_line_is_read_whole(self):
        # A c0 comment before the bm puts the move across the 511-character
        # edge at which a line used to be cut into pieces, each taken for a
        # record. A record too long for the suite's buffer is passed over,
        # and the next one is still read.
        front = self.MATE + ' - - c0 "'
        comment = ("quiet " * 100)[:511 - len(front) - len('"; bm R')]
        line = front + comment + '"; bm Ra8#; id "long";'
        self.assertEqual(line.index("Ra8#"), 510)
        huge = self.MATE + ' - - c0 "' + "word " * 1000 + '"; bm Kf2;'
        result = run("batch on\nsd 2\ntest suite.epd\nquit\n",
                     files={"suite.epd": line + "\n" + huge + "\n" + self.MATE + " - - bm Ra8#;\n"})
        out = result.stdout
        self.assertIn("solution 1. Ra8#  \n", out)
        self.assertIn("! long ", out)
        self.assertEqual(out.count("ERROR.  EPD line longer than 4095 characters, skipped\n"), 1)
        self.assertNotIn("am/bm field missing", out)
        self.assertNotIn("Illegal move", out)
        self.assertEqual(self.verdicts(out), [("correct", "1", "1"), ("correct", "2", "2")])

    def test_solution_list_keeps_twelve_moves(self):
        moves = "a3 a4 b3 b4 c3 c4 d3 d4 e3 e4 f3 f4 g3 g4"
        suite = START + " w KQkq - bm " + moves + "; id \"many\";\n"
        result = run("batch on\nsd 1\ntest suite.epd\nquit\n", files={"suite.epd": suite})
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])
        out = result.stdout
        self.assertIn("12. f4  (only 12 solution moves are kept, g3 ignored) "
                      "(only 12 solution moves are kept, g4 ignored) \n", out)
        self.assertEqual(len(self.verdicts(out)), 1)

    def test_a_suite_from_a_pipe_runs_to_its_summary(self):
        # Scripts pipe their commands: the line after "test" waits for the
        # suite's end instead of breaking into its searches.
        with open(data_path("wac.epd")) as f:
            twenty = "".join(line for line in f.readlines()[:20])
        result = run("st 0.2\ntest suite.epd\nquit\n", files={"suite.epd": twenty}, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout[-2000:])
        self.assertNotIn("command not legal now.", result.stdout)
        self.assertEqual(len(self.verdicts(result.stdout)), 20)
        self.assertEqual(self.summary(result.stdout)["total positions searched"], 20)

    def test_a_suite_started_from_a_command_file_hands_back_to_standard_input(self):
        files = {"suite.epd": self.MATE + " - - bm Ra8#;\n",
                 "commands": "batch on\nsd 2\ntest suite.epd\nperft 1\n"}
        with Session(files=files) as session:
            session.send("input commands")
            session.expect(r"^test results summary:")
            session.send("perft 2")
            session.expect(r"total moves=")
        # The file's "perft 1" is not run: the one count is the typed one.
        counts = re.findall(r"total moves=(\d+)", "\n".join(session.lines))
        self.assertEqual(counts, ["128"])

    def test_win_at_chess_summary_agrees_with_the_verdicts(self):
        with open(data_path("wac.epd")) as f:
            positions = sum(1 for line in f if " bm " in line or " am " in line)
        result = run("batch on\nsd 2\ntest " + data_path("wac.epd") + "\nquit\n", timeout=300)
        out = result.stdout
        verdicts = self.verdicts(out)
        self.assertEqual(len(verdicts), positions)
        right = sum(1 for v in verdicts if v[0] == "correct")
        for i, (_, shown_right, judged) in enumerate(verdicts):
            self.assertEqual(int(judged), i + 1)
        self.assertEqual(int(verdicts[-1][1]), right)
        summary = self.summary(out)
        self.assertEqual(summary["total positions searched"], positions)
        self.assertEqual(summary["number right"], right)
        self.assertEqual(summary["number wrong"], positions - right)
        self.assertEqual(summary["percentage right"], right * 100 // positions)


class AnalyzeTest(unittest.TestCase):
    OPENING = "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O h3 Nb8".split()

    def analyze(self, lines, args=()):
        result = run("analyze\n" + "\n".join(lines) + "\nexit\nsavepos\nquit\n", args=args)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("analyze complete.", result.stdout)
        return result.stdout

    def test_back_takes_plies_back(self):
        out = self.analyze(["e4", "e5", "back"])
        self.assertTrue(last_position(out).startswith(
            "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq"), out[-1500:])
        out = self.analyze(["e4", "back 1", "back"])
        self.assertEqual(last_position(out), START + " w KQkq")

    def test_back_two_at_move_ten_gives_white_at_move_nine(self):
        out = self.analyze(self.OPENING + ["back 2"])
        self.assertIn("analyze.White(10): ", out)
        tail = out[out.rindex("analyze.White(10): "):]
        self.assertIn("analyze.White(9): ", tail)
        direct = self.analyze(self.OPENING[:16])
        self.assertEqual(last_position(out), last_position(direct))

    def test_illegal_line_is_reported_and_the_position_kept(self):
        out = self.analyze(["e4", "Ke2", "nonsense"])
        self.assertIn("illegal move: nonsense", out)
        self.assertTrue(last_position(out).startswith(
            "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b"))

    def test_no_prompts_under_xboard(self):
        out = self.analyze(["e4"], args=["xboard"])
        self.assertNotIn("analyze.White(", out)
        self.assertNotIn("analyze.Black(", out)


class AnnotateTest(unittest.TestCase):
    def annotate(self, command):
        with open(data_path("annotate_games.pgn")) as f:
            games = f.read()
        result = run("batch on\n" + command + "\nquit\n", files={"games.pgn": games}, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def test_usage_and_missing_input(self):
        result = run("annotate games.pgn w 1-999\nannotateh\nannotatet x\n"
                     "annotate nothere.pgn w 1 0.5 1\nquit\n")
        for word in ("annotate", "annotateh", "annotatet"):
            self.assertIn("usage: %s <file> <color> <moves> <margin> <time> [nmoves]\n" % word,
                          result.stdout)
        self.assertIn("unable to open nothere.pgn for input", result.stdout)
        self.assertFalse(result.exists("nothere.pgn.can"))

    def test_pgn_form_reads_back_as_the_same_games(self):
        result = self.annotate("annotate games.pgn wb 1-999 -1 0.05")
        text = result.file("games.pgn.can")
        self.assertEqual(text.count("[Annotator \"Ostrel v"), 2)
        self.assertGreater(text.count("({"), 10)
        self.assertIn('[Site "Back \\\\ room"]', text)
        self.assertIn('[FEN "r3k2r/ppp2ppp/2n5/3q4/3P4/2N5/PP3PPP/R2QK2R b KQkq - 0 12"]', text)
        self.assertIn("suggested", text)
        # The set-up game is numbered from its FEN's move 12, its variations too.
        setup = text.split("[Event ")[2]
        self.assertRegex(setup, r"\n 12\.     \.\.\.     Qa5\n")
        self.assertRegex(setup, r"\(\{\d+:[-+]?\d+\.\d\d\}  12\. \.\.\. ")
        main_line = re.sub(r"\([^()]*\)|\{[^}]*\}", "", setup.split("\n\n", 1)[1])
        self.assertEqual(sorted(set(re.findall(r"\b(\d+)\.", main_line))), ["12", "13", "14"])
        # A white move with variations breaks the line: black's reply follows
        # on its own line with the move number and "...".
        self.assertRegex(text, r"\n  1\.      e4\n(                \(\{\d+:[-+]?\d+\.\d\d\}  1\. "
                               r"[^\n]* \$1\d\)\n)+\n  1\.     \.\.\.      d6\n")
        # Two independent readers: the settings stay one comment because
        # chess.js refuses comments back to back (pgn-extract takes either).
        extract = shutil.which("pgn-extract") or shutil.which("/usr/games/pgn-extract")
        if extract:
            checked = subprocess.run([extract, "-o", os.devnull,
                                      os.path.join(result.dir, "games.pgn.can")],
                                     capture_output=True, text=True, timeout=60)
            report = checked.stdout + checked.stderr
            self.assertIn("2 games matched out of 2.", report)
            for fault in ("Unknown", "Missing", "rror"):
                self.assertNotIn(fault, report)
        modules = chess_js_path()
        if not modules:
            self.skipTest("node with chess.js is not installed")
        script = (
            "const fs=require('fs');const {Chess}=require('chess.js');"
            "const read=n=>fs.readFileSync(n,'utf8').split(/\\n(?=\\[Event )/).map(g=>{"
            "const c=new Chess();c.loadPgn(g);return {moves:c.history(),fen:c.fen().split(' ')[0]}});"
            "console.log(JSON.stringify([read(process.argv[1]),read(process.argv[2])]));")
        out = subprocess.run(["node", "-e", script, data_path("annotate_games.pgn"),
                              os.path.join(result.dir, "games.pgn.can")],
                             env=dict(os.environ, NODE_PATH=modules), capture_output=True,
                             text=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        original, annotated = json.loads(out.stdout)
        self.assertEqual(len(original), 2)
        self.assertEqual(annotated, original)

    def test_html_form_in_a_browser(self):
        result = self.annotate("annotateh games.pgn w 1-b -1 0.05")
        text = result.file("games.pgn.html")
        self.assertTrue(text.startswith("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n"))
        self.assertEqual(text.count("</HTML>"), 1)
        self.assertTrue(text.rstrip().endswith("</HTML>"))
        self.assertIn("Club &lt;b id=inject&gt;night&lt;/b&gt; &amp; 100%", text)
        browser = shutil.which("chromium") or shutil.which("chromium-browser")
        if not browser:
            self.skipTest("chromium is not installed")
        # The page is shown in a frame of a page of the test's own, whose
        # script reports every image of the page as the browser decoded it:
        # its size, the colour of its corner and the mean brightness of the
        # pixels not of that colour (the man's; none on an empty square).
        probe = """<html><body><pre id="report"></pre>
<iframe src="games.pgn.html" onload="
  var images = this.contentDocument.images, canvas = document.createElement('canvas'), out = [];
  for (var i = 0; i < images.length; i++) {
    var image = images[i], corner = null, man = null;
    if (image.complete && image.naturalWidth > 0) {
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      var context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      var data = context.getImageData(0, 0, canvas.width, canvas.height).data, sum = 0, count = 0;
      corner = [data[0], data[1], data[2]];
      for (var k = 0; k < data.length; k += 4)
        if (data[k] != corner[0] || data[k + 1] != corner[1] || data[k + 2] != corner[2]) {
          sum += data[k] + data[k + 1] + data[k + 2];
          count++;
        }
      if (count) man = sum / count;
    }
    out.push([image.getAttribute('src'), image.naturalWidth, image.naturalHeight, corner, man]);
  }
  document.getElementById('report').textContent = JSON.stringify(out);
"></iframe></body></html>
"""
        with open(os.path.join(result.dir, "probe.html"), "w") as f:
            f.write(probe)

        def dom(page, *flags):
            command = [browser, "--headless", "--disable-gpu", *flags, "--dump-dom",
                       "file://" + os.path.join(result.dir, page)]
            if os.geteuid() == 0:
                command.insert(1, "--no-sandbox")
            return subprocess.run(command, capture_output=True, text=True, timeout=120).stdout

        # The frame's document is readable from the probe only with file access allowed.
        probed = dom("probe.html", "--allow-file-access-from-files")
        report = re.search(r'<pre id="report">(.*?)</pre>', probed, re.S)
        self.assertTrue(report and report.group(1), probed[:2000])
        images = json.loads(report.group(1))
        self.assertTrue(images)
        self.assertEqual(len(images) % 64, 0)
        corners = {"w": set(), "b": set()}
        men = {}
        for source, width, height, corner, man in images:
            self.assertRegex(source, r"^bitmaps/[wb](sq|[wb][pnbrqk])\.gif$")
            self.assertGreater(width, 0, source)
            self.assertEqual((width, height), tuple(images[0][1:3]), source)
            corners[source[8]].add(tuple(corner))
            empty = source[9:11] == "sq"
            self.assertEqual(man is None, empty, source)
            if not empty:
                men[source[8:11]] = man
        # Light and dark squares alternate with a1 dark, each in one colour;
        # a white man is clearly lighter than the black man of its kind.
        self.assertEqual([source[8] for source, *_ in images[56:64]], list("bwbwbwbw"))
        self.assertEqual([source[8] for source, *_ in images[48:56]], list("wbwbwbwb"))
        self.assertEqual(len(corners["w"]), 1)
        self.assertEqual(len(corners["b"]), 1)
        self.assertGreater(sum(*corners["w"]), sum(*corners["b"]) + 100)
        pairs = [(men[shade + "w" + code], men[shade + "b" + code]) for shade in "wb"
                 for code in "pnbrqk" if shade + "w" + code in men and shade + "b" + code in men]
        self.assertGreaterEqual(len(pairs), 6)
        for white, black in pairs:
            self.assertGreater(white, black + 120)
        page = dom("games.pgn.html")
        self.assertNotIn('<b id="inject">', page)
        self.assertIn("&lt;b id=inject&gt;", page)

    def test_html_images_are_written_beside_the_page(self):
        game = "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n"
        mine = b"GIF89a of the user's own"
        result = run("batch on\nannotateh pages/one.pgn w 1-b -1 0.01\n"
                     "annotateh other/one.pgn w 1-b -1 0.01\nquit\n",
                     files={"pages/one.pgn": game, "pages/bitmaps/wsq.gif": mine,
                            "other/one.pgn": game, "other/bitmaps": "a file\n"}, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        names = sorted(shade + man + ".gif" for shade in "wb"
                       for man in ["sq"] + [side + code for side in "wb" for code in "pnbrqk"])
        self.assertEqual(sorted(os.listdir(os.path.join(result.dir, "pages", "bitmaps"))), names)
        self.assertEqual(result.file("pages/bitmaps/wsq.gif", "rb"), mine)
        for name in names:
            if name == "wsq.gif":
                continue
            with open(os.path.join(REPO, "interface", "bitmaps", name), "rb") as f:
                self.assertEqual(result.file("pages/bitmaps/" + name, "rb"), f.read(), name)
        # Where the folder cannot be made the page is still written, and said to lack them.
        self.assertIn("unable to make other/bitmaps for the diagrams' images", result.stdout)
        self.assertIn("</HTML>", result.file("other/one.pgn.html"))
        self.assertEqual(result.file("other/bitmaps"), "a file\n")

    def test_output_that_cannot_be_written_stops_the_run(self):
        # The output's name is a link to a device that refuses every write:
        # the run says so and stops before its first search.
        with open(data_path("annotate_games.pgn")) as f:
            games = f.read()
        for command, extension in (("annotate", "can"), ("annotateh", "html"),
                                   ("annotatet", "tex")):
            with self.subTest(command=command):
                d = make_dir({"games.pgn": games})
                os.symlink("/dev/full", os.path.join(d, "games.pgn." + extension))
                result = run("batch on\n%s games.pgn wb 1-3 -1 0.05\nquit\n" % command,
                             directory=d, timeout=300)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("ERROR, unable to write /dev/full (No space left on device), "
                              "annotation save failed.\n", result.stdout)
                self.assertNotIn("Searching", result.stdout)

    def test_failed_run_keeps_what_it_wrote_and_stops(self):
        # Every file the engine writes is held below 1500 bytes, as on a full
        # disk: the annotation, written as it goes, passes that and fails.
        with open(data_path("annotate_games.pgn")) as f:
            games = f.read()
        old = "[Event \"annotated before\"]\n\n1. e4 *\n"
        d = make_dir({"games.pgn": games, "games.pgn.can": old})
        result = run("batch on\nannotate games.pgn wb 1-999 -1 0.05\nquit\n", directory=d,
                     timeout=300, file_limit=1500)
        out = result.stdout
        self.assertEqual(result.returncode, 0, out[-2000:])
        self.assertIn("ERROR, unable to write games.pgn.can (File too large), annotation save "
                      "failed.\n", out)
        with open(os.path.join(d, "games.pgn.can")) as f:
            text = f.read()
        self.assertTrue(text.startswith("[Event \"London m5\"]\n"), text[:200])
        self.assertEqual(len(text), 1500)
        self.assertEqual(sorted(n for n in os.listdir(d) if "games.pgn" in n),
                         ["games.pgn", "games.pgn.can"])
        # It stopped there: the second game was not searched.
        self.assertNotIn("Black(12): Qa5", out)

    def test_an_output_that_is_the_input_is_refused(self):
        # Written in place, the output would empty the game it reads.
        game = "[Event \"kept\"]\n\n1. e4 e5 2. Nf3 *\n"
        for other_name in (os.symlink, os.link):
            with self.subTest(other_name=other_name.__name__):
                d = make_dir({"g.pgn": game})
                other_name(os.path.join(d, "g.pgn"), os.path.join(d, "g.pgn.can"))
                result = run("batch on\nannotate g.pgn wb 1-2 -1 0.05\nquit\n", directory=d)
                self.assertIn("unable to open g.pgn.can for output (it is the input file)\n",
                              result.stdout)
                self.assertEqual(result.file("g.pgn"), game)

    def test_stopped_run_keeps_what_it_wrote(self):
        # A run of minutes is watched while it grows, then ended.
        game = "[Event \"watched\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 *\n"
        for ending in ("quit", "SIGTERM"):
            with self.subTest(ending=ending):
                with Session(args=["xboard"], files={"g.pgn": game}) as s:
                    s.send("annotate g.pgn wb 1-999 -1 30 3")
                    s.expect(r"^White\(1\): e4$")
                    with open(os.path.join(s.dir, "g.pgn.can")) as f:
                        self.assertTrue(f.read().startswith("[Event \"watched\"]\n"))
                    if ending == "quit":
                        s.send("quit")
                    else:
                        s.proc.send_signal(signal.SIGTERM)
                    s.proc.wait(timeout=60)
                with open(os.path.join(s.dir, "g.pgn.can")) as f:
                    text = f.read()
                self.assertIn("search time limit is 30.00", text)
                if ending == "quit":
                    self.assertTrue(text.endswith("  1.      e4"), text[-200:])
                self.assertEqual(sorted(n for n in os.listdir(s.dir) if "pgn" in n),
                                 ["g.pgn", "g.pgn.can"])

    def test_latex_form(self):
        result = self.annotate("annotatet games.pgn b 1-999 -1 0.05")
        text = result.file("games.pgn.tex")
        self.assertTrue(text.startswith("\\documentclass[12pt,twocolumn]{article}\n"
                                        "% This is a LaTeX file generated by Ostrel \n"))
        self.assertEqual(text.count("\\begin{document}"), 1)
        self.assertEqual(text.count("\\end{document}"), 1)
        self.assertTrue(text.endswith("\\end{document}\n"))
        self.assertEqual(text.count("\\begin{mainline}{"), 2)
        self.assertEqual(text.count("\\end{mainline}"), 2)
        self.assertIn("\\begin{mainline}{0-1}{Ostrel v", text)
        self.assertIn("\\begin{variation}", text)
        self.assertIn("annotating only black moves.\\\\", text)
        self.assertIn("100\\% \\_done\\_ \\{x\\}", text)
        self.assertIn("Player \\#1 \\$x\\$", text)
        # The closing diagram of the set-up game: black's king went to c8.
        self.assertIn("\\begin{diagram}\n\\board\n   { *kr * r}\n", text)


class BenchTest(unittest.TestCase):
    def test_bench_is_repeatable_and_restores_the_game(self):
        def bench():
            # Piped, as scripts run it: the lines after it wait for its end.
            return run("bench\nsavepos\nquit\n", timeout=900)

        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            results = list(pool.map(lambda _: bench(), range(2)))
        totals = []
        for result in results:
            out = result.stdout
            self.assertIn("Running benchmark. . .\n......\nTotal nodes: ", out)
            total = re.search(r"Total nodes: (\d+)\nRaw nodes per second: [\d.]+\n"
                              r"Total elapsed time: [\d.]+\n", out)
            self.assertTrue(total, out[-2000:])
            totals.append(int(total.group(1)))
            self.assertEqual(last_position(out), START + " w KQkq")
        self.assertGreater(totals[0], 0)
        self.assertEqual(totals[0], totals[1])

    def test_perf_counts_the_start_position_moves(self):
        out = run("perf\nquit\n", timeout=300).stdout
        self.assertRegex(out, r"generated 80000000 moves, time=[\d.]+ seconds\n"
                              r"generated \d+ moves per second\n")
        self.assertRegex(out, r"generated/made/unmade 80000000 moves, time=[\d.]+ seconds\n"
                              r"generated/made/unmade \d+ moves per second\n")


if __name__ == "__main__":
    unittest.main()
