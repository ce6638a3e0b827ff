"""Books built from real game collections, read back with an independent
reader of the file layout, and played from under xboard."""

import os
import re
import select
import struct
import subprocess
import time
import unittest

import harness
from harness import run

INDEX_ENTRIES = 32768
INDEX_BYTES = 4 * INDEX_ENTRIES
VERSION_WORD = 22 * 65536
# Independently derived from the key tables and the book key rule.
E4_KEY = 0xA2D1E95EE01FF40D


def fixture():
    """book_fixture.txt: counts an independent move library gave."""
    facts = {}
    with open(harness.data_path("book_fixture.txt")) as f:
        for line in f:
            words = line.split()
            if words[1] == "maxply":
                facts[(words[0], int(words[2]))] = {
                    "games": int(words[4]), "moves": int(words[6]), "unique": int(words[8])}
            else:
                facts.setdefault((words[0], "first"), {})[words[2]] = int(words[3])
    return facts


def read_book(data):
    """Parses a book file, checking its layout; returns {cluster: [records]}."""
    assert len(data) >= INDEX_BYTES + 4, "too short"
    index = struct.unpack_from("<%di" % INDEX_ENTRIES, data, 0)
    clusters = {}
    expected_offset = INDEX_BYTES
    for number, offset in enumerate(index):
        if offset <= 0:
            assert offset == -1, "empty entries hold -1"
            continue
        assert offset == expected_offset, "clusters follow each other in order"
        (count,) = struct.unpack_from("<i", data, offset)
        records = []
        for i in range(count):
            key, status_played, learn = struct.unpack_from("<QIf", data, offset + 4 + 16 * i)
            records.append((key, status_played >> 24, status_played & 0xFFFFFF, learn))
        keys = [r[0] for r in records]
        assert keys == sorted(keys) and len(set(keys)) == len(keys), "keys ascend"
        assert all(k >> 49 == number for k in keys), "every key in its own cluster"
        clusters[number] = records
        expected_offset = offset + 4 + 16 * count
    assert expected_offset == len(data) - 4, "the version word follows the last cluster"
    (version,) = struct.unpack_from("<i", data, len(data) - 4)
    assert version == VERSION_WORD
    return clusters


def build(name, maxply, extra=""):
    with open(harness.data_path(name + ".pgn")) as f:
        pgn = f.read()
    result = run("book create %s.pgn %d %s\nquit\n" % (name, maxply, extra),
                 files={name + ".pgn": pgn}, timeout=120)
    assert not result.timed_out
    return result


class Engine:
    """An xboard session read as it goes."""

    def __init__(self, directory):
        env = harness.clean_environment()
        self.proc = subprocess.Popen([harness.BINARY, "xboard"], cwd=directory, env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.output = b""

    def send(self, text):
        self.proc.stdin.write(text.encode())

    def wait_for(self, pattern, seconds):
        """The first match of pattern in output not yet waited for, or None."""
        deadline = time.monotonic() + seconds
        while True:
            found = re.search(pattern.encode(), self.output, re.M)
            if found:
                self.output = self.output[found.end():]
                return found.group(1).decode() if found.groups() else found.group(0).decode()
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return None
            ready, _, _ = select.select([self.proc.stdout], [], [], remaining)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 4096)
                if not chunk:
                    return None
                self.output += chunk

    def close(self):
        try:
            self.send("quit\n")
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        self.proc.wait(timeout=30)
        self.proc.stdout.close()


class BuiltBooks(unittest.TestCase):
    def check_collection(self, name, maxply):
        facts = fixture()[(name, maxply)]
        result = build(name, maxply)
        out = result.stdout
        self.assertIn("parsed %d moves (%d games)." % (facts["moves"], facts["games"]), out)
        self.assertIn("found 0 errors during parsing.", out)
        self.assertIn("book contains %d unique positions." % facts["unique"], out)
        data = result.file("book.bin", "rb")
        clusters = read_book(data)
        records = [r for c in clusters.values() for r in c]
        self.assertEqual(len(records), facts["unique"])
        self.assertEqual(len(data), INDEX_BYTES + 4 * len(clusters) + 16 * len(records) + 4)
        self.assertEqual(sum(r[2] for r in records), facts["moves"], "counts add up to the moves")
        self.assertTrue(all(r[3] == 0.0 for r in records), "nothing learned yet")
        self.assertTrue(all(r[1] & 0xE0 for r in records), "every move carries a result")
        self.assertFalse([n for n in os.listdir(result.dir) if n.startswith("sort.") or n.endswith(".tmp")])
        return clusters

    def test_london_1851_to_twenty_plies(self):
        clusters = self.check_collection("london1851", 20)
        firsts = fixture()[("london1851", "first")]
        start = [r for r in clusters[E4_KEY >> 49] if r[0] >> 48 == E4_KEY >> 48]
        self.assertEqual(len(start), len(firsts), "one record per first move")
        self.assertEqual(sum(r[2] for r in start), sum(firsts.values()))
        e4 = [r for r in start if r[0] == E4_KEY]
        self.assertEqual(len(e4), 1)
        self.assertEqual(e4[0][2], firsts["e4"])

    def test_wijk_aan_zee_2022_whole_games(self):
        self.check_collection("tatamast22", 200)

    def test_filters_are_counted(self):
        out = build("london1851", 20, "2 50").stdout
        played = int(re.search(r"discarded (\d+) moves \(minplayed=2\)", out).group(1))
        win_lose = int(re.search(r"discarded (\d+) moves \(win/lose=50.0%\)", out).group(1))
        unique = int(re.search(r"book contains (\d+) unique positions", out).group(1))
        self.assertEqual(played + win_lose + unique, fixture()[("london1851", 20)]["unique"])
        self.assertGreater(played, 0)
        self.assertGreater(win_lose, 0)

    def test_a_game_under_a_refused_fen_tag_is_read_from_the_start_position(self):
        # Castling shows whether the replay kept the start position's rights.
        game = "\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 *\n"
        books = []
        for tags in ('[Event "a"]\n[Site "b"]\n[FEN "8/8/8/8/8/8/8/8 w - -"]\n',
                     '[Event "a"]\n[Site "b"]\n'):
            result = run("book create d.pgn 10\nquit\n", files={"d.pgn": tags + game},
                         timeout=60)
            self.assertEqual(result.returncode, 0, result.stdout[-2000:])
            self.assertIn("parsed 8 moves (1 games).", result.stdout)
            self.assertIn("found 0 errors during parsing.", result.stdout)
            books.append(result.file("book.bin", "rb"))
            if "FEN" in tags:
                self.assertIn("Illegal position, using normal initial chess position",
                              result.stdout)
        records = [r for c in read_book(books[0]).values() for r in c]
        self.assertIn(E4_KEY, [r[0] for r in records])
        self.assertEqual(books[0], books[1], "the same book as without the tag")

    def test_two_builds_at_once_in_one_directory_each_make_a_whole_book(self):
        first = build("london1851", 200)
        alone = first.file("book.bin", "rb")
        unique = re.search(r"book contains \d+ unique positions\.", first.stdout).group(0)
        with open(harness.data_path("london1851.pgn")) as f:
            d = harness.make_dir({"london1851.pgn": f.read()})
        env = harness.clean_environment()
        # Both read their line from a file, so that they run at once.
        command = os.path.join(harness.make_dir({"in": "book create london1851.pgn 200\nquit\n"}),
                               "in")
        builds = []
        for _ in range(2):
            with open(command) as stdin:
                builds.append(subprocess.Popen([harness.BINARY], cwd=d, env=env, stdin=stdin,
                                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL))
        outs = [b.communicate(timeout=120)[0].decode(errors="replace") for b in builds]
        for b, out in zip(builds, outs):
            self.assertEqual(b.returncode, 0, out[-2000:])
            self.assertNotIn("ERROR", out)
            self.assertIn(unique, out)
        with open(os.path.join(d, "book.bin"), "rb") as f:
            self.assertEqual(f.read(), alone)
        self.assertEqual(sorted(os.listdir(d)), ["book.bin", "game.001", "game.002", "log.001",
                                                 "log.002", "london1851.pgn"])

    def test_a_failed_build_says_what_became_of_the_old_book(self):
        # The new book outgrows the file-size limit, the run files do not. A
        # book with a second hard link is written in place and cannot be
        # kept; any other is replaced only when complete.
        old = build("london1851", 10).file("book.bin", "rb")
        with open(harness.data_path("london1851.pgn")) as f:
            pgn = f.read()
        for linked, said in ((False, "was not changed"), (True, "is incomplete")):
            with self.subTest(linked=linked):
                d = harness.make_dir({"london1851.pgn": pgn, "book.bin": old})
                if linked:
                    os.link(os.path.join(d, "book.bin"), os.path.join(d, "copy.bin"))
                result = run("book create london1851.pgn 10\nquit\n", directory=d,
                             file_limit=len(old) * 2 // 3, timeout=120)
                self.assertIn("ERROR!  book build failed, book.bin %s.\n" % said, result.stdout)
                self.assertEqual(result.file("book.bin", "rb") == old, not linked)
        # The set-up's king and rook cannot play the games' moves, and its
        # side to move must not become theirs.
        books = []
        for before in ("", "setboard 4k3/8/8/8/8/8/8/4K2R w K -\n",
                       "setboard 4k3/8/8/8/8/8/8/4K2R b K -\n"):
            with open(harness.data_path("london1851.pgn")) as f:
                pgn = f.read()
            result = run(before + "book create london1851.pgn 20\nquit\n",
                         files={"london1851.pgn": pgn}, timeout=120)
            self.assertEqual(result.returncode, 0, result.stdout[-2000:])
            self.assertIn("found 0 errors during parsing.", result.stdout)
            self.assertNotIn("is illegal", result.stdout)
            books.append(result.file("book.bin", "rb"))
        self.assertEqual(books[1], books[0], "the same book as without the set-up")
        self.assertEqual(books[2], books[0], "the same book as without the set-up")


class BookOnAndOff(unittest.TestCase):
    GAMES = '[Event "a"]\n[Site "b"]\n[Result "1-0"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n'
    # A book move is played at once and shown; without a book, a search of a second.
    PLAY = "st 1\ngo\nquit\n"

    def book_dir(self):
        book = run("book create games.pgn 20\nquit\n", files={"games.pgn": self.GAMES})
        return harness.make_dir({"book.bin": book.file("book.bin", "rb")})

    def after_on(self, out):
        return out[out.index("book file disabled."):]

    def test_book_on_opens_the_book_again(self):
        out = self.after_on(run("book off\nbook on\n" + self.PLAY, directory=self.book_dir()).stdout)
        self.assertIn("book file enabled.\n", out)
        self.assertIn("book moves {e4}", out)

    def test_book_on_opens_a_read_only_book_for_reading(self):
        d = self.book_dir()
        os.chmod(os.path.join(d, "book.bin"), 0o444)
        out = harness.run_as_other_user("book off\nbook on\n" + self.PLAY, d)
        if out is None:
            self.skipTest("no way here to run the engine without the rights to write the book")
        out = self.after_on(out)
        self.assertIn('unable to open book file [./book.bin] for "write".\n'
                      "learning is disabled\n", out)
        self.assertIn("book file enabled.\n", out)
        self.assertIn("book moves {e4}", out)

    def test_book_on_without_a_book_says_there_is_none(self):
        out = self.after_on(run("book off\nbook on\nquit\n").stdout)
        self.assertIn("unable to open book file [./book.bin].\nbook is disabled\n", out)
        self.assertNotIn("book file enabled.", out)


class PlayingFromTheBook(unittest.TestCase):
    def test_new_then_go_answers_a_book_move_at_once(self):
        book = build("london1851", 20).file("book.bin", "rb")
        engine = Engine(harness.make_dir({"book.bin": book}))
        try:
            # A search would take its 30 seconds; a book move comes at once.
            engine.send("protover 2\nst 30\nnew\ngo\n")
            started = time.monotonic()
            move = engine.wait_for(r"^move (\S+)$", 10)
            self.assertIsNotNone(move, "no move within 10 seconds")
            self.assertLess(time.monotonic() - started, 5)
            self.assertIn(move, fixture()[("london1851", "first")])
        finally:
            engine.close()

    def test_learning_after_a_game_changes_only_learned_values(self):
        games = ('[Event "a"]\n[Site "b"]\n[Result "1-0"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n'
                 '[Event "a"]\n[Site "b"]\n[Result "1-0"]\n\n1. d4 d5 2. c4 e6 1-0\n')
        built = run("book create games.pgn 20\nquit\n", files={"games.pgn": games})
        before = built.file("book.bin", "rb")
        d = harness.make_dir({"book.bin": before})
        engine = Engine(d)
        try:
            # The engine's first move comes from the book (a choice of two);
            # the replies leave the book, and two searched moves follow. Both
            # replies are legal whatever the engine plays before them.
            engine.send("protover 2\nst 1\nnew\ngo\n")
            for reply in ("Nc6", "Nf6"):
                self.assertIsNotNone(engine.wait_for(r"^move (\S+)$", 20), "engine move before " + reply)
                engine.send(reply + "\n")
            self.assertIsNotNone(engine.wait_for(r"^move (\S+)$", 20))
            engine.send("result 1-0\n")
            engine.send("ping 7\n")
            self.assertIsNotNone(engine.wait_for(r"^pong 7$", 20))
        finally:
            engine.close()
        with open(os.path.join(d, "book.bin"), "rb") as f:
            after = f.read()
        self.assertEqual(len(after), len(before))
        clusters = read_book(after)
        changed = [i for i in range(len(before)) if before[i] != after[i]]
        self.assertTrue(changed, "something was learned")
        learn_fields = set()
        for number, records in clusters.items():
            offset = struct.unpack_from("<i", after, 4 * number)[0]
            for i in range(len(records)):
                learn_fields.update(range(offset + 4 + 16 * i + 12, offset + 4 + 16 * i + 16))
        self.assertTrue(set(changed) <= learn_fields, "only learned values change")
        learned = [r for c in clusters.values() for r in c if r[3] != 0.0]
        self.assertEqual(len(learned), 1)
        self.assertGreater(learned[0][3], 0.0, "a win for white")
        again = run("quit\n", directory=d)
        self.assertNotIn("ERROR", again.stdout)
        self.assertNotIn("book is disabled", again.stdout)

if __name__ == "__main__":
    unittest.main()
