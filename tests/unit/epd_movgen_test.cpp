// The EPD kit's move generator and its execution against published perft
// counts, the generator's fixed order, the legal-list flags, and legality.
#include <cstring>

#include "tests/unit/epd_fixture.h"
#include "tests/unit/perft_cases.h"

namespace {

using EPDPerft = EPDKitTest;

// Counts above a million take seconds each in a sanitizer build: the
// optimised build runs them (and the enumeration benchmark the start position's).
TEST_F(EPDPerft, PublishedCounts) {
  for (const PerftCase &c : kPublishedPerftCases) {
#ifndef NDEBUG
    if (c.leaves > 1000000) continue;
#endif
    SetPosition(c.fen);
    EXPECT_EQ(EPDEnumerate(static_cast<int16_t>(c.depth)), c.leaves)
        << c.fen << " depth " << c.depth;
    EXPECT_EQ(epd_kit.kit_ply, 0);
  }
}

// Every node of a small tree: execution and retraction give back the exact
// board, environment and list, and the illegal flag agrees with a fresh
// attack test of the mover's king.
void WalkAndCheck(int depth) {
  if (depth == 0) return;
  EPDGeneratePL();
  const int16_t count = epd_kit.list_count;
  EPDMove *const first = epd_kit.list_first;
  for (int16_t i = 0; i < count; i++) {
    int16_t board[64];
    memcpy(board, epd_kit.kit_board, sizeof(board));
    const EPDEnvironment env = epd_kit.kit_env;
    EPDMove *move = &first[i];
    const int16_t mover = env.active_colour;
    epd_kit.list_current = move;
    EPDExecute(move);
    const int16_t own_king =
        mover == EPD_WHITE ? epd_kit.kit_env.white_king : epd_kit.kit_env.black_king;
    ASSERT_EQ((move->flags & EPD_FLAG_ILLEGAL) != 0, EPDAttack(other_colour[mover], own_king) != 0);
    if (!(move->flags & EPD_FLAG_ILLEGAL)) WalkAndCheck(depth - 1);
    EPDRetract(move);
    ASSERT_EQ(memcmp(board, epd_kit.kit_board, sizeof(board)), 0);
    ASSERT_EQ(memcmp(&env, &epd_kit.kit_env, sizeof(env)), 0);
    ASSERT_EQ(epd_kit.list_first, first);
    ASSERT_EQ(epd_kit.list_count, count);
    ASSERT_EQ(epd_kit.list_current, move);
  }
}

TEST_F(EPDPerft, ExecuteAndRetractRestoreEveryNode) {
  for (const char *epd : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
                          "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -"}) {
    SetPosition(epd);
    WalkAndCheck(3);
  }
}

using EPDMoveGen = EPDKitTest;

TEST_F(EPDMoveGen, StartPositionOrder) {
  EPDGeneratePL();
  EXPECT_EQ(ListSAN(), (std::vector<std::string>{"Nc3", "Na3", "Nh3", "Nf3", "a3", "a4", "b3",
                                                 "b4",  "c3",  "c4",  "d3",  "d4", "e3", "e4",
                                                 "f3",  "f4",  "g3",  "g4",  "h3", "h4"}));
}

// Moves of one man in generation order, as "from to captured special".
std::vector<std::string> MovesFrom(int16_t from) {
  std::vector<std::string> moves;
  for (int16_t i = 0; i < epd_kit.list_count; i++) {
    const EPDMove &m = epd_kit.list_first[i];
    if (m.from == from)
      moves.push_back(std::to_string(m.to) + " " + std::to_string(m.captured) + " " +
                      std::to_string(m.special));
  }
  return moves;
}

TEST_F(EPDMoveGen, PromotionsAndEnPassantInOrder) {
  SetPosition("r3k3/1P6/8/8/8/8/8/4K3 w - -");
  EPDGeneratePL();
  EXPECT_EQ(MovesFrom(49), (std::vector<std::string>{"57 12 4", "57 12 5", "57 12 6", "57 12 7",
                                                     "56 9 4", "56 9 5", "56 9 6", "56 9 7"}));
  SetPosition("4k3/8/8/2PpP3/8/8/8/4K3 w - d6");
  EPDGeneratePL();
  EXPECT_EQ(MovesFrom(34), (std::vector<std::string>{"42 12 0", "43 12 1"}));
  EXPECT_EQ(MovesFrom(36), (std::vector<std::string>{"44 12 0", "43 12 1"}));
  // Black: captures towards the a-file first, then en passant the same way.
  SetPosition("4k3/8/8/8/1pPp4/8/8/4K3 b - c3");
  EPDGeneratePL();
  EXPECT_EQ(MovesFrom(25), (std::vector<std::string>{"17 12 0", "18 12 1"}));
  EXPECT_EQ(MovesFrom(27), (std::vector<std::string>{"19 12 0", "18 12 1"}));
}

TEST_F(EPDMoveGen, CastlingTestsTheKingsPath) {
  struct Case {
    const char *epd;
    bool king_side, queen_side;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/R3K2R w KQ -", true, true},
      {"4k3/8/8/8/8/8/5r2/R3K2R w KQ -", false, true},   // f1 attacked
      {"4k3/8/8/8/8/8/1r6/R3K2R w KQ -", true, true},    // only b1 attacked
      {"4k3/8/8/8/8/8/8/RN2K2R w KQ -", true, false},    // b1 occupied
      {"4k3/8/8/8/8/8/4r3/R3K2R w KQ -", false, false},  // e1 attacked
      {"r3k2r/8/8/8/8/8/8/4K3 b kq -", true, true},
      {"r3k2r/8/8/8/8/8/8/4KR2 b kq -", false, true},  // f8 attacked
  };
  for (const Case &c : cases) {
    SetPosition(c.epd);
    EPDGeneratePL();
    bool king_side = false, queen_side = false;
    for (int16_t i = 0; i < epd_kit.list_count; i++) {
      king_side |= epd_kit.list_first[i].special == EPD_SPECIAL_CASTLE_KING;
      queen_side |= epd_kit.list_first[i].special == EPD_SPECIAL_CASTLE_QUEEN;
    }
    EXPECT_EQ(king_side, c.king_side) << c.epd;
    EXPECT_EQ(queen_side, c.queen_side) << c.epd;
  }
}

TEST_F(EPDMoveGen, FindMoveIgnoresFlagsButNotTheKind) {
  SetPosition("8/4P3/8/8/8/8/8/k3K3 w - -");
  EPDMove queen = *ListMove("e8=Q");
  queen.flags = 0;
  EXPECT_NE(EPDFindMove(&queen), nullptr);
  queen.special = EPD_SPECIAL_PROMOTE_KNIGHT;
  EXPECT_EQ(EPDSameMoveRef(EPDFindMove(&queen), ListMove("e8=N")), 1);
  queen.special = EPD_SPECIAL_NONE;
  EXPECT_EQ(EPDFindMove(&queen), nullptr);
}

TEST_F(EPDMoveGen, LegalListReplacesIllegalMovesFromTheBack) {
  // Kb1 and Kb2 walk into the rook's file: h4 takes Kb1's place, h3 Kb2's.
  SetPosition("1r2k3/8/8/8/8/8/7P/K7 w - -");
  EXPECT_EQ(ListSAN(), (std::vector<std::string>{"h4", "Ka2", "h3"}));
}

TEST_F(EPDMoveGen, MoveTreeStacksTheListsOfEachPly) {
  EXPECT_EQ(epd_kit.list_first, epd_kit.move_tree);
  EXPECT_EQ(epd_kit.list_count, 20);
  for (int16_t i = 0; i < 20; i++) EXPECT_EQ(epd_kit.move_tree[i].flags, EPD_FLAG_EXECUTED);
  Play("e4");
  EXPECT_EQ(epd_kit.list_first, epd_kit.move_tree + 20);
  EXPECT_EQ(epd_kit.list_count, 20);
  Play("e5");
  EXPECT_EQ(epd_kit.list_first, epd_kit.move_tree + 40);
  EPDRetractUpdate();
  EXPECT_EQ(epd_kit.list_first, epd_kit.move_tree + 20);
  EPDCollapse();
  EPDGenMoves();
  EXPECT_EQ(epd_kit.list_first, epd_kit.move_tree);
  EXPECT_EQ(Current(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
}

TEST_F(EPDMoveGen, MateStalemateAndDisambiguationFlags) {
  Play("f3");
  Play("e5");
  Play("g4");
  for (int16_t i = 0; i < epd_kit.list_count; i++) {
    const EPDMove &m = epd_kit.list_first[i];
    const bool mate = m.from == 59 && m.to == 31;
    EXPECT_EQ(m.flags & (EPD_FLAG_MATE | EPD_FLAG_CHECK),
              mate ? EPD_FLAG_MATE | EPD_FLAG_CHECK : 0);
  }
  SetPosition("7k/5K2/8/6Q1/8/8/8/8 w - -");
  EXPECT_EQ(ListMove("Qg6")->flags, EPD_FLAG_EXECUTED | EPD_FLAG_DRAW | EPD_FLAG_STALEMATE);

  struct Case {
    const char *epd;
    int16_t from, to, flags;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/2N5/8/4K1N1 w - -", 18, 12, EPD_FLAG_NEED_FILE},
      {"4k3/8/8/8/8/2N5/8/4K1N1 w - -", 6, 12, EPD_FLAG_NEED_FILE},
      {"4k3/8/8/R7/8/8/8/R3K3 w - -", 0, 16, EPD_FLAG_NEED_RANK},
      {"4k3/8/8/R7/8/8/8/R3K3 w - -", 32, 16, EPD_FLAG_NEED_RANK},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -", 0, 9, EPD_FLAG_NEED_FILE | EPD_FLAG_NEED_RANK},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -", 16, 9, EPD_FLAG_NEED_RANK},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -", 2, 9, EPD_FLAG_NEED_FILE},
  };
  for (const Case &c : cases) {
    SetPosition(c.epd);
    bool found = false;
    for (int16_t i = 0; i < epd_kit.list_count; i++) {
      const EPDMove &m = epd_kit.list_first[i];
      if (m.from != c.from || m.to != c.to) continue;
      found = true;
      EXPECT_EQ(m.flags & (EPD_FLAG_NEED_FILE | EPD_FLAG_NEED_RANK), c.flags)
          << c.epd << " " << c.from;
    }
    EXPECT_TRUE(found) << c.epd << " " << c.from;
  }
}

TEST_F(EPDMoveGen, ExecutionKeepsTheEnvironment) {
  struct Step {
    const char *san;
    int16_t ep, halfmove, fullmove, castling;
  };
  SetPosition("r3k2r/8/8/8/8/8/PPPPPPPP/R3K2R w KQkq -");
  const Step steps[] = {
      {"e4", 20, 0, 1, 15}, {"Rh7", -1, 1, 2, 11},  // the rook leaves h8
      {"O-O", -1, 2, 2, 8}, {"Rxh2", -1, 0, 3, 8},  // castling ends white's rights
      {"d4", 19, 0, 3, 8},  {"Kd8", -1, 1, 4, 0},
  };
  for (const Step &s : steps) {
    Play(s.san);
    EXPECT_EQ(epd_kit.kit_env.ep_square, s.ep) << s.san;
    EXPECT_EQ(epd_kit.kit_env.halfmove_clock, s.halfmove) << s.san;
    EXPECT_EQ(epd_kit.kit_env.fullmove_number, s.fullmove) << s.san;
    EXPECT_EQ(epd_kit.kit_env.castling, s.castling) << s.san;
  }
  EXPECT_EQ(Current(), "r2k4/8/8/8/3PP3/8/PPP2PPr/R4RK1 w - -");
  EXPECT_EQ(epd_kit.kit_env.white_king, 6);
  EXPECT_EQ(epd_kit.kit_env.black_king, 59);
  EPDRetractAll();
  EXPECT_EQ(Current(), "r3k2r/8/8/8/8/8/PPPPPPPP/R3K2R w KQkq -");
  EXPECT_EQ(epd_kit.kit_ply, 0);
}

TEST_F(EPDMoveGen, EnPassantCaptureAndRetraction) {
  SetPosition("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  Play("exd6");
  EXPECT_EQ(Current(), "4k3/8/3P4/8/8/8/8/4K3 b - -");
  EPDRetractUpdate();
  EXPECT_EQ(Current(), "4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  SetPosition("4k3/8/8/8/3pP3/8/8/4K3 b - e3");
  Play("dxe3");
  EXPECT_EQ(Current(), "4k3/8/8/8/8/4p3/8/4K3 w - -");
  EPDRetractUpdate();
  EXPECT_EQ(Current(), "4k3/8/8/8/3pP3/8/8/4K3 b - e3");
}

TEST_F(EPDMoveGen, PositionLegality) {
  struct Case {
    const char *epd;
    int16_t legal;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 1},
      {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - -", 0},     // nine pawns
      {"4k3/8/8/8/8/8/PPPPPPPP/1NNNK3 w - -", 0},   // eight pawns, three knights
      {"4k3/8/8/8/8/8/PPPPPPP1/QNNNK2Q w - -", 0},  // seven pawns, three knights, two queens
      {"4k3/8/8/8/8/8/PPPPPPP1/1NNNK3 w - -", 1},   // seven pawns, three knights
      {"4k3/8/8/8/8/8/8/k3K3 w - -", 0},            // two black kings
      {"4k2P/8/8/8/8/8/8/4K3 w - -", 0},            // a white pawn on h8
      {"4k3/8/8/8/8/8/8/4K3 w K -", 0},             // castling without the h1 rook
      {"4k3/8/8/8/8/8/8/4K2R w K -", 1},
      {"4k3/8/8/8/4P3/8/8/4K3 w - e3", 0},  // en passant square for the wrong side
      {"4k3/8/8/8/4P3/8/8/4K3 b - e3", 1},
      {"4k3/8/8/8/8/8/8/r3K3 b - -", 0},  // the side not to move is in check
      {"4k3/8/8/8/8/8/8/8 w - -", 0},     // no white king
  };
  for (const Case &c : cases) {
    EPDRecord *record = EPDDecode(c.epd);
    ASSERT_NE(record, nullptr) << c.epd;
    EPDRealize(record);
    EPDReleaseEPD(record);
    EXPECT_EQ(EPDIsLegal(), c.legal) << c.epd;
  }
}

// Boards that skip the legality test ("epdlrec" loads them as they stand):
// pawns on their own last rank and missing kings stay inside the board.
TEST_F(EPDMoveGen, BoardsOutsideTheRulesStayInBounds) {
  for (const char *epd : {"P6p/8/8/8/8/8/8/p6P w - -", "P6p/8/8/8/8/8/8/p6P b - -",
                          "8/8/8/8/8/8/8/4K2R w KQkq -", "4k3/8/8/8/8/8/8/8 w - -"}) {
    EPDRecord *record = EPDDecode(epd);
    ASSERT_NE(record, nullptr);
    EPDRealize(record);
    EPDReleaseEPD(record);
    EXPECT_EQ(EPDIsLegal(), 0) << epd;
    EPDGenMoves();
    // The pawns on a8 (white) and a1 (black) have nowhere to go.
    for (int16_t i = 0; i < epd_kit.list_count; i++) {
      EXPECT_NE(epd_kit.list_first[i].from, 56) << epd;
      EXPECT_NE(epd_kit.list_first[i].from, 0) << epd;
    }
    EXPECT_EQ(epd_kit.kit_ply, 0);
  }
}

using EPDMoveGenDeathTest = EPDKitTest;

TEST_F(EPDMoveGenDeathTest, HistoryHolds511Moves) {
  // Knights out and back; only the pseudo-legal lists, which need no ply above the last.
  const int16_t shuffle[4][2] = {{6, 21}, {62, 45}, {21, 6}, {45, 62}};
  auto play = [&shuffle](int ply) {
    EPDGeneratePL();
    for (int16_t i = 0; i < epd_kit.list_count; i++) {
      const EPDMove &m = epd_kit.list_first[i];
      if (m.from == shuffle[ply % 4][0] && m.to == shuffle[ply % 4][1]) return EPDExecuteUpdate(&m);
    }
    FAIL() << "ply " << ply;
  };
  for (int ply = 0; ply < 511; ply++) play(ply);
  EXPECT_EQ(epd_kit.kit_ply, 511);
  EXPECT_EXIT(play(511), testing::ExitedWithCode(1),
              "EPD Fatal error: EPDExecute: played move history overflow\\.");
}

}  // namespace
