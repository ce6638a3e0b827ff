// The host glue's conversions between the engine's and the kit's codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "epd/eghost.h"
#include "epd/epdglue.h"
#include "epd/epdkit.h"
#include "interface/init.h"

// Checks the glue that carries scores, pieces, moves, positions and game histories between the
// engine and the EPD kit. The kit holds a current position of its own: SetKitPosition loads it
// from text and KitPosition reads it back, so a test can set up one side, call a conversion and
// look at the other. The engine's side is the fixture's tree_ and state_ plus globals such as wtm,
// initial_position and history_file, which tests change directly. The fixture starts the kit
// before a test body runs and ends it afterwards.
class HostGlueTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    EPDInit();
    EGDefaults();
    state_->move_number = 1;
  }
  void TearDown() override { EPDTerm(); }

  // The kit allocates the text, so it is copied into a string before being given back to
  // EPDMemoryFree.
  static std::string KitPosition() {
    char *text = EPDGenBasicCurrent();
    std::string result = text;
    EPDMemoryFree(text);
    return result;
  }
  // Decoding only builds a record; EPDRealize makes it the kit's current position, after which the
  // record can be released. A failed ASSERT leaves only this helper, so the calling test would go
  // on with the kit's previous position.
  static void SetKitPosition(const std::string &epd) {
    EPDRecord *record = EPDDecode(epd.c_str());
    ASSERT_NE(record, nullptr) << epd;
    EPDRealize(record);
    EPDReleaseEPD(record);
  }
};

// Scores up to 32702 either way pass unchanged. Beyond that, positive scores go up to an even
// number, capped at 32766 (32703 gives 32704), and negative ones go up to an odd number (-32704
// gives -32703).
TEST(HostScore, MateScoresKeepTheirParityInSixteenBits) {
  const struct {
    int32_t host;
    int16_t epd;
  } cases[] = {{0, 0},           {100, 100},        {-100, -100},      {32702, 32702},
               {-32702, -32702}, {32703, 32704},    {32765, 32766},    {32766, 32766},
               {32767, 32766},   {-32703, -32703},  {-32704, -32703},  {-32766, -32765},
               {-32768, -32767}, {MATE - 3, 32766}, {3 - MATE, -32765}};
  for (const auto &c : cases) EXPECT_EQ(EGMapFromHostScore(c.host), c.epd) << c.host;
}

TEST_F(HostGlueTest, PiecesAndColoursMapBothWays) {
  // Host codes are signed by colour, so running from -king to king covers both sides and the empty
  // square.
  for (int piece = -king; piece <= king; piece++)
    EXPECT_EQ(EGMapToHostCP(EGMapFromHostCP(piece)), piece);
  EXPECT_EQ(EGMapFromHostCP(pawn), EPD_WP);
  EXPECT_EQ(EGMapFromHostCP(-king), EPD_BK);
  EXPECT_EQ(EGMapFromHostCP(empty), EPD_VACANT);
  // The border code has no host counterpart, so this mapping goes one way only and the round trip
  // above has to start from host codes.
  EXPECT_EQ(EGMapToHostCP(EPD_BORDER), empty);
  EXPECT_EQ(EGMapFromHostColor(white), EPD_WHITE);
  EXPECT_EQ(EGMapToHostColor(EPD_BLACK), black);
}

TEST_F(HostGlueTest, HostMovesGetTheKitsSpecialKind) {
  const struct {
    const char *epd;
    int from, to, piece, promote;
    int16_t special, captured;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", E1, G1, king, 0, EPD_SPECIAL_CASTLE_KING, EPD_VACANT},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", E8, C8, king, 0, EPD_SPECIAL_CASTLE_QUEEN, EPD_VACANT},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", E1, F1, king, 0, EPD_SPECIAL_NONE, EPD_VACANT},
      {"3n1k2/4P3/8/8/8/8/8/4K3 w - -", E7, E8, pawn, queen, EPD_SPECIAL_PROMOTE_QUEEN, EPD_VACANT},
      {"3n1k2/4P3/8/8/8/8/8/4K3 w - -", E7, D8, pawn, knight, EPD_SPECIAL_PROMOTE_KNIGHT, EPD_BN},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", E5, D6, pawn, 0, EPD_SPECIAL_EN_PASSANT, EPD_VACANT},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - -", E5, E6, pawn, 0, EPD_SPECIAL_NONE, EPD_VACANT},
  };
  for (const auto &c : cases) {
    SetKitPosition(c.epd);
    // The fourth argument is 0 in all rows, even where the pawn takes the knight on d8, so the
    // expected EPD_BN has to come from the kit's position. That is why the position is set first.
    // En passant expects EPD_VACANT because d6 itself is empty.
    EPDMove move = EGMapFromHostMove(MakeMoveWord(c.from, c.to, c.piece, 0, c.promote));
    EXPECT_EQ(move.special, c.special) << c.epd << " " << c.from << "-" << c.to;
    EXPECT_EQ(move.from, c.from);
    EXPECT_EQ(move.to, c.to);
    // The move word names a plain king even when black castles; the coloured piece is the one
    // standing on the from square.
    EXPECT_EQ(move.moving, EPDFetchCP(int16_t(c.from)));
    EXPECT_EQ(move.captured, c.captured);
    EXPECT_EQ(move.flags, 0);
  }
}

TEST_F(HostGlueTest, HostPositionsBecomeKitPositions) {
  const struct {
    const char *fen, *epd;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b Kq", "r3k2r/8/8/8/8/8/8/R3K2R b Kq -"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "4k3/8/8/3pP3/8/8/8/4K3 w - d6"},
  };
  for (const auto &c : cases) {
    SetFen(c.fen);
    EGGetIndexedHostPosition(tree_, wtm);
    EXPECT_EQ(KitPosition(), c.epd);
  }
  // A side that castled during a search has a negative value: no rights.
  SetFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq");
  tree_->status[0].castle[white] = -1;
  EGGetIndexedHostPosition(tree_, wtm);
  EXPECT_EQ(KitPosition(), "r3k2r/8/8/8/8/8/8/R3K2R w kq -");
}

TEST_F(HostGlueTest, KitPositionsBecomeTheEnginesRootWithItsMemoryCleared) {
  SetFen("r3k2r/pp6/8/8/8/8/8/R3K2R b Kq");
  const Position expected = tree_->position;
  const PlyStatus expected_status = tree_->status[0];
  // Wipes the position that SetFen built, after copying it as the expected result, so that a match
  // below can only come from EGPutHostPosition. The killers, ponder move, game_over and last_pv
  // then get leftovers that it must clear.
  InitializeChessBoard(&tree_->status[0]);
  for (int ply = 0; ply < MAXPLY; ply++) tree_->killers[ply] = {123, 456};
  ponder_move = 77;
  game_over = 1;
  last_pv.pathl = 5;
  SetKitPosition("r3k2r/pp6/8/8/8/8/8/R3K2R b Kq - hmvc 7; fmvn 30;");
  EGPutHostPosition();
  EXPECT_EQ(wtm, black);
  // The game's record starts here: move 1 with white's pass before black's
  // first move, the record's counters in the start's FEN.
  EXPECT_EQ(state_->move_number, 1);
  EXPECT_STREQ(initial_position, "r3k2r/pp6/8/8/8/8/8/R3K2R b Kq - 7 30");
  EXPECT_EQ(tree_->status[0].fifty_moves, 7);
  EXPECT_EQ(tree_->status[0].castle[white], expected_status.castle[white]);
  EXPECT_EQ(tree_->status[0].castle[black], expected_status.castle[black]);
  EXPECT_EQ(tree_->position.hash_key, expected.hash_key);
  EXPECT_EQ(std::memcmp(tree_->position.board, expected.board, 64), 0);
  for (int ply = 0; ply < MAXPLY; ply++) {
    EXPECT_EQ(tree_->killers[ply].move1, 0);
    EXPECT_EQ(tree_->killers[ply].move2, 0);
  }
  EXPECT_EQ(ponder_move, 0);
  EXPECT_EQ(game_over, 0);
  EXPECT_EQ(last_pv.pathl, 0);
}

// Quotes and backslashes gain a backslash, while a tab turns into one space. No fixture is used
// here, so the test starts and ends the kit itself.
TEST(TagValues, QuotesAndBackslashesAreEscaped) {
  EPDInit();
  const struct {
    const char *value, *escaped;
  } cases[] = {{"plain", "plain"},
               {"a \"b\"", "a \\\"b\\\""},
               {"c:\\x", "c:\\\\x"},
               {"tab\there", "tab here"},
               {"", ""}};
  for (const auto &c : cases) {
    char *text = EGEscapeTagValue(c.value);
    EXPECT_STREQ(text, c.escaped);
    EPDMemoryFree(text);
  }
  EPDTerm();
}

TEST_F(HostGlueTest, HostHistoryBecomesAKitGame) {
  FILE *kept = history_file;
  const int kept_wtm = wtm;
  history_file = nullptr;
  EXPECT_EQ(EGEncodeHostHistory(), nullptr);
  const std::string roster =
      "[Event \"\"]\n[Site \"\"]\n[Date \"\"]\n[Round \"\"]\n[White \"\"]\n[Black \"\"]\n"
      "[Result \"\"]\n\n";
  // move_number and side tell how many slots count: two for each full move before, plus one if
  // black is to move. Move 2 with black to move means 3 slots; move 2 with white to move means 2,
  // so Nf3 and Nc6 are stale. Nf6 gives no game because white cannot play it first, and a start
  // lacking any castling right is not the initial position.
  const struct {
    std::vector<const char *> slots;
    int move_number, side;
    const char *movetext;    // null: no game
    const char *start = "";  // initial_position: the set-up start, "" none
  } cases[] = {
      {{}, 1, white, "*\n"},
      {{"e4", "e5", "Nf3"}, 2, black, "1. e4 e5 2. Nf3 *\n"},
      // Stale slots after a take-back are not this game's.
      {{"e4", "e5", "Nf3", "Nc6"}, 2, white, "1. e4 e5 *\n"},
      // A pass has no movetext, in the first slot (black began) or later.
      {{"pass", "e5", "d4"}, 2, black, nullptr},
      {{"e4", "pass", "d4"}, 2, black, nullptr},
      {{"Nf6"}, 1, black, nullptr},
      // A set-up start is the initial position only when it is one, in the
      // set-up's short form or with every field.
      {{"e4"}, 1, black, "1. e4 *\n", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq"},
      {{"e4"}, 1, black, "1. e4 *\n", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {{"e4"}, 1, black, nullptr, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"},
      {{"e4"}, 1, black, nullptr, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w  -"},
      {{"e4"}, 1, black, nullptr, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kkq"},
  };
  for (const auto &c : cases) {
    history_file = tmpfile();
    ASSERT_NE(history_file, nullptr);
    int side = white, number = 1;
    // Slots are filled in playing order, white first, and the number rises after black's slot: e4
    // and e5 go to move 1, Nf3 to move 2.
    for (const char *slot : c.slots) {
      WriteHistoryMove(slot, number, side);
      side = Flip(side);
      if (side == white) number++;
    }
    state_->move_number = c.move_number;
    wtm = c.side;
    snprintf(initial_position, sizeof(initial_position), "%s", c.start);
    char *text = EGEncodeHostHistory();
    if (c.movetext) {
      ASSERT_NE(text, nullptr) << c.movetext << c.start;
      // The movetext is followed by an empty line that closes the game, hence the extra newline.
      EXPECT_EQ(std::string(text), roster + c.movetext + "\n");
    } else {
      EXPECT_EQ(text, nullptr) << c.start;
    }
    EPDMemoryFree(text);
    fclose(history_file);
  }
  // These globals outlive the test, so the start is emptied and the saved history file and side to
  // move are put back.
  initial_position[0] = 0;
  history_file = kept;
  wtm = kept_wtm;
}
