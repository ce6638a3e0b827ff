// Game control pieces that need no search: the history file's slots and the
// resignation and draw-offer decisions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/records.h"
#include "interface/game.h"
#include "interface/init.h"
#include "interface/pgn.h"
#include "interface/resign.h"

namespace {

std::string FileText(FILE *file) {
  std::string text;
  rewind(file);
  for (int c; (c = fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(GameHistory, MovesGoToTheirTenByteSlots) {
  FILE *file = tmpfile();
  ASSERT_NE(file, nullptr);
  FILE *saved = history_file;
  history_file = file;
  EXPECT_EQ(WriteHistoryMove("e4", 1, 1), 1);
  EXPECT_EQ(WriteHistoryMove("e5", 1, 0), 1);
  EXPECT_EQ(WriteHistoryMove("Nf3", 2, 1), 1);
  EXPECT_EQ(WriteHistoryMove("Nc6", 1, 0), 1);  // a replayed move overwrites its slot
  EXPECT_EQ(WriteHistoryMove("exd8=Q+", 2, 0), 1);
  EXPECT_EQ(FileText(file), "       e4\n      Nc6\n      Nf3\n  exd8=Q+\n");
  // No slot before the first move or past the last one, and no spill into the next slot.
  EXPECT_EQ(WriteHistoryMove("d4", 0, 1), 0);
  EXPECT_EQ(WriteHistoryMove("d4", -3, 0), 0);
  EXPECT_EQ(WriteHistoryMove("d4", MAX_GAME_MOVES + 1, 1), 0);
  EXPECT_EQ(WriteHistoryMove("abcdefghijkl", 1, 1), 1);
  EXPECT_EQ(FileText(file), "abcdefghi\n      Nc6\n      Nf3\n  exd8=Q+\n");
  history_file = saved;
  fclose(file);
}

struct ResignCase {
  const char *name;
  std::vector<int> values;  // engine's values of consecutive moves
  int increment;
  int opponent_time;
  int resign_at;  // index of the move that resigns, -1 never
};

const ResignCase resign_cases[] = {
    {"five losing moves", {-901, -950, -2000, -1000, -32000}, 0, 18000, 4},
    {"a mate score in between resets", {-901, -950, -32700, -1000, -1000, -1000}, 0, 18000, -1},
    {"being mated counts", {-32760, -32760, -32760, -32760, -32760}, 0, 18000, 4},
    {"a better move resets", {-901, -950, -2000, -1000, -899, -1000}, 0, 18000, -1},
    {"no count when the opponent is short of time", {-1000, -1000, -1000, -1000, -1000}, 200, 2999, -1},
    {"an increment keeps the count", {-1000, -1000, -1000, -1000, -1000}, 201, 100, 4},
};

SearchTree *Tree() {
  static SharedState state{};
  static SearchTree *tree = new SearchTree();
  shared = &state;
  shared->display_options = 4095;
  return tree;
}

TEST(ResignOrDraw, ResignsAfterTheCountOfLosingMoves) {
  for (const ResignCase &c : resign_cases) {
    SearchTree *tree = Tree();
    tree->position = {};
    tree->position.pawns[white] = tree->position.pawns[black] = 8;
    shared->tc_increment = c.increment;
    shared->opponent_time_remaining = c.opponent_time;
    shared->engine_color = wtm = 1;
    resign_score = 9;
    resign_count = 5;
    resign_counter = draw_counter = 0;
    int resigned_at = -1;
    for (size_t i = 0; i < c.values.size(); i++) {
      testing::internal::CaptureStdout();
      ResignOrDraw(tree, c.values[i]);
      const std::string printed = testing::internal::GetCapturedStdout();
      if (printed.find("0-1 {White resigns}") != std::string::npos && resigned_at < 0)
        resigned_at = static_cast<int>(i);
    }
    EXPECT_EQ(resigned_at, c.resign_at) << c.name;
    if (c.resign_at >= 0) EXPECT_STREQ(pgn_result, "0-1") << c.name;
    snprintf(pgn_result, sizeof(pgn_result), "*");
  }
}

TEST(ResignOrDraw, BlackResignsWithItsOwnLine) {
  SearchTree *tree = Tree();
  tree->position = {};
  tree->position.pawns[white] = 3;
  shared->opponent_time_remaining = 18000;
  shared->engine_color = wtm = 0;
  resign_counter = 0;
  resign_count = 1;
  testing::internal::CaptureStdout();
  ResignOrDraw(tree, -5000);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("1-0 {Black resigns}\n"), std::string::npos);
  EXPECT_STREQ(pgn_result, "1-0");
  resign_count = 5;
  snprintf(pgn_result, sizeof(pgn_result), "*");
}

TEST(ResignOrDraw, OffersDrawsOnEqualMinorsAndLevelScores) {
  SearchTree *tree = Tree();
  shared->engine_color = wtm = 1;
  shared->tc_increment = 0;
  shared->opponent_time_remaining = 18000;
  shared->draw_score[1] = 0;
  offer_draws = 1;
  // Two minors each, no pawns, a drawn value: offer, unless the side
  // without bishops is ahead (two knights against bishop and knight is fine).
  struct Minors {
    int white_bishops, black_bishops, balance, offers;
  } minors[] = {{1, 1, 0, 1}, {2, 0, 0, 1}, {0, 2, 50, 0}, {0, 2, -50, 1}, {2, 0, -50, 0}};
  for (const Minors &m : minors) {
    tree->position = {};
    tree->position.pieces[white] = tree->position.pieces[black] = 6;
    tree->position.TotalBishops[white] = static_cast<int8_t>(m.white_bishops);
    tree->position.TotalBishops[black] = static_cast<int8_t>(m.black_bishops);
    tree->position.material_evaluation = m.balance;
    resign_counter = draw_counter = 0;
    shared->moves_out_of_book = 0;
    testing::internal::CaptureStdout();
    ResignOrDraw(tree, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(engine_draw_offer, m.offers) << m.white_bishops << m.black_bishops << m.balance;
    EXPECT_EQ(printed.find("I offer a draw.") != std::string::npos, m.offers == 1);
  }
  // A level score out of book, draw_count moves in a row, offers once.
  tree->position = {};
  tree->position.pawns[white] = tree->position.pawns[black] = 5;
  shared->moves_out_of_book = 4;
  draw_counter = 0;
  draw_count = 5;
  int offers = 0;
  for (int i = 0; i < 5; i++) {
    testing::internal::CaptureStdout();
    ResignOrDraw(tree, i % 2 ? 1 : -1);
    testing::internal::GetCapturedStdout();
    offers += engine_draw_offer;
  }
  EXPECT_EQ(offers, 1);
  EXPECT_EQ(draw_counter, 0);
  shared->moves_out_of_book = 0;
}

}  // namespace
