// Move text in and out: SAN and coordinates against positions and moves
// written by an independent move library (tests/data/san_cases.txt), and the
// lenient forms and messages of typed moves.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/records.h"
#include "interface/game.h"
#include "interface/input.h"
#include "interface/output.h"
#include "search/ponder.h"
#include "tests/unit/game_fixture.h"

namespace {

// wtm is not a parameter, so the position the move belongs to has to be set up before the call.
std::string Out(SearchTree *tree, int move) { return OutputMove(tree, move, 0, wtm); }

// Castling comes out as the king's own move, such as e1g1. The promotion letter is looked up by
// piece number, with 2 giving n and 5 giving q; the blank at index 0 only keeps the numbers in
// step.
std::string Coordinates(int move) {
  std::string text = {char('a' + File(From(move))), char('1' + Rank(From(move))),
                      char('a' + File(To(move))), char('1' + Rank(To(move)))};
  if (Promote(move)) text += " pnbrqk"[Promote(move)];
  return text;
}

// Each line of the data file is a FEN followed by tab-separated items of the form "SAN
// coordinates". Both spellings must be read as the same move, and writing that move must give the
// library's SAN again, so input and output check each other.
TEST(MoveText, AgreesWithIndependentLibrary) {
  std::ifstream file(OSTREL_TEST_DATA "/san_cases.txt");
  ASSERT_TRUE(file.is_open());
  std::string line;
  int positions = 0, moves = 0;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string fen, item;
    std::getline(fields, fen, '\t');
    SearchTree *tree = SetPosition(fen);
    // This copy is compared after each move, because neither reading nor writing a move may leave
    // a trace on the board.
    const Position before = tree->position;
    while (std::getline(fields, item, '\t')) {
      const std::string san = item.substr(0, item.find(' '));
      const std::string coordinates = item.substr(item.find(' ') + 1);
      const int move = In(tree, san);
      // A move of 0 ends the test here, since the checks below need a real move.
      ASSERT_NE(move, 0) << fen << " " << san;
      EXPECT_EQ(Coordinates(move), coordinates) << fen << " " << san;
      EXPECT_EQ(In(tree, coordinates), move) << fen << " " << coordinates;
      EXPECT_EQ(Out(tree, move), san) << fen;
      ASSERT_EQ(memcmp(&before, &tree->position, sizeof(before)), 0) << fen << " " << san;
      moves++;
    }
    positions++;
  }
  // The lower limits catch a data file that is empty or cut short, for which the loop would pass
  // without testing anything.
  EXPECT_GT(positions, 400);
  EXPECT_GT(moves, 10000);
}

// A case with an empty expected move has to yield 0 from In.
struct InputCase {
  const char *fen;
  const char *text;
  const char *expected;  // coordinates of the move named, "" none
  const char *message;   // what is printed when not silent, "" nothing
};

// The signs are not treated alike: a "+" on a move that gives no check makes it illegal, while a
// "#" on a quiet Nf3 is ignored. A mating move may carry either sign. A text made of annotation
// marks alone names no move and prints no message.
const InputCase input_cases[] = {
    // Two knights reach d7: the file or rank decides, the bare form is ambiguous.
    {"rn1qkb1r/ppp1pppp/5n2/3p4/8/8/PPPPPPPP/RNBQKBNR b", "Nbd7", "b8d7", ""},
    {"rn1qkb1r/ppp1pppp/5n2/3p4/8/8/PPPPPPPP/RNBQKBNR b", "N8d7", "b8d7", ""},
    {"rn1qkb1r/ppp1pppp/5n2/3p4/8/8/PPPPPPPP/RNBQKBNR b", "nfd7", "f6d7", ""},
    {"rn1qkb1r/ppp1pppp/5n2/3p4/8/8/PPPPPPPP/RNBQKBNR b", "Nd7", "",
     "Illegal move (ambiguous): Nd7\n"},
    // A bare promotion square matches all four promotions.
    {"8/4P3/8/8/8/8/k7/4K3 w", "e8", "", "Illegal move (ambiguous): e8\n"},
    {"8/4P3/8/8/8/8/k7/4K3 w", "e8=Q", "e7e8q", ""},
    {"8/4P3/8/8/8/8/k7/4K3 w", "e8Q", "e7e8q", ""},
    {"8/4P3/8/8/8/8/k7/4K3 w", "e8q", "e7e8q", ""},
    {"8/4P3/8/8/8/8/k7/4K3 w", "e8=n", "e7e8n", ""},
    {"8/4P3/8/8/8/8/k7/4K3 w", "e8=Z", "", "Illegal move: e8=Z\n"},
    {"8/4P3/8/8/8/8/k7/4K3 w", "e7e8", "", "Illegal move: e7e8\n"},
    {"8/4P3/8/8/8/8/k7/4K3 w", "e7e8q", "e7e8q", ""},
    {"8/4P3/8/8/8/8/k7/4K3 w", "e7e8=r", "e7e8r", ""},
    // En passant.
    {"rnbqkbnr/ppp2ppp/4p3/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6", "exd6", "e5d6", ""},
    {"rnbqkbnr/ppp2ppp/4p3/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6", "ed6", "e5d6", ""},
    // A lower-case b is a file unless a bishop move is meant by "bb".
    {"4k3/8/8/2n5/1P6/3B4/8/4K3 w", "bb5", "d3b5", ""},
    {"4k3/8/8/2n5/1P6/3B4/8/4K3 w", "b5", "b4b5", ""},
    {"4k3/8/8/2n5/1P6/3B4/8/4K3 w", "bxc5", "b4c5", ""},
    {"4k3/8/8/2n5/1P6/3B4/8/4K3 w", "Bxc5", "", "Illegal move: Bxc5\n"},
    // Check and mate signs.
    {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq g3", "Qh4#", "d8h4", ""},
    {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq g3", "Qh4+", "d8h4", ""},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Nf3+", "", "Illegal move: Nf3+\n"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Nf3#", "g1f3", ""},
    // Castling in every spelling, and only when legal.
    {"3k4/8/8/8/8/8/8/R3K2R w KQ -", "0-0-0+", "e1c1", ""},
    {"3k4/8/8/8/8/8/8/R3K2R w KQ -", "o-o", "e1g1", ""},
    {"3k4/8/8/8/8/8/8/R3K2R w KQ -", "O-O-O", "e1c1", ""},
    {"3k4/8/8/8/8/8/8/R3K2R w KQ -", "e1g1", "e1g1", ""},
    {"4k3/8/8/8/8/8/8/R3K2R w Q -", "O-O", "", "Illegal move: O-O\n"},
    {"r3k2r/8/8/8/8/8/8/4K3 b kq -", "O-O-O", "e8c8", ""},
    // Annotation marks, coordinates, and texts that name nothing.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e4!?", "e2e4", ""},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1f3", "g1f3", ""},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4+", "", "Illegal move: e2e4+\n"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Nzf3", "",
     "Illegal move (unrecognizable): Nzf3\n"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Ng9f3", "",
     "Illegal move (unrecognizable): Ng9f3\n"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e5", "", "Illegal move: e5\n"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "!?", "", ""},
    // A pinned knight cannot move, so the other knight's move needs no file.
    {"4k3/8/8/8/b5N1/8/2N5/3K4 w", "Ne3", "g4e3", ""},
};

// Every text is read with messages on, where both the move and the exact output count. Accepted
// texts are read once more in silent mode, which must find the same move.
TEST(MoveText, TypedFormsAndMessages) {
  for (const InputCase &c : input_cases) {
    SearchTree *tree = SetPosition(c.fen);
    testing::internal::CaptureStdout();
    // The 0 asks for messages, which is why the output is captured around this call.
    const int move = In(tree, c.text, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(move ? Coordinates(move) : "", c.expected) << c.fen << " " << c.text;
    EXPECT_EQ(printed, c.message) << c.fen << " " << c.text;
    if (move) {
      EXPECT_EQ(In(tree, c.text, 1), move) << "silent " << c.text;
    }
  }
}

// The three texts are 302, 304 and 128 characters long. The first two begin with a legal move and
// the last ends in one, so cutting a long text down to fit could turn it into a move; it has to be
// refused as a whole.
TEST(MoveText, OverlongTextIsNoMove) {
  SearchTree *tree = SetPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_EQ(In(tree, "e4" + std::string(300, ' ')), 0);
  EXPECT_EQ(In(tree, "e2e4" + std::string(300, 'q')), 0);
  EXPECT_EQ(In(tree, std::string(126, ' ') + "e4"), 0);
}

// With the list in use, a reply counts only if it was prepared. The zero in front is within the
// count, so the search has to step over it to reach e4, and it must not be taken for a match.
TEST(MoveText, PonderListMatchesOnlyPreparedReplies) {
  SearchTree *tree = SetPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  const int e4 = In(tree, "e4"), d4 = In(tree, "d4");
  ponder_moves[0] = 0;  // an illegal reply struck from the list
  ponder_moves[1] = e4;
  ponder_move_count = 2;
  // These are arrays and not literals because InputMove is given text it could write to.
  char known[] = "e4", unknown[] = "d4", coordinates[] = "e2e4";
  testing::internal::CaptureStdout();
  EXPECT_EQ(InputMove(tree, known, 0, 1, 1, 1), e4);
  EXPECT_EQ(InputMove(tree, coordinates, 0, 1, 1, 1), e4);
  EXPECT_EQ(InputMove(tree, unknown, 0, 1, 1, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // d4 is legal in this position, so the 0 above came from the list and not from the rules.
  EXPECT_NE(d4, 0);
}

// The same move is expected twice: san is the shortest clear form, and long_form is what appears
// while output_long is set.
struct OutputCase {
  const char *fen;
  const char *move;  // coordinates
  const char *san;
  const char *long_form;
};

// With knights on b1, b3 and f1 that all reach d2, the one on b1 shares its file with one rival
// and its rank with the other, so it needs both: Nb1d2. The one on b3 needs only its rank, the one
// on f1 only its file. In the last case the c2 knight is pinned and does not count as a rival.
const OutputCase output_cases[] = {
    {"4k3/8/8/8/8/5N2/8/1N2K3 w", "b1d2", "Nbd2", "Nb1d2"},
    {"4k3/8/8/8/8/1N6/8/1N2K3 w", "b1d2", "N1d2", "Nb1d2"},
    {"4k3/8/8/8/8/1N6/8/1N2KN2 w", "b1d2", "Nb1d2", "Nb1d2"},
    {"4k3/8/8/8/8/1N6/8/1N2KN2 w", "b3d2", "N3d2", "Nb3d2"},
    {"4k3/8/8/8/8/1N6/8/1N2KN2 w", "f1d2", "Nfd2", "Nf1d2"},
    {"4k3/8/8/R7/8/n7/8/R3K3 w", "a1a3", "R1xa3", "Ra1xa3"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1f3", "Nf3", "Ng1f3"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4", "e4", "e2e4"},
    {"rnbqkbnr/ppp2ppp/4p3/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6", "e5d6", "exd6", "e5xd6"},
    {"3r4/4P3/8/8/8/8/k7/4K3 w", "e7e8q", "e8=Q", "e7e8=Q"},
    {"3r4/4P3/8/8/8/8/k7/4K3 w", "e7d8n", "exd8=N", "e7xd8=N"},
    {"3rk3/2P5/8/8/8/8/8/4K3 w", "c7d8q", "cxd8=Q+", "c7xd8=Q+"},
    {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq g3", "d8h4", "Qh4#", "Qd8h4#"},
    {"3k4/8/8/8/8/8/8/R3K2R w KQ -", "e1c1", "O-O-O+", "O-O-O+"},
    {"3k4/8/8/8/8/8/8/R3K2R w KQ -", "e1g1", "O-O", "O-O"},
    {"4k3/8/8/8/b5N1/8/2N5/3K4 w", "g4e3", "Ne3", "Ng4e3"},
};

TEST(MoveText, ShortestFormsAndLongForms) {
  for (const OutputCase &c : output_cases) {
    SearchTree *tree = SetPosition(c.fen);
    const int move = In(tree, c.move);
    ASSERT_NE(move, 0) << c.fen << " " << c.move;
    EXPECT_EQ(Out(tree, move), c.san) << c.fen;
    // output_long is global, so it is set for this one call and cleared right after it. No check
    // that could leave the function stands in between.
    output_long = 1;
    EXPECT_EQ(Out(tree, move), c.long_form) << c.fen;
    output_long = 0;
  }
  // A move word of 0 is written as "null" instead of being decoded into squares.
  EXPECT_EQ(Out(Root(), 0), "null");
}

// Stored lines can hold moves that do not fit the board they are printed on. Such a move is
// written with both squares in full, as in Qd1h5 or e4e5, where no pawn stands on e4. Nothing may
// be played on the board for it, which the comparison at the end confirms.
TEST(MoveText, AMoveOfAnotherPositionLeavesTheBoardAlone) {
  SearchTree *tree = SetPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  const Position before = tree->position;
  // Qd1-h5 as a stale line would hold it, with the e-pawn still on e2.
  EXPECT_EQ(Out(tree, MakeMoveWord(D1, H5, queen)), "Qd1h5");
  EXPECT_EQ(Out(tree, MakeMoveWord(E4, E5, pawn)), "e4e5");
  EXPECT_EQ(memcmp(&before, &tree->position, sizeof(before)), 0);
}

}  // namespace
