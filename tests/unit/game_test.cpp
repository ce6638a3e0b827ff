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
#include "interface/utility.h"
#include "board/make.h"
#include "board/unmake.h"
#include "tests/unit/game_fixture.h"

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
    {"no count when the opponent is short of time",
     {-1000, -1000, -1000, -1000, -1000},
     200,
     2999,
     -1},
    {"an increment keeps the count", {-1000, -1000, -1000, -1000, -1000}, 201, 100, 4},
};

TEST(ResignOrDraw, ResignsAfterTheCountOfLosingMoves) {
  for (const ResignCase &c : resign_cases) {
    SearchTree *tree = Root();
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
    if (c.resign_at >= 0) {
      EXPECT_STREQ(pgn_result, "0-1") << c.name;
    }
    snprintf(pgn_result, sizeof(pgn_result), "*");
  }
}

TEST(ResignOrDraw, BlackResignsWithItsOwnLine) {
  SearchTree *tree = Root();
  tree->position = {};
  tree->position.pawns[white] = 3;
  shared->opponent_time_remaining = 18000;
  shared->engine_color = wtm = 0;
  resign_counter = 0;
  resign_count = 1;
  testing::internal::CaptureStdout();
  ResignOrDraw(tree, -5000);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("1-0 {Black resigns}\n"),
            std::string::npos);
  EXPECT_STREQ(pgn_result, "1-0");
  resign_count = 5;
  snprintf(pgn_result, sizeof(pgn_result), "*");
}

TEST(ResignOrDraw, OffersDrawsOnEqualMinorsAndLevelScores) {
  SearchTree *tree = Root();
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

// The engine's finished search, played out: what it prints, what it
// records, and whose turn it is afterwards.
struct EngineTurn {
  std::string output;
  std::string history;
};

EngineTurn PlayTurn(const char *fen, const std::vector<std::string> &line, int value,
                    int protocol = 0, int previous_value = 0) {
  SearchTree *tree = SetPosition(fen);
  shared->engine_color = wtm;
  shared->move_number = 1;
  shared->opponent_time_remaining = 0;
  shared->tc_increment = 0;
  engine_move_value = previous_value;  // the value of the engine's previous move
  Path &pv = tree->pv[0];
  pv = {};
  // Each move of the line is read in the position it is played in.
  for (size_t i = 0; i < line.size(); i++) {
    const int side = i % 2 ? Flip(wtm) : wtm;
    char text[16];
    snprintf(text, sizeof(text), "%s", line[i].c_str());
    const int move = InputMove(tree, text, static_cast<int>(i), side, 1, 0);
    EXPECT_NE(move, 0) << text;
    pv.path[++pv.pathl] = move;
    MakeMove(tree, static_cast<int>(i), move, side);
  }
  for (int i = pv.pathl - 1; i >= 0; i--)
    UnmakeMove(tree, i, pv.path[i + 1], i % 2 ? Flip(wtm) : wtm);
  pv.depth = 5;
  FILE *file = tmpfile();
  FILE *saved_history = history_file;
  history_file = file;
  xboard = protocol;
  snprintf(pgn_result, sizeof(pgn_result), "*");
  testing::internal::CaptureStdout();
  PlayEngineMove(tree, value);
  EngineTurn turn{testing::internal::GetCapturedStdout(), FileText(file)};
  xboard = 0;
  history_file = saved_history;
  fclose(file);
  return turn;
}

TEST(PlayEngineMove, MateIsSentWithTheResult) {
  const EngineTurn turn = PlayTurn("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", {"Ra8"}, MATE - 2);
  EXPECT_NE(turn.output.find("White(1): Ra8# "), std::string::npos) << turn.output;
  EXPECT_NE(turn.output.find("1-0 {White mates}\n"), std::string::npos);
  EXPECT_EQ(turn.output.find("mate in"), std::string::npos);
  EXPECT_EQ(turn.history, "     Ra8#\n");
  EXPECT_STREQ(pgn_result, "1-0");
  EXPECT_EQ(wtm, 0);
  EXPECT_EQ(game_over, 0);
}

TEST(PlayEngineMove, MateInTwoIsAnnouncedBeforeTheMove) {
  const EngineTurn turn =
      PlayTurn("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", {"Ra2", "h6", "Ra8"}, MATE - 4, 1);
  const size_t announcement = turn.output.find("mate in 2 moves.");
  EXPECT_NE(announcement, std::string::npos) << turn.output;
  EXPECT_LT(announcement, turn.output.find("move Ra2\n"));
  EXPECT_EQ(turn.output.find("White mates"), std::string::npos);
  // The reply in the line becomes the move to ponder on; the rest is kept.
  EXPECT_EQ(last_pv.pathl, 1);
  EXPECT_EQ(last_pv.depth, 1);
  EXPECT_EQ(ponder_move, In(SetPosition("6k1/5ppp/8/8/8/8/R4PPP/6K1 b - -"), "h6"));
}

TEST(PlayEngineMove, MatedOrStalematedEngineEndsTheGame) {
  struct Case {
    const char *fen;
    int value, protocol;
    const char *line, *result;
    int side_after, move_number_after;
  } cases[] = {
      {"6rk/5Npp/8/8/8/8/8/6K1 b - -", -(MATE - 1), 0, "1-0 {White mates}\n", "1-0", 1, 2},
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - -", -(MATE - 1), 1, "1-0 {White mates}\n", "1-0", 1, 2},
      {"8/8/8/8/8/5k2/6q1/7K w - -", -(MATE - 1), 0, "0-1 {Black mates}\n", "0-1", 0, 1},
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", 0, 0, "stalemate\n", "*", 1, 2},
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", 0, 1, "1/2-1/2 {stalemate}\n", "*", 1, 2},
  };
  for (const Case &c : cases) {
    const EngineTurn turn = PlayTurn(c.fen, {}, c.value, c.protocol);
    EXPECT_NE(turn.output.find(c.line), std::string::npos) << c.fen << "\n" << turn.output;
    EXPECT_STREQ(pgn_result, c.result) << c.fen;
    EXPECT_EQ(turn.history, "") << c.fen;
    EXPECT_EQ(game_over, 1);
    EXPECT_EQ(wtm, c.side_after) << c.fen;
    EXPECT_EQ(shared->move_number, c.move_number_after) << c.fen;
    game_over = 0;
  }
}

TEST(PlayEngineMove, ClaimsTheDrawItsMoveMakes) {
  const EngineTurn turn = PlayTurn("8/8/8/8/8/8/4k3/6Kr w - -", {"Kxh1"}, 0);
  EXPECT_NE(turn.output.find("I claim a draw due to insufficient material after my move."),
            std::string::npos)
      << turn.output;
  EXPECT_EQ(turn.history, "     Kxh1\n");
  // The interface judges a claim on its own board: the move goes first.
  const EngineTurn xboard_turn = PlayTurn("8/8/8/8/8/8/4k3/6Kr w - -", {"Kxh1"}, 0, 1);
  const size_t move = xboard_turn.output.find("move Kxh1\n");
  const size_t claim = xboard_turn.output.find("1/2-1/2 {Insufficient material}\n");
  ASSERT_NE(claim, std::string::npos) << xboard_turn.output;
  EXPECT_LT(move, claim) << xboard_turn.output;
}

TEST(PlayEngineMove, ClaimsAMaterialDrawOnlyWhereNoMateIsPossible) {
  // The position after the engine's move decides: a claim where no sequence
  // of moves can mate; where the ending is drawn but a mate can still
  // happen, play on, with a draw offer to the interface under xboard.
  struct Case {
    const char *fen, *move;
    bool claim;
  } cases[] = {
      {"8/8/8/8/8/8/4k3/6Kr w - -", "Kxh1", true},       // king against king
      {"8/8/8/8/8/8/4k3/N5Kr w - -", "Kxh1", true},      // a lone knight
      {"8/8/8/8/8/3b4/4k3/6Kr w - -", "Kxh1", true},     // a lone bishop
      {"5b2/8/8/8/8/8/4k3/2B3Kr w - -", "Kxh1", true},   // bishops on dark squares
      {"3k4/8/8/8/8/8/2N5/K5n1 w - -", "Kb1", false},    // knight against knight
      {"3k4/8/8/8/8/8/2N5/K5b1 w - -", "Kb1", false},    // knight against bishop
      {"2b5/8/8/8/8/8/4k3/2B3Kr w - -", "Kxh1", false},  // bishops on both colours
      {"8/8/8/8/8/3k4/8/NN4Kr w - -", "Kxh1", false},    // two knights
  };
  for (const Case &c : cases) {
    for (int protocol = 0; protocol <= 1; protocol++) {
      const EngineTurn turn = PlayTurn(c.fen, {c.move}, 0, protocol);
      const std::string &out = turn.output;
      const size_t sent = out.find(protocol ? "move " : "White(1): ");
      ASSERT_NE(sent, std::string::npos) << c.fen << "\n" << out;
      const size_t claim = out.find(protocol ? "1/2-1/2 {Insufficient material}\n"
                                             : "I claim a draw due to insufficient material");
      const size_t offer = out.find(protocol ? "offer draw\n" : "I offer a draw.");
      if (c.claim) {
        EXPECT_NE(claim, std::string::npos) << c.fen << "\n" << out;
        EXPECT_EQ(offer, std::string::npos) << c.fen << "\n" << out;
      } else if (protocol) {
        EXPECT_EQ(claim, std::string::npos) << c.fen << "\n" << out;
        // The offer goes before the move, so that it stands for the reply.
        EXPECT_LT(offer, sent) << c.fen << "\n" << out;
        EXPECT_EQ(engine_draw_offer, 1) << c.fen;
      } else {
        EXPECT_EQ(claim, std::string::npos) << c.fen << "\n" << out;
        EXPECT_EQ(offer, std::string::npos) << c.fen << "\n" << out;
      }
      if (protocol) {
        EXPECT_EQ(out.find("1/2-1/2"), c.claim ? claim : std::string::npos) << c.fen << "\n" << out;
      }
      EXPECT_STREQ(pgn_result, "*") << c.fen;
      engine_draw_offer = 0;
    }
    // A dead position is claimed whatever the engine's last value (after a
    // set-up there is none); an ending only the evaluation calls drawn is not.
    const EngineTurn valued = PlayTurn(c.fen, {c.move}, 0, 1, 300);
    EXPECT_EQ(valued.output.find("1/2-1/2 {Insufficient material}\n") != std::string::npos, c.claim)
        << c.fen << "\n"
        << valued.output;
    engine_draw_offer = 0;
  }
}

TEST(MakeGameMove, LongRunsOfReversibleMovesLeaveRoomForASearch) {
  SearchTree *tree = SetPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  const char *shuffle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
  int side = white;
  for (int ply = 0; ply < 400; ply++) {
    wtm = side;
    const int move = In(tree, shuffle[ply % 4]);
    ASSERT_NE(move, 0);
    MakeGameMove(tree, move, side);
    ASSERT_LE(tree->repetition_index[side], REPETITION_LIMIT);
    side = Flip(side);
  }
  // The newest positions are the ones kept: white's last entry is the
  // position before its last move, Ng1.
  const uint64_t newest = tree->repetition_list[white][tree->repetition_index[white] - 1];
  EXPECT_EQ(
      newest,
      SetPosition("rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq -")->position.hash_key);
}

}  // namespace
