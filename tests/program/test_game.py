"""Whole games: moves for both sides under the protocol's force mode, games
against the engine at the console and under the protocol, the game-history
file, the result lines, the draw claims and the bounds of a game."""

import re
import time
import unittest

from harness import QuitSession, data_path, run

REPETITION = "1/2-1/2 {Drawn by 3-fold repetition}"
FIFTY = "1/2-1/2 {Drawn by 50-move rule}"
MATERIAL = "1/2-1/2 {Insufficient material}"
SHUFFLE = ["Nf3", "Nf6", "Ng1", "Ng8"]


def history(moves):
    """The game-history file of a game: one ten-byte slot per half move."""
    return "".join("%9s\n" % m for m in moves)


def real_games():
    """(final status, SAN moves) of the public games of the SAN fixture."""
    with open(data_path("san_games.txt")) as f:
        for line in f:
            words = line.split()
            yield words[0], words[1:]


def force_game(moves, tail="", setup=""):
    """Moves typed for both sides in force mode; the input ends after tail."""
    result = run("xboard\n" + setup + "force\n" + "\n".join(moves) + "\n" + tail, timeout=120)
    assert not result.timed_out
    assert result.returncode == 0, result.stdout[-2000:]
    return result


class ForceModeGames(unittest.TestCase):
    def test_real_games_are_recorded_byte_exact(self):
        for status, moves in real_games():
            with self.subTest(first_moves=" ".join(moves[:6])):
                result = force_game(moves)
                self.assertNotIn("Illegal move", result.stdout)
                self.assertEqual(result.file("game.001"), history(moves))
                # The game that ends with too little material to mate is
                # claimed drawn once, after its last move; no other is.
                self.assertEqual(result.stdout.count(MATERIAL), 1 if status == "material" else 0)
                if status == "material":
                    shorter = force_game(moves[:-1])
                    self.assertNotIn(MATERIAL, shorter.stdout)

    def test_illegal_moves_are_refused_and_not_recorded(self):
        result = force_game(["e4", "e4", "Nc6", "Ke7", "Nzf3", "e6", "N3", "O-O"])
        for line in ("Illegal move: e4", "Illegal move: Ke7", "Illegal move (unrecognizable): Nzf3",
                     "Illegal move: e6", "Illegal move (ambiguous): N3", "Illegal move: O-O"):
            self.assertIn(line + "\n", result.stdout)
        self.assertEqual(result.file("game.001"), history(["e4", "Nc6"]))

    def test_coordinates_are_recorded_as_san(self):
        result = force_game(["e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "g8f6", "e1g1", "f6e4", "d2d4"])
        self.assertEqual(result.file("game.001"),
                         history(["e4", "e5", "Nf3", "Nc6", "Bb5", "Nf6", "O-O", "Nxe4", "d4"]))

    def test_threefold_repetition_is_claimed_on_the_third_occurrence(self):
        self.assertNotIn(REPETITION, force_game((SHUFFLE * 2)[:-1]).stdout)
        self.assertEqual(force_game(SHUFFLE * 2).stdout.count(REPETITION), 1)

    def test_fifty_moves_are_claimed_after_the_hundredth_half_move(self):
        moves = SHUFFLE * 25
        self.assertNotIn(FIFTY, force_game(moves[:-1]).stdout)
        self.assertEqual(force_game(moves).stdout.count(FIFTY), 1)

    def test_claims_are_told_in_words_with_general_messages_on(self):
        material = next(moves for status, moves in real_games() if status == "material")
        for moves, words in ((SHUFFLE * 2, "I claim a draw by 3-fold repetition."),
                             (SHUFFLE * 25, "I claim a draw by the 50 move rule."),
                             (material, "I claim a draw due to insufficient material.")):
            with self.subTest(words=words):
                result = force_game(moves, setup="display general\n")
                self.assertEqual(result.stdout.count(words + "\n"), 1)

    def test_a_pawn_move_starts_the_fifty_move_count_again(self):
        moves = SHUFFLE * 12 + ["e4"] + ["Nf6", "Nf3", "Ng8", "Ng1"] * 13
        self.assertNotIn(FIFTY, force_game(moves).stdout)

    def test_a_long_run_of_reversible_moves_goes_on(self):
        # Far more reversible moves than the repetition list holds: every
        # move is still taken and recorded, and the fifty-move claim stands.
        moves = SHUFFLE * 60
        result = force_game(moves)
        self.assertNotIn("ERROR", result.stdout)
        self.assertEqual(result.file("game.001"), history(moves))
        self.assertEqual(result.stdout.count(FIFTY), len(moves) - 99)

    def test_the_history_file_has_a_slot_for_every_move_number_only(self):
        result = force_game(["e4"], tail="mn 1000\ne5\nmn 1001\nNf3\nNf3\n")
        self.assertEqual(result.stdout.count("ERROR, game too long: no room to record move 1001"), 2)
        recorded = result.file("game.001")
        self.assertEqual(recorded[:10], "%9s\n" % "e4")
        self.assertEqual(recorded[19990:20000], "%9s\n" % "e5")
        self.assertEqual(len(recorded), 20000)

    def test_a_new_game_after_moves_gets_new_files(self):
        result = force_game(["e4"], tail="new\nforce\nd4\n")
        self.assertEqual(result.file("game.001"), history(["e4"]))
        self.assertEqual(result.file("game.002"), history(["d4"]))
        self.assertTrue(result.exists("log.002"))

    def test_a_new_game_without_moves_keeps_the_files(self):
        result = run("xboard\nnew\nforce\ne4\n")
        self.assertEqual(result.file("game.001"), history(["e4"]))
        self.assertFalse(result.exists("game.002"))


class EngineMoves(unittest.TestCase):
    def test_console_game_against_the_engine(self):
        result = run("sd 2\ne4\nd4\n", timeout=120)
        self.assertEqual(result.returncode, 0)
        # The engine's moves, each after the alarm character.
        replies = re.findall(r"\aBlack\(\d+\): (\S+) \n", result.stdout)
        self.assertEqual(len(replies), 2, result.stdout)
        self.assertEqual(result.file("game.001"), history(["e4", replies[0], "d4", replies[1]]))
        prompts = [w for w in result.stdout.split() if w in ("White(1):", "White(2):", "White(3):")]
        self.assertEqual(prompts, ["White(1):", "White(1):", "White(2):", "White(3):"])
        log = result.file("log.001")
        self.assertIn("White(1): e4\n", log)
        self.assertIn("White(2): d4\n", log)

    def test_a_piped_console_game_waits_for_the_engines_move(self):
        # The lines behind a move wait for the engine's reply; "quit" does
        # not cut its search short.
        result = run("st 0.5\ne4\nhistory\nquit\n", timeout=60)
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout, r"\aBlack\(1\): \S+ \n")
        self.assertRegex(result.stdout, r"  1  e4          \S+")

    def test_in_batch_mode_the_engine_does_not_ponder(self):
        # Input is never polled in batch mode: a ponder search would never
        # see "quit", so the engine must not start one.
        result = run("batch on\nst 0.2\ne4\nquit\n", timeout=30)
        self.assertFalse(result.timed_out, result.stdout[-2000:])
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout, r"\aBlack\(1\): \S+ \n")
        self.assertNotIn("[pondering]", result.stdout)

    def engine_result(self, fen):
        result = run("xboard\nsd 3\nsetboard %s\ngo\n" % fen, timeout=120)
        self.assertEqual(result.returncode, 0)
        return result

    def test_the_engine_mates_and_says_so(self):
        result = self.engine_result("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1")
        lines = result.lines()
        self.assertIn("move Ra8#", lines)
        self.assertEqual(lines[lines.index("move Ra8#") + 1], "1-0 {White mates}")
        self.assertEqual(result.file("game.001"), history(["Ra8#"]))

    def test_a_mated_or_stalemated_engine_gives_the_result(self):
        for fen, line in (("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "1-0 {White mates}"),
                          ("8/8/8/8/8/5k2/6q1/7K w - - 0 1", "0-1 {Black mates}"),
                          ("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "1/2-1/2 {stalemate}")):
            with self.subTest(fen=fen):
                result = self.engine_result(fen)
                self.assertIn(line, result.lines())
                self.assertFalse(any(l.startswith("move ") for l in result.lines()))

    def test_the_engine_plays_a_whole_game_against_itself(self):
        # "go" makes the engine move for the side to move, so it plays both
        # sides; every move it sends lands in its slot, up to the game's end.
        result = run("xboard\nsd 2\neasy\n" + "go\n" * 300, timeout=300)
        self.assertEqual(result.returncode, 0)
        moves = []
        for line in result.lines():
            if line.startswith("move "):
                moves.append(line[5:])
            elif line in ("1-0 {White mates}", "0-1 {Black mates}", "1/2-1/2 {stalemate}"):
                break
        self.assertGreater(len(moves), 20)
        self.assertTrue(result.file("game.001").startswith(history(moves)))

    def test_draw_offers_are_answered_after_the_search(self):
        # Early in the game only a value of -300 or worse accepts.
        for fen, protocol, lines in (
                ("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "xboard\n",
                 ["tellics decline"]),
                # Under the protocol the offer back accepts; the interface ends the game.
                ("4k3/8/8/8/8/q7/8/4K3 w - - 0 1", "xboard\n", ["offer draw"]),
                ("4k3/8/8/8/8/q7/8/4K3 w - - 0 1", "xboard\nics\n",
                 ["tellics draw", "1/2-1/2 {Draw agreed}"]),
                ("4k3/8/8/8/8/q7/8/4K3 w - - 0 1", "", ["Draw accepted.", "1/2-1/2 {Draw agreed}"])):
            with self.subTest(fen=fen, protocol=protocol):
                result = run(protocol + "sd 3\nsetboard %s\ndraw\ngo\n" % fen, timeout=120)
                found = [l.strip("\a") for l in result.lines()]
                for line in lines:
                    self.assertIn(line, found)
                self.assertNotIn("tellics draw" if lines[0] == "tellics decline" else "Draw declined.", found)
                if lines == ["offer draw"]:
                    self.assertNotIn("1/2-1/2 {Draw agreed}", found)
                    self.assertNotIn("tellics draw", found)

    def test_a_new_game_on_a_chess_server_under_the_protocol_sends_both_greetings(self):
        result = run("xboard\nics\nnew\nquit\n", timeout=30)
        self.assertTrue(any(l.startswith("*whisper Hello from Ostrel v") for l in result.lines()))
        self.assertTrue(any(l.startswith("tellicsnoalias set 1 Ostrel v") for l in result.lines()))


class Session(QuitSession):
    """The binary driven line by line, for input that must arrive while it thinks."""

    def until(self, wanted, timeout=30):
        """The lines up to and including the line wanted."""
        return self.lines_until(lambda line: line == wanted, wanted, timeout)[1]


class PositionDuringASearch(unittest.TestCase):
    START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"

    def session(self, setup):
        session = Session()
        self.addCleanup(session.close)
        session.send("xboard\nprotover 2\nnew\n" + setup)
        session.until("feature done=1")
        return session

    def saved(self, session):
        session.send("savepos\n")
        return session.lines_until(lambda l: l.startswith("setboard ") and l, "setboard", 20)

    def test_savepos_while_thinking_writes_the_root(self):
        session = self.session("st 20\n")
        session.send("go\n")
        time.sleep(0.5)
        line, seen = self.saved(session)
        self.assertEqual(line, "setboard %s w KQkq" % self.START)
        self.assertNotIn("command not legal now.", seen)
        session.send("?\n")
        session.lines_until(lambda l: l.startswith("move "), "move")

    def test_the_game_saved_during_a_search_for_black_is_whole(self):
        # While the engine thought for black the record was read one move
        # number short: after 1. e4 e5 2. Nf3 it saved "1. e4 *". Pondering
        # on black's reply, with that reply made, it must stay as it was.
        for setup, moves, listed in (
                ("force\ne4\ne5\nNf3\nst 20\n", "1. e4 e5 2. Nf3 *",
                 ["  1  e4          e5        ", "  2  Nf3         ..."]),
                ("hard\nst 1\n", "1. %s *", ["  1  %-10s  ..."])):
            with self.subTest(setup=setup):
                session = self.session(setup)
                session.send("go\n")
                if setup.startswith("hard"):
                    # The move a one-second search finds depends on the
                    # machine's speed; the record must hold whichever it is.
                    move = session.lines_until(
                        lambda l: l.startswith("move ") and l, "move")[0].split()[1]
                    moves, listed = moves % move, [listed[0] % move]
                time.sleep(0.5)
                session.send("savegame g.pgn\nhistory\n")
                session.until("PGN save complete.")
                seen = session.lines_until(lambda l: l.endswith("..."), "history's end")[1]
                self.assertEqual(session.file("g.pgn").split("\n\n", 1)[1], moves + "\n")
                self.assertEqual(seen[seen.index("    white       black") + 1:], listed)

    def test_savepos_while_pondering_keeps_the_ponder_search(self):
        # With thinking output on, each ponder search that starts names its move.
        session = self.session("hard\npost\nst 1\n")
        session.send("go\n")
        move, seen = session.lines_until(lambda l: l.startswith("move ") and l, "move")
        seen += session.lines_until(lambda l: l.startswith("Hint:"), "Hint")[1]
        time.sleep(0.5)
        line, more = self.saved(session)
        seen += more
        self.assertRegex(line, r"^setboard \S+ b KQkq", move)
        self.assertNotEqual(line.split()[1], self.START)
        # The same ponder search still runs: it answers the status request,
        # and no second one started.
        session.send(".\n")
        seen += session.lines_until(lambda l: l.startswith("stat01:"), "stat01")[1]
        self.assertNotIn("command not legal now.", seen)
        self.assertEqual(sum(1 for l in seen if l.startswith("Hint:")), 1, seen)


class LinesThatStopTheSearch(unittest.TestCase):
    def stopped(self, line):
        """Starts a long search, then sends line; returns the output up to the next ping."""
        session = Session()
        self.addCleanup(session.close)
        session.send("xboard\nprotover 2\nst 20\n")
        session.until("feature done=1")
        session.send("go\n")
        time.sleep(0.5)
        session.send(line + "ping 7\n")
        return session, session.until("pong 7")

    def test_new_while_thinking_sends_no_move(self):
        session, seen = self.stopped("new\n")
        self.assertFalse(any(l.startswith("move ") for l in seen), seen)

    def test_force_while_thinking_sends_no_move(self):
        session, seen = self.stopped("force\ne4\n")
        self.assertFalse(any(l.startswith("move ") for l in seen), seen)
        self.assertEqual(session.file("game.001"), history(["e4"]))


if __name__ == "__main__":
    unittest.main()
