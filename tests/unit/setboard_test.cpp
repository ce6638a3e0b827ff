// FEN set-up: fields, messages, the fallback to the start position, the
// legality rules, and the position check's report.
#include <unistd.h>

#include <string>

#include "board/attacks.h"
#include "board/validate.h"
#include "tests/unit/board_fixture.h"

namespace {

class SetBoardTest : public BoardTest {
 protected:
  // Sets up fen and returns what was printed.
  std::string Output(const std::string &fen) {
    testing::internal::CaptureStdout();
    SetFen(fen);
    return testing::internal::GetCapturedStdout();
  }
  bool IsStartPosition() {
    static const int8_t start[64] = {
        4, 2, 3, 5, 6,  3,  2,  4,  1,  1,  1,  1,  1,  1,  1,  1,  0,  0,  0,  0, 0, 0,
        0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0,
        0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -4, -2, -3, -5, -6, -3, -2, -4};
    return memcmp(tree_->position.board, start, 64) == 0 && wtm == 1 &&
           tree_->status[0].castle[white] == 3 && tree_->status[0].castle[black] == 3 &&
           tree_->status[0].ep_square == 0;
  }
};

const char kFallback[] = "Illegal position, using normal initial chess position\n";

TEST_F(SetBoardTest, RefusedPositionsPrintTheirRuleAndFallBack) {
  struct Case {
    const char *fen;
    const char *message;
  } cases[] = {
      {"8/8/8/8/8/8/8/8 w - -", "illegal position, no white king\n"},
      {"8/8/8/8/8/8/8/8 w - -", "illegal position, no black king\n"},
      {"4k3/8/8/8/8/8/8/4K2R w KQ -", "ERROR-- castling status does not match board position\n"},
      {"rnbqkbnr/ppp5p/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "more than 8 squares on one rank\n"},
      {"rnbqkbnr/p8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "more than 8 squares on one rank\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq -",
       "more than 8 squares on one rank\n"},
      {"4k3/4R3/8/8/8/8/8/4K3 w - -", "ERROR side not on move is in check!\n"},
      {"4k3/8/8/8/8/8/PPPPPPPP/QQQ1K3 w - -", "illegal position, too many white queens\n"},
      {"4k3/8/8/8/8/8/8/4K3 x - -", "side to move is bad\n"},
      {"4k3/8/8/8/8/8/8/4K3 w X -", "castling status is bad.\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - z9", "enpassant status is bad.\n"},
      {"P3k3/8/8/8/8/8/8/4K3 w - -", "illegal position, white pawns on first/eighth rank(s)\n"},
      {"4k3/8/8/8/8/8/PPPPPPPP/NNN1K3 w - -", "illegal position, too many white knights\n"},
      {"4k3/8/8/8/8/N7/PPPPPPPP/QQRRBBNK w - -", "illegal position, too many white pieces\n"},
      {"4k3/pppppppp/p7/8/8/8/8/4K3 w - -", "illegal position, too many black pawns\n"},
      {"4k3/8/8/8/8/8/8/K6K w - -", "illegal position, too many white kings\n"},
      {"k6k/8/8/8/8/8/r7/K7 b - -", "illegal position, too many black kings\n"},
  };
  for (const Case &c : cases) {
    std::string out = Output(c.fen);
    EXPECT_NE(out.find(c.message), std::string::npos) << c.fen << "\n" << out;
    EXPECT_NE(out.find("bad string = \""), std::string::npos) << out;
    EXPECT_NE(out.find(kFallback), std::string::npos) << out;
    EXPECT_TRUE(IsStartPosition()) << c.fen;
  }
}

TEST_F(SetBoardTest, LegalPositionsAreKept) {
  EXPECT_EQ(Output("4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - -"), "");  // 8 + 2 queens is allowed
  EXPECT_EQ(tree_->position.TotalQueens[white], 2);
  EXPECT_EQ(Output("r3k2r/8/8/8/8/8/8/R3K2R b KQkq -"), "");
  EXPECT_EQ(tree_->status[0].castle[white], 3);
  EXPECT_EQ(tree_->status[0].castle[black], 3);
  EXPECT_EQ(wtm, 0);
}

// Castling rights need the king at home too: otherwise the generator would
// castle a king that is not there.
TEST_F(SetBoardTest, CastlingRightsWithoutTheKingAtHomeAreRefused) {
  for (const char *fen : {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq -", "r4k1r/8/8/8/8/8/8/R3K2R w KQkq -",
                          "r3k2r/8/8/8/8/8/8/R2K3R w Q -"}) {
    std::string out = Output(fen);
    EXPECT_NE(out.find("ERROR-- castling status does not match board position\n"),
              std::string::npos)
        << fen;
    EXPECT_TRUE(IsStartPosition());
  }
}

// The square passed over must belong to the side that just moved: on the
// 6th rank with white to move, on the 3rd with black to move; the message
// names the rank that the side to move needs.
TEST_F(SetBoardTest, EnPassantSquareMustFitTheSideToMove) {
  const char kWhiteRank[] =
      "enpassant status is bad (must be on the 6th rank with white to move).\n";
  const char kBlackRank[] =
      "enpassant status is bad (must be on the 3rd rank with black to move).\n";
  struct Case {
    const char *fen;
    int ep_square;
    const char *refusal;
  } cases[] = {
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", D6, nullptr},
      {"4k3/8/8/3pP3/8/8/8/4K3 b - d6", 0, kBlackRank},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", D3, nullptr},
      {"4k3/8/8/8/3Pp3/8/8/4K3 w - d3", 0, kWhiteRank},
      {"4k3/8/8/8/3P4/8/8/4K3 b - d3", 0, nullptr},     // nobody can take: the square is dropped
      {"4k3/8/8/3p4/8/8/8/4K3 w - d5", 0, kWhiteRank},  // not a square passed over
      {"4k3/8/8/8/3P4/8/8/4K3 b - d6", 0, kBlackRank},
      {"4k3/8/8/8/8/8/8/4K3 w - d6", 0, "no double pawn step can have passed d6"},
      // No double step can have passed a square that is occupied, or come
      // from one: a capture there would leave the board corrupt.
      {"4k3/8/8/8/3pP3/4P3/8/4K3 b - e3", 0, "no double pawn step can have passed e3"},
      {"4k3/8/8/8/3pP3/8/4P3/4K3 b - e3", 0, "no double pawn step can have passed e3"},
      {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6", 0, "no double pawn step can have passed d6"},
      {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6", 0, "no double pawn step can have passed d6"},
  };
  for (const Case &c : cases) {
    std::string out = Output(c.fen);
    if (c.refusal) {
      EXPECT_NE(out.find(c.refusal), std::string::npos) << c.fen << "\n" << out;
      EXPECT_NE(out.find(kFallback), std::string::npos) << c.fen << "\n" << out;
      EXPECT_TRUE(IsStartPosition()) << c.fen;
    } else {
      EXPECT_EQ(out, "") << c.fen;
      EXPECT_EQ(tree_->status[0].ep_square, c.ep_square) << c.fen;
    }
  }
  // With the square kept, it is in the key.
  Output("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  uint64_t with_ep = tree_->position.hash_key;
  Output("4k3/8/8/3pP3/8/8/8/4K3 w - -");
  EXPECT_EQ(with_ep ^ tree_->position.hash_key, enpassant_random[D6]);
}

TEST_F(SetBoardTest, MissingFieldsAreReadAsEmpty) {
  // Placement only: the side to move is missing, which is an error.
  EXPECT_NE(Output("4k3/8/8/8/8/8/8/4K3").find("side to move is bad\n"), std::string::npos);
  EXPECT_TRUE(IsStartPosition());
  // Two fields: no rights and no en passant square.
  EXPECT_EQ(Output("4k3/8/8/8/8/8/8/R3K2R b").find("bad string"), std::string::npos);
  EXPECT_EQ(wtm, 0);
  EXPECT_EQ(tree_->status[0].castle[white], 0);
  // No fields at all.
  testing::internal::CaptureStdout();
  SetBoard(&tree_->status[0], 0, nullptr, 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("side to move is bad\n"), std::string::npos);
  EXPECT_TRUE(IsStartPosition());
}

TEST_F(SetBoardTest, StoredInitialPositionIsUsedAndABadOneDoesNotLoop) {
  snprintf(initial_position, INITIAL_POSITION_SIZE, "%s", "4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  InitializeChessBoard(&tree_->status[0]);
  EXPECT_EQ(tree_->position.board[H1], rook);
  EXPECT_EQ(tree_->status[0].castle[white], 1);
  snprintf(initial_position, INITIAL_POSITION_SIZE, "%s", "4k3/8/8/8/8/8/8/8 w - -");
  testing::internal::CaptureStdout();
  InitializeChessBoard(&tree_->status[0]);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("bad string = \"4k3/8/8/8/8/8/8/8 w - -\""), std::string::npos) << out;
  EXPECT_TRUE(IsStartPosition());
  initial_position[0] = 0;
}

// The fallback is the normal array even with a stored start, which would
// otherwise keep the set-up before; the stored text is the caller's.
TEST_F(SetBoardTest, RefusedPositionFallsBackToTheArrayNotTheStoredStart) {
  snprintf(initial_position, INITIAL_POSITION_SIZE, "%s", "4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  std::string out = Output("8/8/8/8/8/8/8/8 w - -");
  EXPECT_NE(out.find(kFallback), std::string::npos) << out;
  EXPECT_EQ(out.find("bad string = \"4k3"), std::string::npos) << out;
  EXPECT_TRUE(IsStartPosition());
  EXPECT_STREQ(initial_position, "4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  initial_position[0] = 0;
}

TEST_F(SetBoardTest, BadStoredTextFallsBackInTheStatusItWasGiven) {
  // The book builder replays each game in ply 1's status; a stored start
  // that is refused must leave the start position's rights there, or the
  // key (built from them) and the moves made from it disagree.
  const uint64_t start_key = tree_->position.hash_key;
  tree_->status[1] = PlyStatus{};
  tree_->status[1].castle[white] = tree_->status[1].castle[black] = -1;
  tree_->status[1].ep_square = E3;
  tree_->status[1].fifty_moves = 9;
  tree_->status[0].castle[white] = tree_->status[0].castle[black] = 1;
  snprintf(initial_position, INITIAL_POSITION_SIZE, "%s", "8/8/8/8/8/8/8/8 w - -");
  testing::internal::CaptureStdout();
  InitializeChessBoard(&tree_->status[1]);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(kFallback), std::string::npos) << out;
  EXPECT_EQ(tree_->status[1].castle[white], 3);
  EXPECT_EQ(tree_->status[1].castle[black], 3);
  EXPECT_EQ(tree_->status[1].ep_square, 0);
  EXPECT_EQ(tree_->status[1].fifty_moves, 0);
  EXPECT_EQ(tree_->position.hash_key, start_key);
  EXPECT_EQ(tree_->status[0].castle[white], 1) << "the game's own status is not touched";
  EXPECT_EQ(tree_->status[0].castle[black], 1);
  initial_position[0] = 0;
}

TEST_F(SetBoardTest, AcceptedPositionClearsTheGameMemory) {
  tree_->killers[5].move1 = 123;
  tree_->repetition_list[white][3] = 77;
  tree_->pv[0].pathl = 4;
  last_pv.pathl = 3;
  last_mate_score = 9;
  Output("4k3/8/8/8/8/8/8/4K3 b - - 40 90");
  EXPECT_EQ(wtm, 0);
  EXPECT_EQ(tree_->killers[5].move1, 0);
  EXPECT_EQ(tree_->repetition_list[white][3], 0u);
  EXPECT_EQ(tree_->pv[0].pathl, 0);
  EXPECT_EQ(last_pv.pathl, 0);
  EXPECT_EQ(last_mate_score, 0);
  EXPECT_EQ(tree_->status[0].fifty_moves, 0);
}

// ---- The position check.

TEST_F(SetBoardTest, ConsistentPositionPassesTheCheck) {
  testing::internal::CaptureStdout();
  ValidatePosition(tree_, 0, 0, "Main(1)");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

using SetBoardDeathTest = SetBoardTest;

TEST_F(SetBoardDeathTest, KnightMissingFromItsSetIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tree_->position.bitboards[white][knight] &= ~square_bit[G1];
  // The report goes to standard output; the child sends it to the death
  // test's stderr so that it can be matched.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        ValidatePosition(tree_, 0, MakeMoveWord(E2, E4, pawn), "Main(1)");
      },
      testing::ExitedWithCode(1),
      "ERROR white occupied squares is bad!(.|\n)*w_knight/board\\[6\\] don't agree!(.|\n)*called "
      "from Main\\(1\\), "
      "ply=0");
}

TEST_F(SetBoardDeathTest, MissingCastleKeyIsCaughtByTheKeyCheckOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tree_->status[0].castle[black] = 1;  // the key still says both rights
  EXPECT_EXIT(
      {
        dup2(2, 1);
        ValidatePosition(tree_, 0, 0, "Main(2)");
        exit(0);
      },
      testing::ExitedWithCode(1), "^[^E]*ERROR!  hash_key is bad\\.\nprocessor id");
}

}  // namespace
