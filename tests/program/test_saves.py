"""Saves that cannot be completed: the command says so, and a file that a
save would replace is left as it was."""

import os
import re
import select
import signal
import subprocess
import time
import unittest

from harness import BINARY, clean_environment, data_path, make_dir, run, run_as_other_user


def force_session(lines, files=None, directory=None, file_limit=None):
    """Runs lines under the protocol, where moves are only recorded; with
    file_limit, every file the engine writes is held below that size."""
    result = run("xboard\nnew\nforce\n" + "".join(l + "\n" for l in lines) + "quit\n",
                 files=files, directory=directory, timeout=60, file_limit=file_limit)
    assert not result.timed_out and result.returncode == 0, result.stdout[-2000:]
    return result


def longest_game():
    with open(data_path("san_games.txt")) as f:
        return max((line.split()[1:] for line in f), key=len)


class FailedSaves(unittest.TestCase):
    def test_device_that_fails_every_write(self):
        # The ".cpf" that the personality and evaluation saves add is a link
        # to the device.
        cases = [("savegame /dev/full", "PGN save complete.", "/dev/full", "PGN"),
                 ("savepos /dev/full", "FEN save complete.", "/dev/full", "FEN"),
                 ("personality save ./full", None, "/dev/full", "personality"),
                 ("evaluation save full", None, "/dev/full", "evaluation"),
                 ("log +3 /dev/full", None, "/dev/full", "log")]
        for command, success, name, what in cases:
            with self.subTest(command=command):
                d = make_dir()
                os.symlink("/dev/full", os.path.join(d, "full.cpf"))
                out = force_session(["e4", command], directory=d).stdout
                if success:
                    self.assertNotIn(success, out)
                self.assertIn("ERROR, unable to write %s (No space left on device), %s save "
                              "failed.\n" % (name, what), out)

    def test_failed_save_keeps_the_file_it_would_replace(self):
        # Long tags make the saved game larger than the game-history file,
        # so that a size limit between the two fails only the save.
        tags = ["pgn %s %s" % (tag, "x" * 120) for tag in ("Event", "Site", "White", "Black")]
        moves = longest_game()[:40]
        full = force_session(tags + moves + ["savegame g.pgn"])
        self.assertIn("PGN save complete.", full.stdout)
        history_size = os.path.getsize(os.path.join(full.dir, "game.001"))
        saved_size = len(full.file("g.pgn"))
        self.assertGreater(saved_size, history_size + 200)
        old_game = "[Event \"kept\"]\n\n1. d4 d5 *\n"
        d = make_dir({"g.pgn": old_game})
        os.chmod(os.path.join(d, "g.pgn"), 0o640)
        out = force_session(tags + moves + ["savegame g.pgn"], directory=d,
                            file_limit=history_size + 100).stdout
        self.assertNotIn("PGN save complete.", out)
        self.assertRegex(out, r"ERROR, unable to write g\.pgn \(File too large\), PGN save failed")
        with open(os.path.join(d, "g.pgn")) as f:
            self.assertEqual(f.read(), old_game)
        self.assertEqual(os.stat(os.path.join(d, "g.pgn")).st_mode & 0o777, 0o640)
        self.assertEqual([n for n in os.listdir(d) if "g.pgn" in n], ["g.pgn"])

    def test_save_through_a_pipe_is_written_directly(self):
        d = make_dir()
        os.mkfifo(os.path.join(d, "pipe"))
        reader = os.open(os.path.join(d, "pipe"), os.O_RDONLY | os.O_NONBLOCK)
        try:
            out = force_session(["e4", "savepos pipe", "savepos /dev/stdout"], directory=d).stdout
            text = os.read(reader, 4096).decode()
        finally:
            os.close(reader)
        self.assertEqual(out.count("FEN save complete."), 2, out)
        self.assertIn("\nsetboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq\nexit\n", out)
        self.assertTrue(text.startswith("setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b"),
                        text)
        self.assertEqual(sorted(n for n in os.listdir(d) if n.startswith(("pipe", "."))),
                         ["pipe"])


class WhatASaveMayReplace(unittest.TestCase):
    def test_modes_and_folders_of_another_user(self):
        # Run as a user without root's rights, for whom modes count: a file
        # it may not write is refused, one in a folder it may not write is
        # written in place, and so is one whose group it cannot give away.
        old = "[Event \"kept\"]\n\n1. d4 *\n"
        d = make_dir({"locked.pgn": old, "sub/open.pgn": old, "shared.pgn": old})
        path = lambda name: os.path.join(d, name)
        root = os.geteuid() == 0
        if root:
            os.chown(path("locked.pgn"), 65534, 65534)
            os.chown(path("shared.pgn"), 65534, 0)
        os.chmod(path("locked.pgn"), 0o444)
        os.chmod(path("shared.pgn"), 0o664)
        os.chmod(path("sub/open.pgn"), 0o666)
        os.chmod(path("sub"), 0o555)
        self.addCleanup(os.chmod, path("sub"), 0o755)
        out = run_as_other_user("xboard\nnew\nforce\ne4\nsavegame locked.pgn\nsavegame sub/open.pgn\n"
                                "savegame sub/new.pgn\nsavegame shared.pgn\nquit\n", d)
        if out is None:
            self.skipTest("no way here to run the engine as another user")
        self.assertIn("unable to open locked.pgn for write (Permission denied).\n", out)
        self.assertIn("unable to open sub/new.pgn for write (Permission denied).\n", out)
        self.assertEqual(out.count("PGN save complete."), 2, out)
        with open(path("locked.pgn")) as f:
            self.assertEqual(f.read(), old)
        for name in ("sub/open.pgn", "shared.pgn"):
            with open(path(name)) as f:
                self.assertIn("\n1. e4 *\n", f.read(), name)
        self.assertEqual(sorted(os.listdir(path("sub"))), ["open.pgn"])
        if root:
            status = os.stat(path("shared.pgn"))
            self.assertEqual((status.st_uid, status.st_gid), (65534, 0))
        self.assertEqual(sorted(n for n in os.listdir(d) if n.endswith("pgn")),
                         ["locked.pgn", "shared.pgn"])

    def test_a_save_to_the_file_of_standard_output_adds_to_it(self):
        # Through a link to a descriptor's name, or by the file's own name.
        for name in ("out.txt", "o.txt"):
            with self.subTest(name=name):
                d = make_dir()
                os.symlink("/dev/stdout", os.path.join(d, "out.txt"))
                with open(os.path.join(d, "o.txt"), "w") as o:
                    done = subprocess.run([BINARY], cwd=d, env=clean_environment(), stdout=o,
                                          stderr=subprocess.DEVNULL, timeout=60,
                                          input=b"savepos %s\nmn 5\nquit\n" % name.encode())
                self.assertEqual(done.returncode, 0)
                with open(os.path.join(d, "o.txt")) as f:
                    out = f.read()
                self.assertTrue(os.path.islink(os.path.join(d, "out.txt")))
                self.assertIn("Ostrel v", out)
                # The engine's output before and after, with the save in its place.
                self.assertIn("\nWhite(1): setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w "
                              "KQkq\nexit\nFEN save complete.\nWhite(1): move number set to 5\n", out)

    def test_ended_save_removes_its_new_file(self):
        # The engine's console is a pipe, filled by the test once the engine
        # waits for a line: the save then stops at its "saving" line, with
        # its new file open, until the signal comes.
        old = "# the personality before\n"
        d = make_dir({"p.cpf": old})
        reader, writer = os.pipe()
        proc = subprocess.Popen([BINARY], cwd=d, env=clean_environment(), stdin=subprocess.PIPE,
                                stdout=writer, stderr=subprocess.DEVNULL)
        temporary = re.compile(r"^\.p\.cpf\.\d+\.\d+\.tmp$")
        try:
            proc.stdin.write(b"savepos\n")
            proc.stdin.flush()
            seen, deadline = b"", time.time() + 60
            while not seen.endswith(b"FEN save complete.\nWhite(1): "):
                self.assertLess(time.time(), deadline, seen[-500:])
                if select.select([reader], [], [], 1)[0]:
                    seen += os.read(reader, 65536)
            # A second opening of the pipe, so that only the test's writes
            # do not wait.
            filler = os.open("/proc/self/fd/%d" % writer, os.O_WRONLY | os.O_NONBLOCK)
            for size in (4096, 1):
                try:
                    while True:
                        os.write(filler, b"x" * size)
                except BlockingIOError:
                    pass
            os.close(filler)
            proc.stdin.write(b"personality save p\n")
            proc.stdin.flush()
            while not any(temporary.match(n) for n in os.listdir(d)):
                self.assertLess(time.time(), deadline, os.listdir(d))
                time.sleep(0.05)
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            os.close(reader)
            os.close(writer)
        self.assertEqual(proc.returncode, -signal.SIGTERM)
        self.assertEqual([n for n in os.listdir(d) if "cpf" in n], ["p.cpf"])
        with open(os.path.join(d, "p.cpf")) as f:
            self.assertEqual(f.read(), old)


class HistoryFileFailures(unittest.TestCase):
    def test_lost_moves_are_said_and_no_other_game_is_saved(self):
        # Room for two history slots: from black's reply on, every write fails.
        old_game = "[Event \"kept\"]\n\n1. d4 *\n"
        d = make_dir({"g.pgn": old_game})
        out = force_session(["e4", "e5", "Nf3", "Nc6", "history", "savepos", "savegame g.pgn",
                             "undo", "savepos", "savegame"], directory=d, file_limit=25).stdout
        failure = "ERROR, unable to write game history file ./game.001 (File too large)\n"
        self.assertEqual(out.count(failure), 1, out)
        # The board is still the game's position; the record is not the game.
        self.assertIn("setboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq\n"
                      "FEN save complete.\n", out)
        lost = "ERROR, game history file ./game.001 lost moves of this game, %s save failed.\n"
        self.assertEqual(out.count(lost % "PGN"), 2, out)
        self.assertNotIn("PGN save complete.", out)
        with open(os.path.join(d, "g.pgn")) as f:
            self.assertEqual(f.read(), old_game)
        # A take-back replays the record, which cannot give the game back.
        self.assertIn("move 2 of the game is lost", out)
        self.assertEqual(out.count(lost % "FEN"), 1, out)
        self.assertEqual(out.count("FEN save complete."), 1, out)


class WholeFileNames(unittest.TestCase):
    """A file name holding "/" reaches the command whole."""

    def test_file_commands_take_paths(self):
        d = make_dir({"sub/.keep": "",
                      "sub/suite.epd": "4k3/8/8/8/8/8/8/4K3 w - - id \"bare\";\nend\n"})
        absolute = os.path.join(d, "sub", "abs")
        commands = [("savegame sub/a.pgn", "sub/a.pgn", "1. e4 *"),
                    ("savegame " + absolute + ".pgn", "sub/abs.pgn", "1. e4 *"),
                    ("savepos sub/p.txt", "sub/p.txt", "setboard "),
                    ("savepos " + absolute + ".txt", "sub/abs.txt", "setboard "),
                    ("evaluation save sub/terms", "sub/terms.cpf", "evaluation "),
                    ("log +100 sub/tail.txt", "sub/tail.txt", "savepos sub/p.txt"),
                    ("log +100 " + absolute + ".log", "sub/abs.log", "savepos sub/p.txt")]
        out = force_session(["e4"] + [c for c, _, _ in commands], directory=d).stdout
        self.assertNotIn("for write", out)
        self.assertNotIn("ERROR", out)
        self.assertEqual(out.count(" save complete."), 4)
        for command, name, text in commands:
            with self.subTest(command=command):
                with open(os.path.join(d, name)) as f:
                    self.assertIn(text, f.read())
        self.assertEqual(sorted(os.listdir(os.path.join(d, "sub"))),
                         [".keep", "a.pgn", "abs.log", "abs.pgn", "abs.txt", "p.txt",
                          "suite.epd", "tail.txt", "terms.cpf"])
        with open(os.path.join(d, "sub", "g.pgn"), "w") as f:
            f.write("[Event \"x\"]\n\n1. e4 e5 *\n")
        out = run("evtest sub/suite.epd\nannotate sub/g.pgn w 1 0 1\nquit\n", directory=d).stdout
        self.assertIn("score=", out)
        self.assertTrue(os.path.exists(os.path.join(d, "sub", "g.pgn.can")), out)


if __name__ == "__main__":
    unittest.main()
