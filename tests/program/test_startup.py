"""Start-up from outside: the feature line, the argument and rc-file passes,
the numbered log files, the banner, the exit codes and bad start-up input."""

import os
import subprocess
import time
import unittest

import harness
from harness import Session, make_dir, run

BANNER = "\nOstrel v22.0 ZQ (1 cpus)\n\n"
# Printed by Initialize; everything after it ran after the tables exist.
INIT_MARK = "unable to open book file [./books.bin]."


def unknown(word, where="command-line"):
    return 'ERROR "%s" is unknown %s option\n' % (word, where)


class FeatureLine(unittest.TestCase):
    def test_feature_done_comes_first_only_when_asked(self):
        cases = [
            ({"OSTREL_XBOARD": "1"}, [], True),
            ({"OSTREL_XBOARD": ""}, [], True),  # any value, even empty
            ({}, ["xboard"], True),
            ({}, ["xboardx"], False),
            ({}, ["c", "xboard"], False),  # only as the first argument
            ({}, [], False),
        ]
        for env, args, expected in cases:
            with self.subTest(env=env, args=args):
                r = run("quit\n", args=args, env=env)
                self.assertEqual(r.returncode, 0, r.stdout)
                first = r.stdout.split("\n", 1)[0]
                self.assertEqual(first == "feature done=0", expected, r.stdout[:200])
                self.assertLessEqual(r.stdout.count("feature done=0"), 1)


class Passes(unittest.TestCase):
    def test_arguments_run_after_initialize_unless_they_name_a_path(self):
        # Words that merely contain "log" or "path" are not path commands:
        # they run once, in the second pass, after the tables and files.
        r = run("quit\n", args=["xyzlog", "input", "xyzpath"])
        self.assertEqual(r.returncode, 0)
        init = r.stdout.index(INIT_MARK)
        for word in ("xyzlog", "xyzpath"):
            self.assertEqual(r.stdout.count(unknown(word)), 1, r.stdout)
            self.assertGreater(r.stdout.index(unknown(word)), init)

    def test_argument_c_is_never_run(self):
        r = run("quit\n", args=["c"])
        self.assertEqual(r.returncode, 0)
        self.assertNotIn('"c"', r.stdout)

    def test_rc_lines_run_in_the_second_pass_and_a_last_line_is_not_lost(self):
        rc = "# comment\n\nxyzpath one\nxyzlast"  # no newline at the end
        r = run("quit\n", files={"ostrel.rc": rc})
        self.assertEqual(r.returncode, 0, r.stdout)
        init = r.stdout.index(INIT_MARK)
        for word in ("xyzpath one", "xyzlast"):
            self.assertEqual(r.stdout.count(unknown(word, "rc-file")), 1, r.stdout)
            self.assertGreater(r.stdout.index(unknown(word, "rc-file")), init)
        # The rc file's last line is not glued to the console's first line.
        self.assertNotIn("xyzlastquit", r.stdout)
        self.assertFalse(r.timed_out)

    def test_rc_pass_stops_when_the_file_is_left(self):
        r = run("quit\n", files={"ostrel.rc": "xyzone\nexit\nxyztwo\n"})
        if unknown("exit", "rc-file") in r.stdout:
            self.skipTest("the exit command is not built yet")
        self.assertIn(unknown("xyzone", "rc-file"), r.stdout)
        self.assertNotIn("xyztwo", r.stdout)
        self.assertEqual(r.returncode, 0)

    def test_rc_directory_comes_from_the_environment(self):
        r = run("quit\n", env={"OSTREL_RC_PATH": "conf"},
                files={"conf/ostrel.rc": "xyzrc\n", "ostrel.rc": "xyzhere\n"})
        self.assertIn(unknown("xyzrc", "rc-file"), r.stdout)
        self.assertNotIn("xyzhere", r.stdout)

    def test_missing_rc_file_is_not_an_error(self):
        r = run("quit\n", env={"OSTREL_RC_PATH": "nowhere"})
        self.assertEqual(r.returncode, 0)
        self.assertNotIn("ERROR", r.stdout)

    def test_log_directory_from_a_path_command_before_initialize(self):
        probe = run("quit\n", args=["logpath=logs"], files={"logs/.keep": ""})
        if unknown("logpath=logs") in probe.stdout:
            self.skipTest("the logpath command is not built yet")
        self.assertTrue(probe.exists("logs/log.001"))
        self.assertFalse(probe.exists("log.001"))
        r = run("quit\n", files={"logs/.keep": "", "ostrel.rc": "logpath logs\n"})
        self.assertTrue(r.exists("logs/game.001"))


    def test_hash_size_runs_after_the_tables_and_bookpath_before(self):
        probe = run("quit\n", args=["hash=1m"])
        if unknown("hash=1m") in probe.stdout:
            self.skipTest("the hash command is not built yet")
        for r in (run("quit\n", args=["bookpath=books", "hash=1m"], files={"books/.keep": ""}),
                  run("quit\n", files={"books/.keep": "",
                                        "ostrel.rc": "bookpath=books\nhash=1m\n"})):
            self.assertIn("unable to open book file [books/book.bin].", r.stdout)
            self.assertNotIn("[./book.bin]", r.stdout)
            memory = r.stdout.index("hash table memory =")
            self.assertGreater(memory, r.stdout.index("[books/books.bin]"))
            self.assertIn("hash table memory =", r.file("log.001"))

    def test_book_directory_from_the_environment(self):
        r = run("quit\n", env={"OSTREL_BOOK_PATH": "bk"})
        self.assertIn("unable to open book file [bk/book.bin].\nbook is disabled\n", r.stdout)
        self.assertIn("unable to open book file [bk/books.bin].\n", r.stdout)


class PathCommands(unittest.TestCase):
    """bookpath, logpath and perspath take only an existing directory,
    wherever the command comes from; a refused one keeps the old setting."""

    # A move and a new game open the next log files; the personality is
    # saved under perspath.
    GAME = "xboard\nforce\ne4\nnew\npersonality save mine\nquit\n"
    FILES = {"dir/.keep": "", "plain": "a file, not a directory\n"}

    def start(self, line, where):
        files = dict(self.FILES)
        if where == "argument":
            return run(self.GAME, args=[line], files=files)
        if where == "rc file":
            files["ostrel.rc"] = line + "\n"
            return run(self.GAME, files=files)
        if where == "command file":
            files["cmds.txt"] = line + "\n"
            return run("input cmds.txt\n" + self.GAME, files=files)
        return run(line + "\n" + self.GAME, files=files)

    def test_only_an_existing_directory_is_taken(self):
        for command in ("logpath", "bookpath", "perspath"):
            for where in ("argument", "rc file", "command file", "console"):
                for folder in ("missing", "plain", "dir"):
                    with self.subTest(command=command, where=where, folder=folder):
                        r = self.start("%s=%s" % (command, folder), where)
                        self.assertEqual(r.returncode, 0, r.stdout[-300:])
                        refusal = 'ERROR "%s" is not a directory, %s stays "."\n' % (folder,
                                                                                      command)
                        taken = folder == "dir"
                        self.assertEqual(refusal not in r.stdout, taken, r.stdout[-300:])
                        at = "dir/" if taken else ""
                        if command == "logpath":
                            self.assertTrue(r.exists(at + "game.002"))
                        elif command == "perspath":
                            self.assertTrue(r.exists(at + "mine.cpf"))
                        elif where in ("argument", "rc file"):
                            self.assertIn("[%sbook.bin]" % (at or "./"), r.stdout)


def book_with_version(major, minor):
    # An empty index and the version word as the file's last four bytes.
    return bytes(4 * 32768) + ((major << 16) | minor).to_bytes(4, "little")


class BookVersion(unittest.TestCase):
    def test_books_older_than_20_17_are_refused(self):
        refused = "\nERROR!  book.bin not made by version 20.17 or later\n"
        for major, minor, accepted in ((20, 16, False), (20, 17, True), (21, 0, True),
                                       (19, 99, False)):
            with self.subTest(version=(major, minor)):
                r = run("quit\n", files={"book.bin": book_with_version(major, minor)})
                self.assertEqual(refused not in r.stdout, accepted, r.stdout[:400])
                self.assertNotIn("[./book.bin].\nbook is disabled", r.stdout)

    def test_read_only_book_disables_learning(self):
        d = make_dir({"book.bin": book_with_version(22, 0)})
        os.chmod(os.path.join(d, "book.bin"), 0o444)
        out = harness.run_as_other_user("quit\n", d)
        if out is None:
            self.skipTest("no way here to run the engine without the rights to write the book")
        self.assertIn('unable to open book file [./book.bin] for "write".\n'
                      "learning is disabled\n", out)


class LogFiles(unittest.TestCase):
    def test_first_free_number_is_taken_and_files_hold_the_session(self):
        files = {"log.%03d" % n: "" for n in range(1, 6)}
        r = run("quit\n", files=files)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.exists("log.006"))
        self.assertTrue(r.exists("game.006"))
        self.assertFalse(r.exists("log.007"))
        self.assertIn(BANNER, r.file("log.006"))
        self.assertEqual(r.file("log.001"), "")  # old logs are left alone

    def test_a_new_game_after_a_move_takes_the_next_number(self):
        files = {"log.%03d" % n: "" for n in range(1, 6)}
        r = run("xboard\nforce\ne4\nnew\nquit\n", files=files)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.exists("log.007"))
        self.assertTrue(r.exists("game.007"))
        self.assertFalse(r.exists("log.008"))

    def test_gap_in_the_numbers_is_reused(self):
        r = run("quit\n", files={"log.001": "", "log.003": ""})
        self.assertTrue(r.exists("log.002"))

    def test_files_of_other_runs_are_never_emptied(self):
        # (files there before, input, the number the last game's files take)
        played = "xboard\nnew\nforce\ne2e4\nnew\nquit\n"
        cases = [
            ({"game.001": "g1"}, "quit\n", 2),
            ({"log.002": "l2", "game.002": "g2"}, played, 3),
            (dict({"log.%03d" % n: "l%d" % n for n in range(1, 301)}, **{"game.300": "g300"}),
             "quit\n", 301),
        ]
        for before, stdin, last in cases:
            with self.subTest(before=sorted(before)[:2], stdin=stdin):
                r = run(stdin, files=before)
                self.assertEqual(r.returncode, 0, r.stdout[-300:])
                for name, content in before.items():
                    self.assertEqual(r.file(name), content, name)
                self.assertTrue(r.exists("log.%03d" % last) and r.exists("game.%03d" % last))
                self.assertFalse(r.exists("log.%03d" % (last + 1)))

    def test_with_every_number_taken_nothing_is_overwritten_and_play_goes_on(self):
        taken = {"log.%03d" % n: "" for n in range(1, 1000)}
        r = run("xboard\nforce\ne4\ne5\nundo\nsavepos now.fen\nquit\n", files=taken)
        self.assertEqual(r.returncode, 0, r.stdout[-300:])
        self.assertIn("ERROR, log numbers up to 999 are all taken in .: nothing is logged", r.stdout)
        self.assertEqual(sorted(os.listdir(r.dir)), sorted(list(taken) + ["now.fen"]))
        self.assertTrue(all(r.file(name) == "" for name in taken))
        # The game was still recorded: undo replayed it.
        self.assertIn("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b", r.file("now.fen"))

    def test_two_engines_in_one_directory_keep_their_own_files(self):
        def play(engine, mark, *lines):
            engine.send(*lines, "ping %d" % mark)
            engine.expect("^pong %d$" % mark)
        d = make_dir()
        with Session(args=["xboard"], directory=d) as a:
            # The second engine starts once the first has its files.
            play(a, 1, "xboard", "force", "e4", "e5")
            with Session(args=["xboard"], directory=d) as b:
                play(b, 1, "xboard", "force", "d4", "d5", "Nf3")
                play(a, 2, "new", "force", "c4", "c5", "Nc3")
                play(b, 2, "undo", "savepos b.fen")
                for engine in (a, b):
                    engine.send("quit")
                    self.assertEqual(engine.close(), 0)
        with open(os.path.join(d, "b.fen")) as f:
            self.assertIn("rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w", f.read())
        logs = {}
        for n in (1, 2, 3):
            with open(os.path.join(d, "log.%03d" % n), "rb") as f:
                logs[n] = f.read()
            self.assertNotIn(b"\0", logs[n])
            self.assertTrue(os.path.exists(os.path.join(d, "game.%03d" % n)))
        self.assertFalse(os.path.exists(os.path.join(d, "log.004")))
        # Each engine's start-up and its own moves, in its own log.
        self.assertEqual([b"Ostrel v" in logs[n] for n in (1, 2, 3)], [True, True, False])
        self.assertIn(b"e5", logs[1])
        self.assertIn(b"Nf3", logs[2])
        self.assertIn(b"Nc3", logs[3])
        self.assertNotIn(b"Nc3", logs[2])

    def test_closed_standard_streams_do_not_double_the_log(self):
        for closed in ([1], [0, 1, 2]):
            with self.subTest(closed=closed):
                d = make_dir()
                env = harness.clean_environment()
                done = subprocess.run(
                    [harness.BINARY, "log 1"], cwd=d, env=env, timeout=60,
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, preexec_fn=lambda: [os.close(n) for n in closed])
                self.assertEqual(done.returncode, 0)
                with open(os.path.join(d, "log.001")) as f:
                    self.assertEqual(f.read().count("Ostrel v22.0 ZQ"), 1)

    def test_unwritable_log_directory_ends_with_status_one(self):
        r = run("quit\n", env={"OSTREL_LOG_PATH": "missing/dir"})
        self.assertEqual(r.returncode, 1)
        self.assertIn("ERROR, unable to open game history file, exiting\n", r.stdout)

    def test_overlong_path_variable_is_cut_with_a_message(self):
        long_path = "d" * 200
        r = run("quit\n", env={"OSTREL_LOG_PATH": long_path})
        self.assertIn("ERROR OSTREL_LOG_PATH is longer than 127 characters", r.stdout)
        self.assertEqual(r.returncode, 1)  # the cut directory does not exist
        os.mkdir(os.path.join(r.dir, "d" * 127))
        r2 = run("quit\n", env={"OSTREL_LOG_PATH": long_path}, directory=r.dir)
        self.assertEqual(r2.returncode, 0, r2.stdout[-300:])
        self.assertTrue(r2.exists("d" * 127 + "/log.001"))


class BannerAndExit(unittest.TestCase):
    def test_banner_after_initialize_and_end_of_input_exits_zero(self):
        for stdin in ("quit\n", "end\n", "", "quit"):
            with self.subTest(stdin=stdin):
                r = run(stdin)
                self.assertFalse(r.timed_out)
                self.assertEqual(r.returncode, 0)
                self.assertIn(BANNER, r.stdout)
                self.assertLess(r.stdout.index(INIT_MARK), r.stdout.index(BANNER))

    def test_ics_mode_greets_after_the_banner(self):
        r = run("quit\n", args=["ics"])
        if unknown("ics") in r.stdout:
            self.skipTest("the ics command is not built yet")
        greeting = "*whisper Hello from Ostrel v22.0 ZQ! (1 cpus)\n"
        self.assertIn(greeting, r.stdout)
        self.assertLess(r.stdout.index(BANNER), r.stdout.index(greeting))
        self.assertNotIn(greeting, r.file("log.001"))
        self.assertNotIn("Hello from", run("quit\n").stdout)

    def test_default_personality_file_is_announced(self):
        r = run("quit\n", files={"ostrel.cpf": "# empty\n"})
        self.assertIn('using default personality file "ostrel.cpf"\n', r.stdout)
        self.assertLess(r.stdout.index(BANNER), r.stdout.index("using default"))
        self.assertNotIn("using default", run("quit\n").stdout)


class InputOnAPipe(unittest.TestCase):
    """A console session on a pipe: input that arrives while the engine
    ponders, or the end of the pipe, must reach it."""

    def ponder_then(self, finish):
        with Session() as s:
            s.expect("Ostrel v")
            s.send("hard", "st 1", "e4")
            time.sleep(2.5)  # the engine has moved and ponders on its guess
            finish(s)
            started = time.time()
            code = s.close(timeout=15)
            self.assertLess(time.time() - started, 15, s.lines[-5:])
            self.assertEqual(code, 0, s.lines[-5:])

    def test_a_line_ends_pondering(self):
        self.ponder_then(lambda s: s.send("quit"))

    def test_the_end_of_the_pipe_ends_pondering(self):
        self.ponder_then(lambda s: None)  # close() ends standard input


    def test_the_end_of_the_pipe_ends_an_analysis(self):
        r = run("analyze\n", timeout=20)
        self.assertFalse(r.timed_out)
        self.assertEqual(r.returncode, 0)

    def test_a_search_for_the_engines_move_still_plays_it(self):
        r = run("xboard\nnew\nst 1\ngo\n", timeout=20)
        self.assertFalse(r.timed_out)
        self.assertTrue(any(l.startswith("move ") for l in r.lines()), r.stdout[-500:])


def run_from_file(text, files=None, timeout=30):
    """Runs the binary with standard input read from a regular file holding text."""
    d = make_dir(dict(files or {}, **{"stdin.txt": text}))
    env = harness.clean_environment()
    with open(os.path.join(d, "stdin.txt"), "rb") as stdin:
        try:
            done = subprocess.run([harness.BINARY], cwd=d, env=env, stdin=stdin,
                                  capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None, ""
    return done.returncode, done.stdout.decode(errors="replace")


class InputFromAFile(unittest.TestCase):
    """Standard input redirected from a file: its next line, or its end,
    reaches a ponder search or an analysis as a pipe's does."""

    def test_lines_and_the_end_of_the_file_stop_pondering_and_analysis(self):
        cases = [
            ("st 1\ne4\nquit\n", "Black(1): "),
            ("st 1\ne4\n", "Black(1): "),
            ("analyze\ne4\nexit\nquit\n", "analyze complete."),
            ("analyze\n", None),
        ]
        for text, seen in cases:
            with self.subTest(text=text):
                code, out = run_from_file(text)
                self.assertEqual(code, 0, out[-300:])
                if seen:
                    self.assertIn(seen, out)

    def test_a_command_file_line_across_a_block_is_seen_while_pondering(self):
        # "quit" begins in the first 512-byte block read from the command
        # file and ends in the second: only the file, not the console, can
        # tell the ponder search that a line waits.
        head = "st 1\n"
        text = head + "#" + "x" * (512 - len(head) - 7) + "\ne4\nquit\n"
        self.assertLess(text.index("quit"), 512)
        self.assertGreater(text.index("quit") + 4, 512)
        with Session(files={"cmds.txt": text}) as s:
            s.send("input cmds.txt")
            s.expect(r"Black\(1\): ")
            try:
                code = s.proc.wait(timeout=20)  # standard input stays open
            except subprocess.TimeoutExpired:
                code = None
            self.assertEqual(code, 0, s.lines[-5:])


class BadInput(unittest.TestCase):
    def test_long_lines_nul_bytes_and_control_characters(self):
        stdin = b"x" * 5000 + b"\n" + b"\x00\x01\x1b[31m\x7f\n" + b"%s%n%s%n\n" + b"quit\n"
        r = run(stdin)
        self.assertFalse(r.timed_out)
        self.assertEqual(r.returncode, 0)
        self.assertIn("longer than 511 characters ignored", r.stdout)

    def test_shell_lines_only_from_console_and_rc_file(self):
        r = run("!touch typed\nquit\n", args=["!touch argument"],
                files={"ostrel.rc": "!touch fromrc\n"})
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.exists("typed"))
        self.assertTrue(r.exists("fromrc"))
        self.assertFalse(r.exists("argument"))
        # A command file is data, even when the rc file names it.
        r = run("quit\n", files={"cmds.txt": "!touch fromfile\nxyzcmd\n",
                                  "ostrel.rc": "input cmds.txt\n"})
        if unknown("input cmds.txt", "rc-file") not in r.stdout:
            self.assertIn("xyzcmd", r.stdout)  # the file was read
            self.assertFalse(r.exists("fromfile"))
        # ... and when it is typed at the console.
        with Session(files={"cmds.txt": "!touch fromfile\nxyzcmd\n"}) as s:
            s.expect("Ostrel v")
            s.send("input cmds.txt")
            s.expect("xyzcmd")
            s.send("!touch typed", "quit")
            self.assertEqual(s.close(), 0)
        self.assertFalse(os.path.exists(os.path.join(s.dir, "fromfile")))
        self.assertTrue(os.path.exists(os.path.join(s.dir, "typed")))
        r = run("!touch typed\nquit\n", env={"OSTREL_XBOARD": "1"}, args=["xboard"])
        xboard_ready = 'unknown command-line option' not in r.stdout
        if xboard_ready:
            self.assertFalse(r.exists("typed"))


if __name__ == "__main__":
    unittest.main()
