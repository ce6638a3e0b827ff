// Perft against published counts, and a walk of the perft tree that checks
// every node: make/unmake round trips, incremental fields against a rebuild
// from scratch, and check evasions against the legal pseudo-legal moves.
#include <algorithm>
#include <vector>

#include "board/attacks.h"
#include "board/make.h"
#include "board/movgen.h"
#include "board/unmake.h"
#include "interface/bench.h"
#include "tests/unit/board_fixture.h"
#include "tests/unit/perft_cases.h"

namespace {

// Small positions aimed at one rule each.
const PerftCase kRulePerftCases[] = {
    {"3k4/3p4/8/K1P4r/8/8/8/8 b - -", 6, 1134888},          // en passant that would expose the king
    {"8/8/4k3/8/2p5/8/B2P2K1/8 w - -", 6, 1015133},         // the same along a diagonal
    {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3", 6, 1440467},        // en passant that gives check
    {"5k2/8/8/8/8/8/8/4K2R w K -", 6, 661072},              // short castling gives check
    {"3k4/8/8/8/8/8/8/R3K3 w Q -", 6, 803711},              // long castling gives check
    {"r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq -", 4, 1274206},  // castling rights lost and kept
    {"r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq -", 4, 1720476},   // castling prevented
    {"2K2r2/4P3/8/8/8/8/8/3k4 w - -", 6, 3821001},          // promotion out of check
    {"8/8/1P2K3/8/2n5/1q6/8/5k2 b - -", 5, 1004658},        // discovered check
    {"4k3/1P6/8/8/8/8/K7/8 w - -", 6, 217342},              // promotion gives check
    {"8/P1k5/K7/8/8/8/8/8 w - -", 6, 92683},                // under-promotion gives check
    {"K1k5/8/P7/8/8/8/8/8 w - -", 6, 2217},                 // self stalemate
    {"8/k1P5/8/1K6/8/8/8/8 w - -", 7, 567584},              // stalemate and mate
    {"8/8/2k5/5q2/5n2/8/5K2/8 b - -", 4, 23527},            // stalemate and mate
};

class Perft : public BoardTest {
 protected:
  uint64_t Count(const char *fen, int depth) {
    SetFen(fen);
    tree_->status[1] = tree_->status[0];
    tree_->list_end[0] = tree_->move_list;
    perft_total = 0;
    OptionPerft(tree_, 1, depth, wtm);
    return perft_total;
  }
};

// Debug builds check the whole position after every make and unmake: they
// count the cases up to this size, the optimised build counts them all.
#ifdef NDEBUG
constexpr uint64_t kLargestCount = UINT64_MAX;
#else
constexpr uint64_t kLargestCount = 1200000;
#endif

TEST_F(Perft, PublishedCounts) {
  auto expect = [&](const PerftCase &c) {
    if (c.leaves <= kLargestCount) {
      EXPECT_EQ(Count(c.fen, c.depth), c.leaves) << c.fen << " depth " << c.depth;
    }
  };
  for (const PerftCase &c : kPublishedPerftCases) expect(c);
  for (const PerftCase &c : kRulePerftCases) expect(c);
}

// Every field of the position; the struct's padding is left out.
void ExpectSamePosition(const Position &a, const Position &b, const char *what) {
  EXPECT_EQ(0, memcmp(a.bitboards, b.bitboards, sizeof(a.bitboards))) << what;
  EXPECT_EQ(a.rooks_queens, b.rooks_queens) << what;
  EXPECT_EQ(a.bishops_queens, b.bishops_queens) << what;
  EXPECT_EQ(a.hash_key, b.hash_key) << what;
  EXPECT_EQ(a.pawn_hash_key, b.pawn_hash_key) << what;
  EXPECT_EQ(a.material_evaluation, b.material_evaluation) << what;
  EXPECT_EQ(a.king_square[0], b.king_square[0]) << what;
  EXPECT_EQ(a.king_square[1], b.king_square[1]) << what;
  EXPECT_EQ(0, memcmp(a.board, b.board, sizeof(a.board))) << what;
  EXPECT_EQ(0, memcmp(a.pieces, b.pieces, sizeof(a.pieces))) << what;
  EXPECT_EQ(0, memcmp(a.pawns, b.pawns, sizeof(a.pawns))) << what;
  EXPECT_EQ(a.TotalAllPieces, b.TotalAllPieces) << what;
  EXPECT_EQ(0, memcmp(a.TotalKnights, b.TotalKnights, 2)) << what;
  EXPECT_EQ(0, memcmp(a.TotalBishops, b.TotalBishops, 2)) << what;
  EXPECT_EQ(0, memcmp(a.TotalRooks, b.TotalRooks, 2)) << what;
  EXPECT_EQ(0, memcmp(a.TotalQueens, b.TotalQueens, 2)) << what;
}

class PerftWalk : public BoardTest {
 protected:
  int failures = 0;
  uint64_t evasion_nodes = 0;

  bool Legal(int ply, int move, int side) {
    MakeMove(tree_, ply, move, side);
    bool legal = !Attacked(tree_, tree_->position.king_square[side], side ^ 1);
    UnmakeMove(tree_, ply, move, side);
    return legal;
  }

  uint64_t Walk(int ply, int depth, int side) {
    if (::testing::Test::HasFailure()) return 0;
    // The incremental fields against a rebuild from the board and status.
    Position incremental = tree_->position;
    SetChessBitBoards(&tree_->status[ply]);
    ExpectSamePosition(tree_->position, incremental, "incremental fields differ from a rebuild");
    tree_->position = incremental;

    int *start = tree_->list_end[ply - 1];
    int *end = GenerateCaptures(tree_, ply, side, start);
    end = GenerateNonCaptures(tree_, ply, side, end);
    tree_->list_end[ply] = end;
    std::vector<int> legal;
    for (int *m = start; m < end; m++)
      if (Legal(ply, *m, side)) legal.push_back(*m);
    if (Attacked(tree_, tree_->position.king_square[side], side ^ 1)) {
      evasion_nodes++;
      int evasions[MAX_MOVES];
      int *evasion_end = GenerateCheckEvasions(tree_, ply, side, evasions);
      std::vector<int> got(evasions, evasion_end), want = legal;
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << "evasions differ from the legal moves at ply " << ply;
    }
    uint64_t leaves = 0;
    for (int move : legal) {
      Position before = tree_->position;
      int index[2] = {tree_->repetition_index[0], tree_->repetition_index[1]};
      MakeMove(tree_, ply, move, side);
      leaves += depth == 1 ? 1 : Walk(ply + 1, depth - 1, side ^ 1);
      UnmakeMove(tree_, ply, move, side);
      ExpectSamePosition(tree_->position, before, "unmake did not restore the position");
      EXPECT_EQ(index[0], tree_->repetition_index[0]);
      EXPECT_EQ(index[1], tree_->repetition_index[1]);
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "after move " << move << " at ply " << ply;
        return leaves;
      }
    }
    return leaves;
  }
};

// Positions rich in castling, en passant, promotions, pins and checks.
TEST_F(PerftWalk, EveryNodeConsistent) {
  const PerftCase cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 3, 97862},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 4, 43238},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", 3, 9467},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", 3, 62379},
      {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3", 4, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 4, 197281},
  };
  for (const PerftCase &c : cases) {
    SetFen(c.fen);
    tree_->status[1] = tree_->status[0];
    uint64_t leaves = Walk(1, c.depth, wtm);
    if (c.leaves) {
      EXPECT_EQ(leaves, c.leaves) << c.fen;
    }
    ASSERT_FALSE(HasFailure()) << c.fen;
  }
  EXPECT_GT(evasion_nodes, 400u);  // the walk met enough checks to mean something
}

}  // namespace

#ifndef NDEBUG
using MakeMoveDeathTest = BoardTest;

// Debug builds stop at the first make or unmake that leaves the position
// out of step with itself.
TEST_F(MakeMoveDeathTest, DebugBuildsStopOnABrokenPosition) {
  SetFen("4k3/8/8/8/8/8/8/4K2R w K -");
  tree_->status[1] = tree_->status[0];
  tree_->position.material_evaluation += 1;
  // The report goes to standard output; the exit code is what the test sees.
  EXPECT_EXIT(MakeMove(tree_, 1, MakeMoveWord(H1, H2, rook), white), testing::ExitedWithCode(1),
              "");
}
#endif
