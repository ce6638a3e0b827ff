// The search's tables and rules: transposition entries, move pickers,
// extension scaling, time allocation, and whole searches on fixed positions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "board/make.h"
#include "board/unmake.h"
#include "search/iterate.h"
#include "search/next.h"
#include "search/nexte.h"
#include "search/quiesce.h"
#include "search/time.h"
#include "search_fixture.h"

using namespace search_fixture;

namespace {

TEST(SearchSmoke, MateInOne) {
  SearchTree *tree = SetFen("6k1/5ppp/8/8/8/8/8/R5K1 w - -");
  QuietSettings();
  search_depth = 4;
  last_pv.pathl = last_pv.depth = 0;
  int value = Iterate(1, 1, 0);
  EXPECT_EQ(value, MATE - 2);
  EXPECT_EQ(tree->pv[0].path[1], MakeMoveWord(A1, A8, rook));
}

}  // namespace

TEST(SearchExplore, DISABLED_Speed) {
  const char *fens[] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
                        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
                        "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - -"};
  for (const char *fen : fens) {
    SearchTree *tree = SetFen(fen);
    QuietSettings();
    shared->display_options = 3327;
    shared->noise_level = 0;
    search_depth = getenv("DEPTH") ? atoi(getenv("DEPTH")) : 11;
    if (getenv("FEN") && fen != fens[2]) continue;
    last_pv.pathl = last_pv.depth = 0;
    InitializeHashTables();
    Iterate(wtm, 1, 0);
    printf("nodes %llu\n", (unsigned long long)tree->nodes_searched);
  }
}
