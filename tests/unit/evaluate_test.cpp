// The static evaluation: the term table, hand-checked values of each group
// of terms, colour and board symmetry over public test suites, and the pawn
// hash table against fresh pawn evaluations.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/init.h"
#include "board/setboard.h"
#include "common/records.h"
#include "evaluation/pawnhash.h"
#include "evaluation/drawn.h"
#include "evaluation/evaluate.h"
#include "evaluation/preeval.h"
#include "evaluation/terms.h"
#include "interface/game.h"
#include "search/hash.h"
#include "tables_fixture.h"

namespace {

// The running test's root block, with a pawn hash table cleared for it.
SearchTree *Root() {
  static PawnHashSlot *pawn_table = new PawnHashSlot[4096]();
  TestProcess *process = CurrentTestProcess();
  // Once per test only: a test may switch the table off for a while.
  if (!process->prepared) {
    process->prepared = 1;
    InitializeEvaluation();
    for (int i = 0; i < 4096; i++)
      for (auto &word : pawn_table[i].word) word.store(0, std::memory_order_relaxed);
    pawn_hash_table_size = 4096;
    pawn_hash_mask = pawn_hash_table_size - 1;
    pawn_hash_table = pawn_table;
  }
  return process->root;
}

// The FEN board field of a position.
std::string Placement(const Position &p) {
  std::string text;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      int code = p.board[SquareAt(rank, file)];
      if (!code) {
        empty++;
        continue;
      }
      if (empty) text += static_cast<char>('0' + empty);
      empty = 0;
      text += (code > 0 ? " PNBRQK" : " pnbrqk")[code > 0 ? code : -code];
    }
    if (empty) text += static_cast<char>('0' + empty);
    if (rank) text += '/';
  }
  return text;
}

// The root board from a FEN's first four fields, as "setboard" sets it.
SearchTree *SetBoardFromFen(const std::string &fen) {
  SearchTree *tree = Root();
  static char fields[MAX_WORDS][WORD_SIZE];
  std::istringstream words(fen);
  int count = 0;
  std::string word;
  while (count < 4 && words >> word) snprintf(fields[count++], WORD_SIZE, "%s", word.c_str());
  SetBoard(&tree->status[0], count, fields, 0);
  return tree;
}

// Sets the root position from FEN fields (castling rights from the FEN too)
// with a fresh pawn entry and the root status copied to ply 1.
SearchTree *SetPosition(const std::string &fen) {
  SearchTree *tree = SetBoardFromFen(fen);
  // A refused FEN falls back to the start position: never test that by mistake.
  EXPECT_EQ(Placement(tree->position), fen.substr(0, fen.find(' '))) << "position refused";
  tree->status[1] = tree->status[0];
  tree->pawn_entry.key = 0;
  shared->trojan_check = 0;
  shared->draw_score[0] = shared->draw_score[1] = 0;
  return tree;
}

int FullEvaluate(SearchTree *tree, int ply = 1) {
  return Evaluate(tree, ply, wtm, -EVALUATE_FULL_WINDOW, EVALUATE_FULL_WINDOW);
}

// The board mirrored left to right, colours unchanged.
void Flop(SearchTree *tree) {
  int8_t board[64];
  for (int sq = 0; sq < 64; sq++) board[sq] = tree->position.board[sq ^ 7];
  memcpy(tree->position.board, board, sizeof(board));
  SetChessBitBoards(&tree->status[0]);
  tree->status[1] = tree->status[0];
}

// The board mirrored top to bottom with the colours and the side to move exchanged.
void Flip(SearchTree *tree) {
  int8_t board[64];
  for (int sq = 0; sq < 64; sq++) board[sq] = static_cast<int8_t>(-tree->position.board[sq ^ 56]);
  memcpy(tree->position.board, board, sizeof(board));
  for (int ply = 0; ply <= 1; ply++)
    std::swap(tree->status[ply].castle[white], tree->status[ply].castle[black]);
  wtm = !wtm;
  SetChessBitBoards(&tree->status[0]);
  tree->status[1] = tree->status[0];
}

std::vector<std::string> ReadSuite(const std::string &name) {
  std::vector<std::string> fens;
  std::ifstream file(std::string(OSTREL_TEST_DATA) + "/" + name);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string fen, field;
    for (int i = 0; i < 4 && words >> field; i++) fen += (i ? " " : "") + field;
    if (!fen.empty()) fens.push_back(fen);
  }
  return fens;
}

/* The term table */

TEST(EvaluationTerms, KingSafetyCornersFromTheDefaultVectors) {
  Root();
  EXPECT_EQ(king_safety[0][0], 0);
  EXPECT_EQ(king_safety[15][0], 105);
  EXPECT_EQ(king_safety[0][15], 200);
  EXPECT_EQ(king_safety[15][15], 515);
}

TEST(EvaluationTerms, ZeroVectorsGiveZeroKingSafety) {
  Root();
  int32_t shield[16], tropism[16];
  memcpy(shield, king_safety_pawn_shield, sizeof(shield));
  memcpy(tropism, king_safety_tropism, sizeof(tropism));
  memset(king_safety_pawn_shield, 0, sizeof(shield));
  memset(king_safety_tropism, 0, sizeof(tropism));
  InitializeEvaluation();
  for (auto &row : king_safety)
    for (int value : row) EXPECT_EQ(value, 0);
  memcpy(king_safety_pawn_shield, shield, sizeof(shield));
  memcpy(king_safety_tropism, tropism, sizeof(tropism));
  InitializeEvaluation();
  EXPECT_EQ(king_safety[15][15], 515);
}

TEST(EvaluationTerms, SlotsNamesAndSizes) {
  Root();
  const int unused[] = {8,  9,  26, 27, 28, 29, 34, 35, 36, 37, 38,  39,  45,
                        46, 47, 48, 49, 65, 66, 67, 68, 69, 85, 100, 200, 255};
  for (int slot : unused) EXPECT_EQ(eval_terms[slot].name, nullptr) << slot;
  for (int slot : {0, 10, 30, 40, 50, 60, 70, 80}) {
    ASSERT_NE(eval_terms[slot].name, nullptr) << slot;
    EXPECT_EQ(eval_terms[slot].values, nullptr) << slot;
    EXPECT_EQ(eval_terms[slot].name[31], '-') << slot;
  }
  int named = 0;
  for (int slot = 0; slot < EVAL_TERM_SLOTS; slot++) {
    if (!eval_terms[slot].name) continue;
    named++;
    EXPECT_EQ(strlen(eval_terms[slot].name), 32u) << slot;
  }
  EXPECT_EQ(named, 8 + 55);
  EXPECT_STREQ(eval_terms[19].name, "pawn piece/square table         ");
  EXPECT_EQ(TermValueCount(19), 64);
  EXPECT_EQ(TermValueCount(56), 72);
  EXPECT_EQ(TermValueCount(13), 9);
  EXPECT_EQ(TermValueCount(7), 1);
  EXPECT_EQ(TermValueCount(10), 0);
  EXPECT_EQ(TermValueCount(8), 0);
  // Values of a square table are white's half, a1 first.
  EXPECT_EQ(eval_terms[19].values[D2], -12);
  EXPECT_EQ(eval_terms[19].values[D7], 70);
  EXPECT_EQ(eval_terms[56].values[1 * 8 + 3], 40);
}

TEST(EvaluationTerms, BlackHalvesAreRebuiltFromWhite) {
  Root();
  RankPair saved_passed = passed_pawn_value;
  SquarePair saved_pawns = pawn_square;
  for (int r = 0; r < 8; r++) passed_pawn_value[white][r] = 10 * r + 1;
  for (int sq = 0; sq < 64; sq++) pawn_square[white][sq] = sq;
  InitializeEvaluation();
  // A black pawn on its rank 2 (rank index 6) is valued like a white one on rank 7.
  EXPECT_EQ(passed_pawn_value[black][6], passed_pawn_value[white][1]);
  EXPECT_EQ(passed_pawn_value[black][1], passed_pawn_value[white][6]);
  for (int sq = 0; sq < 64; sq++) EXPECT_EQ(pawn_square[black][sq], sq ^ 56);
  passed_pawn_value = saved_passed;
  pawn_square = saved_pawns;
  InitializeEvaluation();
}

TEST(EvaluationTerms, UnusedTermChangesNoScore) {
  SearchTree *tree = SetPosition("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
  int before = FullEvaluate(tree);
  center_pawn_blocked = 500;
  InitializeEvaluation();
  tree->pawn_entry.key = 0;
  EXPECT_EQ(FullEvaluate(tree), before);
  center_pawn_blocked = 2;
  InitializeEvaluation();
}

/* Material and the driver */

TEST(EvaluateDriver, StartPositionIsTheSideToMoveBonus) {
  SearchTree *tree = SetPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_EQ(FullEvaluate(tree), 5);
  tree = SetPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
  EXPECT_EQ(FullEvaluate(tree), 5);
}

TEST(EvaluateDriver, MaterialWithDynamicTermsAndBadTrade) {
  struct Case {
    const char *fen;
    int material;
  } cases[] = {
      // Rook for knight: units differ by 2, no bad-trade term; 175 + 32 rook + 16 knight.
      {"4k3/8/8/8/8/8/8/1n2K2R w - -", 175 + 32 + 16},
      // Bishop for three pawns: units differ by 3, white gets the bad-trade 90.
      {"4k3/ppp5/8/8/8/8/8/2B1K3 w - -", 25 + 90},
      // Bishop pair 13; a lone queen adds all minors plus all pawns (2 + 2).
      {"4k3/pp6/8/8/8/8/8/1BB1K2q w - -", 650 - 970 - 200 + 13 - (2 + 2) - 90},
  };
  for (const Case &c : cases) {
    SearchTree *tree = SetPosition(c.fen);
    EXPECT_EQ(EvaluateMaterial(tree), c.material) << c.fen;
  }
}

TEST(EvaluateDriver, RookAgainstBishopAddsTheMateTermAndQuarters) {
  // s = 5 + 175 + 32, mate term -10 x (7 - 3) + 140 = 100; nobody can win: / 4.
  SearchTree *tree = SetPosition("4k3/8/8/8/8/8/8/1b2K2R w - -");
  EXPECT_EQ(FullEvaluate(tree), (5 + 175 + 32 + 100) / 4);
  tree = SetPosition("4k3/8/8/8/8/8/8/1b2K2R b - -");
  EXPECT_EQ(FullEvaluate(tree), -((-5 + 175 + 32 + 100) / 4));
}

TEST(EvaluateDriver, FiftyMoveScaling) {
  SearchTree *tree = SetPosition("4k3/pp3ppp/8/8/8/8/PPP2PPP/3RK3 w - -");
  const int unscaled = FullEvaluate(tree);
  ASSERT_GT(unscaled, 40);
  const struct {
    int fifty, expected;
  } cases[] = {{80, unscaled}, {81, unscaled}, {90, 11 * unscaled / 20}, {100, unscaled / 20}};
  for (const auto &c : cases) {
    tree->status[1].fifty_moves = static_cast<uint8_t>(c.fifty);
    EXPECT_EQ(FullEvaluate(tree), c.expected) << c.fifty;
  }
  shared->draw_score[white] = 7;
  shared->draw_score[black] = -7;
  tree->status[1].fifty_moves = 100;
  EXPECT_EQ(FullEvaluate(tree), unscaled / 20 + 7);
  tree->status[1].fifty_moves = 0;
}

TEST(EvaluateDriver, HugeTermsStillGiveAPlainScore) {
  // Eight pawns of 30000 each: far beyond a mate, yet the search must read a plain score.
  pawn_value = 30000;
  InitializeEvaluation();
  for (int side : {white, black}) {
    SearchTree *tree = SetPosition(side == white ? "4k3/8/8/8/8/8/PPPPPPPP/4K3 w - -"
                                                 : "4k3/8/8/8/8/8/PPPPPPPP/4K3 b - -");
    EXPECT_EQ(FullEvaluate(tree), side == white ? MATE_BOUND : -MATE_BOUND);
  }
  // Bare pieces take their own early exit.
  knight_value = 30000;
  InitializeEvaluation();
  EXPECT_EQ(FullEvaluate(SetPosition("4k3/8/8/8/8/8/8/NNNNK3 w - -")), MATE_BOUND);
  pawn_value = 100;
  knight_value = 325;
  InitializeEvaluation();
}

TEST(EvaluateDriver, ExtremeTermsNeitherWrapNorLeaveTheScoreRange) {
  // Every value of every term at the largest size a command accepts, both
  // signs: the sanitizer build reports any sum that leaves 32 bits.
  std::vector<std::vector<int32_t>> saved(EVAL_TERM_SLOTS);
  for (int slot = 0; slot < EVAL_TERM_SLOTS; slot++)
    if (eval_terms[slot].values)
      saved[slot].assign(eval_terms[slot].values, eval_terms[slot].values + TermValueCount(slot));
  for (int sign : {1, -1}) {
    for (int slot = 0; slot < EVAL_TERM_SLOTS; slot++)
      for (int i = 0; i < int(saved[slot].size()); i++)
        eval_terms[slot].values[i] = sign * MAX_TERM_VALUE;
    InitializeEvaluation();
    for (const char *suite : {"wac.epd", "bratko-kopec.epd", "kaufman.epd", "london1851.fens",
                              "tatamast22.fens", "san_positions.epd"}) {
      for (const std::string &fen : ReadSuite(suite)) {
        SearchTree *tree = SetBoardFromFen(fen);
        tree->status[1] = tree->status[0];
        tree->pawn_entry.key = 0;
        int score = FullEvaluate(tree);
        EXPECT_LE(std::abs(score), MATE_BOUND) << sign << " " << fen;
      }
    }
  }
  for (int slot = 0; slot < EVAL_TERM_SLOTS; slot++)
    for (int i = 0; i < int(saved[slot].size()); i++) eval_terms[slot].values[i] = saved[slot][i];
  InitializeEvaluation();
}

TEST(EvaluateDriver, LazyExitSkipsPieceTermsOutsideTheWindow) {
  SearchTree *tree = SetPosition("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
  const int full = FullEvaluate(tree);
  // Far below alpha: the piece terms cannot bring it back, so they are skipped.
  const int lazy = Evaluate(tree, 1, wtm, 5000, 5001);
  tree->tropism[white] = tree->tropism[black] = 0;
  const int pieces =
      EvaluateAll(tree, white) - EvaluateAll(tree, black) + EvaluateKnights(tree, white) -
      EvaluateKnights(tree, black) + EvaluateBishops(tree, white) - EvaluateBishops(tree, black) +
      EvaluateRooks(tree, white) - EvaluateRooks(tree, black) + EvaluateQueens(tree, white) -
      EvaluateQueens(tree, black) + EvaluateKings(tree, 1, white) - EvaluateKings(tree, 1, black) +
      EvaluateMobility(tree, white) - EvaluateMobility(tree, black);
  EXPECT_EQ(full, lazy + pieces);
}

/* Pawn structure */

TEST(EvaluatePawnStructure, HandCheckedEntries) {
  // No pawns: every king shield is three open-file values.
  SearchTree *tree = SetPosition("4k3/8/8/8/8/8/8/4K3 w - -");
  FullEvaluate(tree);
  // (The pawnless position never reuses a stored entry: key 0 marks a cleared one.)
  EXPECT_EQ(tree->pawn_entry.score, 0);
  EXPECT_EQ(tree->pawn_entry.open_files, 255);
  EXPECT_EQ(tree->pawn_entry.pawn_balance, 64);
  EXPECT_EQ(tree->pawn_entry.king_shield[0][white], 4 + 5 + 6);
  EXPECT_EQ(tree->pawn_entry.king_shield[1][black], 4 + 4 + 4);
  EXPECT_EQ(tree->pawn_entry.king_shield[3][black], 6 + 5 + 4);

  // Two pawns on one file and none beside: both isolated (weak 20), not doubled.
  tree = SetPosition("4k3/8/8/8/4P3/4P3/8/4K3 w - -");
  FullEvaluate(tree);
  EXPECT_EQ(tree->pawn_entry.weak_pawns[white], 2);
  EXPECT_EQ(tree->pawn_entry.score, 10 + 13 - 20);
  EXPECT_EQ(tree->pawn_entry.passed[white], 1 << 4);
  EXPECT_EQ(tree->pawn_entry.open_files, 255 & ~(1 << 4));

  // A blocked pawn on the sixth with a free neighbour behind is a hidden passer.
  tree = SetPosition("4k3/1p6/1P6/P7/8/8/8/4K3 w - -");
  FullEvaluate(tree);
  EXPECT_EQ(tree->pawn_entry.pawn_flags2[white], 1 << 1);
  tree = SetPosition("4k3/pp6/1P6/P7/8/8/8/4K3 w - -");
  FullEvaluate(tree);
  EXPECT_EQ(tree->pawn_entry.pawn_flags2[white], 0);

  // Doubled pawns with a neighbour: each pays doubled [2]; c3 defends d4 (balance 65).
  tree = SetPosition("4k3/8/8/8/3P4/2PP4/8/4K3 w - -");
  FullEvaluate(tree);
  EXPECT_EQ(tree->pawn_entry.pawn_balance, 65);
  EXPECT_EQ(tree->pawn_entry.weak_pawns[white], 0);
  // Tables c3 1 + d3 10 + d4 13, doubled 2 x 5, duo c3-d3 paid to each of the two.
  EXPECT_EQ(tree->pawn_entry.score, 1 + 10 + 13 - 2 * 5 + 2 * 2);
}

TEST(EvaluatePawnStructure, BackwardIsolatedAndCandidatePawns) {
  // d3 cannot advance past e5's guard and no pawn can come to defend it:
  // backward. e5 stands alone: isolated. c4 is passed.
  SearchTree *tree = SetPosition("4k3/8/8/4p3/2P5/3P4/8/4K3 w - -");
  FullEvaluate(tree);
  EXPECT_EQ(tree->pawn_entry.weak_pawns[white], 1);
  EXPECT_EQ(tree->pawn_entry.weak_pawns[black], 1);
  EXPECT_EQ(tree->pawn_entry.passed[white], 1 << 2);
  EXPECT_EQ(tree->pawn_entry.candidates[white], 0);
  // c4 3 + d3 10, one weak pawn 10.
  // White c4 3 + d3 10 - weak 10; black e5 13 - weak 10.
  EXPECT_EQ(tree->pawn_entry.score, (3 + 10 - 10) - (13 - 10));

  // c4 against d6 with d4 beside it: one supporter for one attacker, a
  // candidate; counted as an outside candidate on one wing (race bit 16).
  tree = SetPosition("4k3/8/3p4/8/2PP4/8/8/4K3 w - -");
  FullEvaluate(tree);
  EXPECT_EQ(tree->pawn_entry.candidates[white], 1 << 2);
  EXPECT_EQ(tree->pawn_entry.passed[white], 0);
  EXPECT_EQ(tree->pawn_entry.race_flags, 16);
  EXPECT_EQ(EvaluatePassedPawns(tree, white), 100 / 2);
}

TEST(EvaluatePawnStructure, KingShieldWithPawnsAndStorm) {
  // White f2 g2 h3, black h5: f 0, g 0, h: storm rank 4 -> 1, own on the third 1.
  SearchTree *tree = SetPosition("6k1/8/8/7p/8/7P/5PP1/6K1 w - -");
  FullEvaluate(tree);
  const int half_open_f = 3 / 2, half_open_g = 4 / 2;
  EXPECT_EQ(tree->pawn_entry.king_shield[0][white], half_open_f + half_open_g + (1 + 1));
}

/* Passed pawns and races */

TEST(EvaluatePassers, HandCheckedScores) {
  struct Case {
    const char *fen;
    int white_score;
  } cases[] = {
      // a2 and h2 against a bare king: 12 + 12, outside on both wings 200, split (6 - 1) x 50.
      {"4k3/8/8/8/8/8/P6P/4K3 w - -", 12 + 12 + 200 + 250},
      // b4 c4 d4: 3 x 48, two connected pairs 2 x 40, outside on both wings 200.
      {"4k3/8/8/8/1PPP4/8/8/4K3 w - -", 3 * 48 + 2 * 40 + 200},
      // A blockaded passer on e5 (e6 held by a knight): 72 - 36; a lone
      // passer counts as outside on one wing only: 100.
      {"4k3/8/4n3/4P3/8/8/8/4K3 w - -", 72 - 36 + 100},
      // Supported by the king beside it in the endgame: 72 + 40.
      {"4k3/8/8/3KP3/8/8/8/8 w - -", 72 + 40 + 100},
      // The king behind the pawn's rank gives no support.
      {"4k3/8/8/4P3/3K4/8/8/8 w - -", 72 + 100},
  };
  for (const Case &c : cases) {
    SearchTree *tree = SetPosition(c.fen);
    FullEvaluate(tree);
    EXPECT_EQ(EvaluatePassedPawns(tree, white), c.white_score) << c.fen;
  }
}

TEST(EvaluatePassers, RacesWonByRule) {
  struct Case {
    const char *fen;
    int race;
  } cases[] = {
      {"4k3/8/4K3/4P3/8/8/8/8 w - -", 525},
      {"4k3/8/4K3/4P3/8/8/8/8 b - -", 525},
      {"8/1K6/P7/8/8/8/8/7k w - -", 525},
      {"8/1K6/P7/8/8/8/8/7k b - -", 525},
      // A runner the bare king cannot catch: d = 7 - 1 - 1 = 5, 525 + 50 - 50.
      {"8/8/8/8/8/8/P7/N3K2k w - -", 525},
      {"8/8/8/8/8/8/P7/N3K2k b - -", 525},
      // Black's mirror image scores for black.
      {"n3k2K/p7/8/8/8/8/8/8 b - -", -525},
      // The king catches the pawn: no race score.
      {"8/8/8/8/8/2k5/P7/N3K3 w - -", 0},
  };
  for (const Case &c : cases) {
    SearchTree *tree = SetPosition(c.fen);
    FullEvaluate(tree);
    EXPECT_EQ(EvaluatePassedPawnRaces(tree, wtm), c.race) << c.fen;
  }
}

/* Pieces and mobility */

TEST(EvaluatePieces, BishopsAndQueensHandChecked) {
  SearchTree *tree = SetPosition("4k3/B7/1p6/8/8/8/8/4K3 w - -");
  FullEvaluate(tree);
  EXPECT_EQ(EvaluateBishops(tree, white), -174);  // shut in on a7 by b6
  tree = SetPosition("4k3/8/8/8/8/1P6/b7/4K3 b - -");
  FullEvaluate(tree);
  EXPECT_EQ(EvaluateBishops(tree, black), -174);
  // Queen a7 beside its rook on the seventh: table -20, +50, tropism 7 - 2 x 4.
  tree = SetPosition("4k3/Q1R2ppp/8/8/8/8/8/4K3 w - -");
  FullEvaluate(tree);
  ASSERT_EQ(tree->attack_material[white], 1);
  EXPECT_EQ(EvaluateQueens(tree, white), -20 + 50 - 1);
  // Five pawns and the queen on the far wing from the enemy king.
  tree = SetPosition("6k1/8/8/8/8/8/PPPPP3/Q3K3 w - -");
  FullEvaluate(tree);
  EXPECT_EQ(EvaluateQueens(tree, white), -20 - 30);
}

TEST(EvaluatePieces, KnightsHandChecked) {
  struct Case {
    const char *fen;
    int knights;
  } cases[] = {
      // a3, all four targets held by own men, three enemy pawns a-d, king g8: 10 below -30.
      {"6k1/ppp5/8/1P6/2P5/N7/2P5/1R2K3 w - -", -30 - 10},
      // b1 holds -29: no edge treatment.
      {"6k1/8/8/8/8/8/8/1N2K3 w - -", -29},
      // d5 supported by e4 with no black pawn able to chase it: outpost 24.
      {"4k3/8/8/3N4/4P3/8/8/4K3 w - -", 0 + 24},
      // A black pawn on c7 can still chase it away.
      {"4k3/2p5/8/3N4/4P3/8/8/4K3 w - -", 0},
  };
  for (const Case &c : cases) {
    SearchTree *tree = SetPosition(c.fen);
    FullEvaluate(tree);
    EXPECT_EQ(EvaluateKnights(tree, white), c.knights) << c.fen;
  }
}

TEST(EvaluatePieces, RooksHandChecked) {
  struct Case {
    const char *fen;
    int rooks;
  } cases[] = {
      // d1 on the only open file (one open file): 40; no half-open bonus on top.
      {"4k3/ppp1pppp/8/8/8/8/PPP1PPPP/3RK3 w - -", 40},
      // d1 behind black's d-pawn only: half open 10, the open a-file out of reach 16.
      {"4k3/1ppppppp/8/8/8/8/1PP1PPPP/2KR4 w - -", 10 - 16},
      // Seventh rank with black pawns there, each rook beside the other;
      // five open files: a 10, b 13.
      {"4k3/RR3ppp/8/8/8/8/8/4K3 w - -", 10 + 13 + 2 * (24 + 10)},
  };
  for (const Case &c : cases) {
    SearchTree *tree = SetPosition(c.fen);
    FullEvaluate(tree);
    EXPECT_EQ(EvaluateRooks(tree, white), c.rooks) << c.fen;
  }
}

TEST(EvaluatePieces, TropismOnlyWithAttackingMaterialExceptTheQueensOwnKing) {
  // White has a queen and 14 units: attacking material.
  SearchTree *tree = SetPosition("6k1/8/8/8/8/8/8/Q3K1NN w - -");
  FullEvaluate(tree);
  ASSERT_EQ(tree->attack_material[white], 1);
  tree->tropism[white] = tree->tropism[black] = 0;
  EvaluateQueens(tree, white);
  // a1 to g8 is distance 7: term 63[7] = 2; a1 to e1 is 4: table 0.
  EXPECT_EQ(tree->tropism[white], 2);
  EXPECT_EQ(tree->tropism[black], 0);
  // Without attacking material only the queen's own-king step moves tropism.
  tree = SetPosition("6k1/8/8/8/8/8/8/3QK3 w - -");
  FullEvaluate(tree);
  ASSERT_EQ(tree->attack_material[white], 0);
  tree->tropism[white] = tree->tropism[black] = 0;
  EvaluateQueens(tree, white);
  EXPECT_EQ(tree->tropism[white], 0);
  EXPECT_EQ(tree->tropism[black], -2);
}

TEST(EvaluatePieces, MobilityCountsTheBishopsOwnSquare) {
  // A bishop on a1 shut in by its own pawn on b2: s = ring 0 weight 1 for a1 only.
  SearchTree *tree = SetPosition("4k3/8/8/8/8/8/1P6/B3K3 w - -");
  FullEvaluate(tree);
  EXPECT_EQ(EvaluateMobility(tree, white), 1 - 16);
}

/* King safety and development */

TEST(EvaluateKingsAndDevelopment, HandChecked) {
  // Middlegame king on g1 shutting in its h1 rook, black without attacking material.
  SearchTree *tree = SetPosition("rnb1kbn1/8/8/8/8/8/8/Q2R2KR w - -");
  FullEvaluate(tree);
  ASSERT_EQ(tree->endgame, 0);
  ASSERT_EQ(tree->attack_material[black], 0);
  EXPECT_EQ(EvaluateKings(tree, 1, white), -40);

  tree = SetPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  FullEvaluate(tree);
  EXPECT_EQ(EvaluateDevelopment(tree, 1, white), -20);
  tree->status[2] = tree->status[1];
  tree->status[2].castle[white] = -1;  // castled in the tree
  EXPECT_EQ(EvaluateDevelopment(tree, 2, white), 0);
  tree->status[2].castle[white] = 1;  // queen-side right lost, black has a queen
  EXPECT_EQ(EvaluateDevelopment(tree, 2, white), -3 * 20 / 2);
  tree->status[2].castle[white] = 0;
  EXPECT_EQ(EvaluateDevelopment(tree, 2, white), -3 * 20);
  // Knights at home beside their rooks, pawns on both wings: 2 x -12 + 36.
  EXPECT_EQ(EvaluateAll(tree, white), -24 + 36);

  // The thematic block: d4, c2 and a knight on c3 without e4.
  tree = SetPosition("4k3/pppppppp/8/8/3P4/2N5/PPP1PPPP/4K3 w - -");
  tree->status[1].castle[white] = tree->status[0].castle[white] = 0;
  FullEvaluate(tree);
  EXPECT_EQ(EvaluateDevelopment(tree, 1, white), -12);
}

TEST(EvaluateKingsAndDevelopment, KingSafetyFromShieldAndTropism) {
  Root();  // king_safety is built there
  const struct {
    const char *fen;
    int tropism_in, king, tropism_out;
  } cases[] = {
      // Shield f 0 + g 1 (pawn on the third) + h 6 (storm 2, no own pawn 4) = 7;
      // king_safety[7][5] = 149 x 105 / 100 - 100 = 56; 7 x 6 with a queen.
      {"r2q1rk1/5pp1/8/8/7p/6P1/5P2/R2Q1RK1 w - -", 5, -(56 + 7 * 6), 5},
      // h3 storms the king's front square: shield 8, tropism 5 + 3;
      // king_safety[8][8] = 156 x 132 / 100 - 100 = 105.
      {"r2q1rk1/5pp1/8/8/8/6Pp/5P2/R2Q1RK1 w - -", 5, -(105 + 8 * 6), 8},
      // Tropism is clamped to 15.
      {"r2q1rk1/5pp1/8/8/7p/6P1/5P2/R2Q1RK1 w - -", 40, -(king_safety[7][15] + 7 * 6), 15},
  };
  for (const auto &c : cases) {
    SearchTree *tree = SetPosition(c.fen);
    FullEvaluate(tree);
    ASSERT_EQ(tree->endgame, 0) << c.fen;
    ASSERT_EQ(tree->attack_material[black], 1) << c.fen;
    tree->tropism[black] = c.tropism_in;
    EXPECT_EQ(EvaluateKings(tree, 1, white), c.king) << c.fen;
    EXPECT_EQ(tree->tropism[black], c.tropism_out) << c.fen;
  }
  // The trojan-horse threat, when it is being watched for.
  SearchTree *tree = SetPosition("r2q1rk1/5pp1/8/8/8/6P1/5P2/R2Q1RK1 w - -");
  FullEvaluate(tree);
  tree->tropism[black] = 0;
  const int quiet = EvaluateKings(tree, 1, white);
  shared->trojan_check = 1;
  shared->root_wtm = white;
  tree->tropism[black] = 0;
  EXPECT_EQ(EvaluateKings(tree, 1, white), quiet - 600);
  shared->trojan_check = 0;
}

TEST(EvaluateKingsAndDevelopment, ShieldIndexWithCastlingRightsIsAtLeastThree) {
  // Both rights kept, perfect shields on both wings and in the centre.
  SearchTree *tree = SetPosition("r2qk2r/pppppppp/8/8/8/8/PPPPPPPP/R2QK2R w KQkq -");
  FullEvaluate(tree);
  ASSERT_EQ(tree->attack_material[black], 1);
  ASSERT_EQ(tree->pawn_entry.king_shield[1][white], 0);
  tree->tropism[black] = 0;
  // No trapped rook (king on e1); shield index 3 (not 0), tropism 0.
  EXPECT_EQ(EvaluateKings(tree, 1, white), -(king_safety[3][0] + 3 * 6));
}

/* Winning chances, mates and draws */

TEST(EvaluateEndings, WinningChancesAndMates) {
  struct Case {
    const char *fen;
    int white_can_win;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/2B1K3 w - -", 0},    // lone bishop
      {"8/8/8/8/4K3/8/8/kb5R w - -", 1},     // rook v bishop, king on the edge
      {"8/8/8/8/3k4/8/4K3/1b5R w - -", 0},   // ... king in the middle
      {"4k3/8/8/8/8/8/8/1N2K1N1 w - -", 0},  // two knights
      {"k7/8/8/8/8/8/8/1N2KB2 w - -", 1},    // bishop and knight
      {"7k/8/8/8/8/8/7P/4KB2 w - -", 0},     // wrong rook pawn
      {"k7/8/8/8/8/8/P7/4KB2 w - -", 1},     // right rook pawn
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", 1},    // pawn ending
      {"4k3/8/8/8/8/8/4P3/3bK3 w - -", 0},   // a lone pawn against a piece
      {"k6r/8/3K4/4P3/8/8/8/1R6 w - -", 1},  // rook and pawn, king in front
      {"4k2r/8/3K4/4P3/8/8/8/R7 w - -", 0},  // ... the defender blocks the pawn
  };
  for (const Case &c : cases) {
    SearchTree *tree = SetPosition(c.fen);
    EXPECT_EQ(EvaluateWinningChances(tree, white), c.white_can_win) << c.fen;
  }
  // Bishop and knight drive the king to the bishop's corner: 99 on a8 (light f1 bishop).
  SearchTree *tree = SetPosition("k7/8/8/8/8/8/8/1N2KB2 w - -");
  EXPECT_EQ(EvaluateMate(tree, white), 99);
  tree = SetPosition("7k/8/8/8/8/8/8/1NB1K3 w - -");  // dark c1 bishop: h8 is its corner
  EXPECT_EQ(EvaluateMate(tree, white), 99);
}

TEST(EvaluateEndings, RookPawnRaceCountsTheGamesSideToMove) {
  // The node is white to move in both cases; only the game's side differs.
  // With black to move in the game the king reaches a8 first.
  struct Case {
    int game_wtm;
    int white_can_win;
  } cases[] = {{white, 1}, {black, 0}};
  int scores[2] = {};
  for (const Case &c : cases) {
    SearchTree *tree = SetPosition("8/2k5/P7/1K6/8/8/8/8 w - -");
    wtm = c.game_wtm;
    EXPECT_EQ(EvaluateWinningChances(tree, white), c.white_can_win) << c.game_wtm;
    scores[c.game_wtm] = Evaluate(tree, 1, white, -EVALUATE_FULL_WINDOW, EVALUATE_FULL_WINDOW);
  }
  EXPECT_GT(scores[white], 100);
  EXPECT_EQ(scores[black], 0);
}

TEST(EvaluateEndings, NobodyCanWinClampsToTheDrawScore) {
  SearchTree *tree = SetPosition("4k2r/8/3K4/4P3/8/8/8/R7 w - -");
  EXPECT_EQ(FullEvaluate(tree), 0);
  shared->draw_score[white] = 12;
  EXPECT_EQ(FullEvaluate(tree), 12);
  shared->draw_score[white] = 0;
  // The defender out of the way: white may win and keeps its score.
  tree = SetPosition("k6r/8/3K4/4P3/8/8/8/1R6 w - -");
  EXPECT_GT(FullEvaluate(tree), 100);
}

TEST(EvaluateEndings, DrawnByMaterial) {
  struct Case {
    const char *fen;
    int drawn;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/1N2K1b1 w - -", 2},    // knight against bishop
      {"4k3/8/8/8/8/8/8/1BB1K1b1 w - -", 0},   // two bishops against one
      {"4k3/8/8/8/8/8/8/1N2K1N1 w - -", 2},    // two knights
      {"4k1nn/8/8/8/8/8/8/1N2K1B1 w - -", 1},  // six units each
      {"4k3/p7/8/8/8/8/8/1N2K1b1 w - -", 0},   // pawns on the board
  };
  for (const Case &c : cases) {
    SearchTree *tree = SetPosition(c.fen);
    EXPECT_EQ(Drawn(tree, 0), c.drawn) << c.fen;
  }
  SearchTree *tree = SetPosition("4k3/8/8/8/8/8/8/1N2K1b1 w - -");
  EXPECT_EQ(Drawn(tree, 50), 0);  // not scored as a draw
}

/* Search-start settings */

TEST(PreEvaluate, TrojanWatchAndTableClearing) {
  const int options = shared ? shared->display_options.load() : 0;
  SetPosition("7k/8/7p/6B1/7P/8/8/3QK2R w - -");
  shared->display_options = 4095;
  const struct {
    const char *fen;
    int fifty, trojan;
    const char *printed;
  } cases[] = {
      {"7k/8/7p/6B1/7P/8/8/3QK2R w - -", 0, 1,
       "              trojan check enabled\n              clearing hash tables\n"},
      {"7k/8/7p/6B1/7P/8/8/3QK2R w - -", 0, 1, ""},
      {"7k/8/7p/8/7P/8/6B1/3QK2R w - -", 0, 0, "              clearing hash tables\n"},
      {"7k/8/7p/8/7P/8/6B1/3QK2R w - -", 81, 0,
       "              clearing hash tables (50 moves fix)\n"},
      {"7k/8/7p/8/7P/8/6B1/3QK2R w - -", 80, 0, ""},
  };
  for (const auto &c : cases) {
    SearchTree *tree = SetPosition(c.fen);
    tree->status[0].fifty_moves = static_cast<uint8_t>(c.fifty);
    // A stored pawn entry survives only when the trojan state holds.
    FullEvaluate(tree);
    const uint64_t key = tree->position.pawn_hash_key;
    testing::internal::CaptureStdout();
    PreEvaluate(tree);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.fen << " " << c.fifty;
    EXPECT_EQ(shared->trojan_check, c.trojan) << c.fen;
    PawnHashEntry entry;
    const bool cleared = !strcmp(c.printed, "              clearing hash tables\n") ||
                         strstr(c.printed, "trojan check enabled");
    EXPECT_EQ(PawnHashRead(key, &entry) == 0, cleared) << c.fen << " " << c.fifty;
    tree->status[0].fifty_moves = 0;
  }
  shared->trojan_check = 0;
  shared->display_options = options;
}

/* Symmetry and the pawn hash table */

// Scores of a position and its three mirror images, each from the side to
// move's view: they must agree.
struct Mirrors {
  int original, flopped, flipped, flipped_flopped;
};

Mirrors EvaluateMirrors(const std::string &fen) {
  SearchTree *tree = SetPosition(fen);
  for (int ply = 0; ply <= 1; ply++)
    tree->status[ply].castle[white] = tree->status[ply].castle[black] = 0;
  Mirrors m{};
  tree->pawn_entry.key = 0;
  m.original = FullEvaluate(tree);
  Flop(tree);
  tree->pawn_entry.key = 0;
  m.flopped = FullEvaluate(tree);
  Flip(tree);
  tree->pawn_entry.key = 0;
  m.flipped_flopped = FullEvaluate(tree);
  Flop(tree);
  tree->pawn_entry.key = 0;
  m.flipped = FullEvaluate(tree);
  return m;
}

// Where the terms themselves are one-sided the mirror images may differ:
// castling and the thematic pattern (castling rights are cleared here, as
// the evaluation test does), the trojan-horse threat (king side only; off
// here), the draw score (white's is used throughout; 0 here), three or more
// bishops of one side (the first two found pair up; skipped) and, in pawn
// races, the catch flag taken from the highest passed file only (no
// position of these suites reaches it).
bool OneSided(SearchTree *tree) {
  const Position &p = tree->position;
  return p.TotalBishops[white] > 2 || p.TotalBishops[black] > 2;
}

TEST(EvaluateSymmetry, TestSuitesScoreAlikeUnderFlipAndFlop) {
  int checked = 0;
  for (const char *suite : {"wac.epd", "bratko-kopec.epd", "kaufman.epd"}) {
    for (const std::string &fen : ReadSuite(suite)) {
      SetPosition(fen);
      if (OneSided(Root())) continue;
      Mirrors m = EvaluateMirrors(fen);
      EXPECT_EQ(m.original, m.flopped) << suite << ": " << fen;
      EXPECT_EQ(m.original, m.flipped) << suite << ": " << fen;
      EXPECT_EQ(m.original, m.flipped_flopped) << suite << ": " << fen;
      checked++;
    }
  }
  EXPECT_GT(checked, 300);
}

TEST(EvaluatePawnHash, TableGivesTheSameScoresAsFreshEvaluation) {
  std::vector<std::string> fens = ReadSuite("wac.epd");
  ASSERT_GT(fens.size(), 250u);
  Root();
  std::vector<int> fresh;
  PawnHashSlot *table = pawn_hash_table;
  pawn_hash_table = nullptr;  // every pawn structure evaluated afresh
  for (const std::string &fen : fens) fresh.push_back(FullEvaluate(SetPosition(fen)));
  pawn_hash_table = table;
  memset(static_cast<void *>(pawn_hash_table), 0, sizeof(PawnHashSlot) * pawn_hash_table_size);
  // Twice through: the first pass fills the table, the second reads it.
  for (int pass = 0; pass < 2; pass++)
    for (size_t i = 0; i < fens.size(); i++)
      EXPECT_EQ(FullEvaluate(SetPosition(fens[i])), fresh[i]) << pass << " " << fens[i];
}

TEST(EvaluatePawnHash, ForeignEntryStaysOnTheBoard) {
  // An entry that claims passed pawns on files where the side has none (as
  // a torn or foreign entry could) must not send any scan off the board.
  SearchTree *tree = SetPosition("4k3/8/8/8/8/8/4P3/R3K3 w - -");
  FullEvaluate(tree);
  const int honest = FullEvaluate(tree);
  tree->pawn_entry.passed[white] = 0xff;
  tree->pawn_entry.passed[black] = 0xff;
  tree->pawn_entry.pawn_flags2[white] = 0;
  const int with_foreign = FullEvaluate(tree);
  // Files without a pawn are ignored, so only the real e-pawn counts.
  EXPECT_EQ(with_foreign, honest);
}

}  // namespace

/* Benchmark (not run by default): evaluations per second over the suites.
   build-eval/tests/unit_tests --gtest_also_run_disabled_tests \
       --gtest_filter=EvaluateBenchmark.* */

TEST(EvaluateBenchmark, DISABLED_EvaluationsPerSecond) {
  std::vector<std::string> fens;
  for (const char *suite : {"wac.epd", "bratko-kopec.epd", "kaufman.epd"})
    for (const std::string &fen : ReadSuite(suite)) fens.push_back(fen);
  std::vector<Position> positions;
  std::vector<int> sides;
  for (const std::string &fen : fens) {
    positions.push_back(SetPosition(fen)->position);
    sides.push_back(wtm);
  }
  SearchTree *tree = Root();
  const int rounds = 2000;
  for (int fresh = 1; fresh >= 0; fresh--) {
    memset(static_cast<void *>(pawn_hash_table), 0, sizeof(PawnHashSlot) * pawn_hash_table_size);
    long long checksum = 0;
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; round++)
      for (size_t i = 0; i < positions.size(); i++) {
        tree->position = positions[i];
        if (fresh) tree->pawn_entry.key = 0, tree->position.pawn_hash_key ^= round + 1;
        checksum += Evaluate(tree, 1, sides[i], -EVALUATE_FULL_WINDOW, EVALUATE_FULL_WINDOW);
      }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double calls = double(rounds) * positions.size();
    printf("%s: %zu positions x %d rounds, %.0f evaluations/second (%.1f ns each), checksum %lld\n",
           fresh ? "pawn structure evaluated every call" : "pawn table hits", positions.size(),
           rounds, calls / seconds, 1e9 * seconds / calls, checksum);
  }
}
