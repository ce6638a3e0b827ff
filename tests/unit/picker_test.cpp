// The staged move pickers: every move once, in the order of their stages,
// and no illegal hash move handed out at a node in check.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/attacks.h"
#include "board/make.h"
#include "board/movgen.h"
#include "board/unmake.h"
#include "search/killer.h"
#include "search/next.h"
#include "search/nexte.h"
#include "search_fixture.h"

using namespace search_fixture;

namespace {

using KillerTest = SearchGlobals;
using NextEvasionTest = SearchGlobals;
using NextMoveTest = SearchGlobals;

// The move is the one the picker left in current_move, and the code is what its call returned.
struct Picked {
  int move, code;
};

// Drives one picker from its first stage until it returns 0, the sign that no move is left. The
// hash move and killers must be in place before the call.
std::vector<Picked> PickAll(SearchTree *tree, int ply, int wtm, bool evasion) {
  // The picker resumes from the stored phase, so without this reset it would go on where an
  // earlier run at this ply ended.
  tree->next_status[ply].phase = HASH_MOVE;
  // The moves of a ply lie behind those of the ply before, so an equal end means an empty list.
  tree->list_end[ply] = tree->list_end[ply - 1];
  std::vector<Picked> picked;
  for (int code; (code = evasion ? NextEvasion(tree, ply, wtm) : NextMove(tree, ply, wtm));)
    picked.push_back({tree->current_move[ply], code});
  return picked;
}

// Captures come first and the quiet moves are appended where they end. The order of the quiet part
// matters, because the picker test compares against it.
std::vector<int> Generated(SearchTree *tree, int ply, int wtm) {
  int list[MAX_MOVES];
  int *end = GenerateCaptures(tree, ply, wtm, list);
  end = GenerateNonCaptures(tree, ply, wtm, end);
  return std::vector<int>(list, end);
}

// A zero for hash, killer1 or killer2 means that there is none. The FEN sets the side to move as
// well, so a case may be played by black.
struct PickerCase {
  const char *name;
  const char *fen;
  int hash, killer1, killer2;
  int first_code;  // code of the first move handed out
};

// Hash moves and killers given as move words of the positions.
const PickerCase picker_cases[] = {
    {"quiet hash move and both killers",
     "r3k2r/ppp2ppp/2n1bn2/3qp3/3P4/2N1BN2/PPPQ1PPP/R3K2R w KQkq -", MakeMoveWord(E1, G1, king),
     MakeMoveWord(A2, A3, pawn), MakeMoveWord(H2, H3, pawn), 1},
    {"capture as hash move", "r3k2r/ppp2ppp/2n1bn2/3qp3/3P4/2N1BN2/PPPQ1PPP/R3K2R w KQkq -",
     MakeMoveWord(C3, D5, knight, queen), MakeMoveWord(A2, A3, pawn), 0, 1},
    {"no hash move, stale killers", "4k3/8/8/3p4/4P3/8/8/4K3 w - -", 0, MakeMoveWord(A2, A3, pawn),
     MakeMoveWord(G1, F3, knight), 3},
    {"hash move that is not on the board", "4k3/8/8/8/8/8/4P3/4K3 w - -",
     MakeMoveWord(G1, F3, knight), MakeMoveWord(E2, E3, pawn), MakeMoveWord(E1, D1, king), 4},
    {"killer equal to the hash move", "4k3/8/8/8/8/8/4P3/4K3 w - -", MakeMoveWord(E2, E4, pawn),
     MakeMoveWord(E2, E4, pawn), 0, 1},
    {"black to move, losing captures only", "4k3/8/8/4q3/3P1P2/4P3/3P4/7K b - -", 0, 0, 0, 8},
};

// Runs one picker over each position and compares it with the plain generators, first as a set of
// moves and then stage by stage.
TEST_F(NextMoveTest, EveryMoveOnceInStageOrder) {
  for (const PickerCase &c : picker_cases) {
    SearchTree *tree = SetFen(c.fen);
    const int ply = 1;
    tree->hash_move[ply] = c.hash;
    tree->killers[ply] = Killers{c.killer1, c.killer2};
    std::vector<int> expected = Generated(tree, ply, wtm);
    std::vector<Picked> picked = PickAll(tree, ply, wtm, false);
    ASSERT_FALSE(picked.empty()) << c.name;
    EXPECT_EQ(picked[0].code, c.first_code) << c.name;

    std::vector<int> moves;
    for (const Picked &p : picked) moves.push_back(p.move);
    // The picker's order differs from the generators', so sorted copies are compared. A move
    // handed out twice, left out or not on the board, like Nf3 without a knight on g1, makes the
    // lists differ.
    std::vector<int> sorted_moves = moves, sorted_expected = expected;
    std::sort(sorted_moves.begin(), sorted_moves.end());
    std::sort(sorted_expected.begin(), sorted_expected.end());
    EXPECT_EQ(sorted_moves, sorted_expected) << c.name << ": each generated move exactly once";

    // The key starts far above a capture's value, so the first good capture passes the "not better
    // than the last" check.
    int last_code = 0, last_key = 1 << 30;
    bool quiet_seen = false;
    size_t next_quiet = 0;
    std::vector<int> quiet_order;
    // The hash move and killers are handed out in stages of their own, and captures and promotions
    // are checked apart, so what remains is the quiet order expected at code 8.
    for (int move : expected)
      if (!Captured(move) && !Promote(move) && move != c.hash && move != c.killer1 &&
          move != c.killer2)
        quiet_order.push_back(move);
    for (const Picked &p : picked) {
      EXPECT_GE(p.code, last_code) << c.name << ": stages run in order";
      if (p.code == 1) {
        EXPECT_EQ(p.move, c.hash) << c.name;
      }
      if (p.code == 4) {
        EXPECT_EQ(p.move, c.killer1) << c.name;
      }
      if (p.code == 5) {
        EXPECT_EQ(p.move, c.killer2) << c.name;
      }
      if (p.code == 3) {
        // The sign of the key divides the stages: captures that do not lose material belong to
        // code 3, those with a negative key wait for code 8.
        int key = CaptureKey(tree, p.move, wtm);
        EXPECT_GE(key, 0) << c.name;
        EXPECT_LE(key, last_key) << c.name << ": good captures best first";
        last_key = key;
      }
      // Promotions are exempt from both rules here; they are still covered by the comparison of
      // the sorted lists.
      if (p.code == 8 && CaptureOrPromote(p.move) && !Promote(p.move)) {
        EXPECT_FALSE(quiet_seen) << c.name << ": losing captures before quiet moves";
        EXPECT_LT(CaptureKey(tree, p.move, wtm), 0) << c.name;
      }
      if (p.code == 8 && !CaptureOrPromote(p.move)) {
        quiet_seen = true;
        // This stops the test before an extra quiet move could index past the expected list.
        ASSERT_LT(next_quiet, quiet_order.size()) << c.name;
        EXPECT_EQ(p.move, quiet_order[next_quiet++])
            << c.name << ": quiet moves in generation order";
      }
      last_code = p.code;
    }
  }
}

TEST_F(NextEvasionTest, LegalHashMoveFirstThenAllEvasionsOnce) {
  // The rook checks along the e-file: the king steps aside or the bishop blocks.
  SearchTree *tree = SetFen("4r1k1/8/8/8/8/8/3B4/4K3 w - -");
  const int ply = 1;
  // Be3 steps between the rook on e8 and the king on e1, so it is a legal answer and may be handed
  // out straight from the hash.
  int block = MakeMoveWord(D2, E3, bishop);
  tree->hash_move[ply] = block;
  std::vector<Picked> picked = PickAll(tree, ply, wtm, true);
  ASSERT_FALSE(picked.empty());
  EXPECT_EQ(picked[0].move, block);
  EXPECT_EQ(picked[0].code, 1);
  std::vector<int> moves;
  for (size_t i = 1; i < picked.size(); i++) {
    EXPECT_EQ(picked[i].code, 8);
    moves.push_back(picked[i].move);
  }
  // The hash move was already given with code 1 and must not come again from the generated
  // evasions.
  EXPECT_EQ(std::count(moves.begin(), moves.end(), block), 0);
  EXPECT_EQ(picked.size(), 4u);  // Be3, Kd1, Kf1, Kf2
}

TEST_F(NextEvasionTest, PseudoLegalHashMoveThatIgnoresTheCheckIsNotHandedOut) {
  SearchTree *tree = SetFen("4r1k1/8/8/8/8/8/3B4/4K3 w - -");
  const int ply = 1;
  int ignores_check = MakeMoveWord(D2, C3, bishop);  // valid on the board, leaves the king in check
  tree->hash_move[ply] = ignores_check;
  std::vector<Picked> picked = PickAll(tree, ply, wtm, true);
  for (const Picked &p : picked) {
    EXPECT_NE(p.move, ignores_check);
    EXPECT_EQ(p.code, 8);
    // Playing the move shows whether it really ends the check. The king's square is read after the
    // move, since the king may be what moved, and the move is taken back before the next one is
    // tried.
    MakeMove(tree, ply, p.move, wtm);
    EXPECT_FALSE(Attacked(tree, tree->position.king_square[wtm], Flip(wtm)));
    UnmakeMove(tree, ply, p.move, wtm);
  }
  // An empty list would pass the loop above without testing anything.
  EXPECT_FALSE(picked.empty());
}

TEST_F(KillerTest, QuietMovesOnlyNewestFirst) {
  SearchTree *tree = Tree();
  // The slots are cleared first, so that the order seen below comes from these calls alone.
  tree->killers[7] = Killers{0, 0};
  int a = MakeMoveWord(E2, E4, pawn), b = MakeMoveWord(G1, F3, knight);
  Killer(tree, 7, a);
  Killer(tree, 7, b);
  EXPECT_EQ(tree->killers[7].move1, b);
  EXPECT_EQ(tree->killers[7].move2, a);
  Killer(tree, 7, b);  // already first: unchanged
  EXPECT_EQ(tree->killers[7].move2, a);
  Killer(tree, 7, a);  // the second one swaps to the front
  EXPECT_EQ(tree->killers[7].move1, a);
  EXPECT_EQ(tree->killers[7].move2, b);
  // A capture and a promotion must leave both slots as they were.
  Killer(tree, 7, MakeMoveWord(E4, D5, pawn, pawn));
  Killer(tree, 7, MakeMoveWord(E7, E8, pawn, 0, queen));
  EXPECT_EQ(tree->killers[7].move1, a);
  EXPECT_EQ(tree->killers[7].move2, b);
}

}  // namespace
