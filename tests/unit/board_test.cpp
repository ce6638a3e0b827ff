// Board tables, keys, attacks, generation order, make/unmake details,
// exchange, move tests, set-up messages and the position check.
#include <algorithm>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/boolean.h"
#include "board/make.h"
#include "board/movgen.h"
#include "board/swap.h"
#include "board/unmake.h"
#include "board/validate.h"
#include "board/validmove.h"
#include "evaluation/terms.h"
#include "tests/unit/board_fixture.h"

namespace {

// Sets bit n for square n, the numbering A1 = 0 to H8 = 63 used by the board tables; a square
// listed twice still counts once, since the bits are joined with OR.
uint64_t Squares(std::initializer_list<int> squares) {
  uint64_t set = 0;
  for (int sq : squares) set |= uint64_t(1) << sq;
  return set;
}

// ---- Random keys: values re-derived by hand from the generator's definition.

TEST(BoardKeys, GeneratorAndFirstKeys) {
  InitializeBoardTablesOnce();
  // A fresh run of the generator from its seed.
  random_restart = 1;
  // The two draws match the halves of the first key below, so their order matters: the first draw
  // becomes the low 32 bits and the second the high 32 bits.
  EXPECT_EQ(Random32(), 0x039b11bfu);
  EXPECT_EQ(Random32(), 0x4890d6a4u);
  InitializeRandomHash();
  // This holds only if InitializeRandomHash restarts the generator from its seed, because two
  // numbers were already drawn above; continuing the old run would give a different first key.
  EXPECT_EQ(piece_random[white][pawn][A1], 0x4890d6a4039b11bfull);
  // An ep_square of 0 means no en passant square, so a zero key there lets it be mixed into a hash
  // without changing it.
  EXPECT_EQ(enpassant_random[0], 0u);
  EXPECT_EQ(random_i, 28);
  EXPECT_EQ(random_j, 52);
}

TEST_F(BoardTest, StartPositionKeysAndCounts) {
  const Position &p = tree_->position;
  EXPECT_EQ(p.hash_key, 0xa2d19e4cee45ca9eull);
  EXPECT_EQ(p.pawn_hash_key, 0x4c554e226a2efc24ull);
  EXPECT_EQ(p.material_evaluation, 0);
  // Counted in pawn units without the pawns: two knights and two bishops make 12, two rooks 10 and
  // the queen 9, 31 in all.
  EXPECT_EQ(p.pieces[white], 31);
  EXPECT_EQ(p.pieces[black], 31);
  EXPECT_EQ(p.pawns[white], 8);
  EXPECT_EQ(p.TotalAllPieces, 32);
  EXPECT_EQ(p.TotalKnights[white], 2);
  EXPECT_EQ(p.TotalQueens[black], 1);
  EXPECT_EQ(p.king_square[white], E1);
  EXPECT_EQ(p.king_square[black], E8);
  EXPECT_EQ(wtm, 1);
  // Losing all four rights changes the key by exactly the four castle keys.
  tree_->status[0].castle[white] = tree_->status[0].castle[black] = 0;
  // Castling rights live in the ply's status, not in the position, so the key has to be rebuilt
  // from both before p shows the change.
  SetChessBitBoards(&tree_->status[0]);
  EXPECT_EQ(p.hash_key ^ 0xa2d19e4cee45ca9eull,
            castle_random[0][0] ^ castle_random[0][1] ^ castle_random[1][0] ^ castle_random[1][1]);
}

TEST_F(BoardTest, MaterialFollowsThePieceValueTerms) {
  int32_t saved = knight_value;
  // The value must change before SetFen, which sums the material while setting up. It is a global
  // shared with the other tests, hence the restore at the end; EXPECT rather than ASSERT lets that
  // restore run after a failure.
  knight_value = 400;
  SetFen("4k3/8/8/8/8/8/8/1N2K3 w - -");
  EXPECT_EQ(tree_->position.material_evaluation, 400);
  knight_value = saved;
}

// ---- Bit scans and masks.

TEST(BoardMasks, ScansAndByteTables) {
  InitializeBoardTablesOnce();
  EXPECT_EQ(LSB(1), 0);
  EXPECT_EQ(LSB(uint64_t(1) << 63), 63);
  // An empty set gives no square, and the two scans report it differently: LSB gives 64, MSB gives
  // 16. As 16 is also the number of A3, a caller of MSB has to test for an empty set beforehand.
  EXPECT_EQ(LSB(0), 64);
  EXPECT_EQ(MSB(1), 0);
  EXPECT_EQ(MSB(uint64_t(1) << 63), 63);
  EXPECT_EQ(MSB(0), 16);
  EXPECT_EQ(msb_table[0], 16);
  // 0x8010 has bits 4 and 15 set, so the low scan gives 4 and the high scan 15.
  EXPECT_EQ(lsb_table[0x8010], 4);
  EXPECT_EQ(msb_table[0x8010], 15);
  // The result is the upper bit of two adjacent set bits: bits 6 and 7 give 7, bits 0 and 1 give
  // 1. The upper bit is at least 1, which leaves 0 free to mean that no two neighbours are set.
  EXPECT_EQ(first_pair_8bit[0b11000000], 7);
  EXPECT_EQ(first_pair_8bit[0b10101010], 0);
  EXPECT_EQ(first_pair_8bit[0b00000011], 1);
  // Bits 0 and 7 have six clear bits between them, 7 - 0 - 1 = 6.
  EXPECT_EQ(split_8bit[0b10000001], 6);
  // The set bits form the runs 1, 11 and 11, and each run of neighbouring files is one island.
  EXPECT_EQ(pawn_islands[0b10110110], 3);
  // The first index holds the passers' files, the second the other files to compare with. A passer
  // on bit 0 counts against bits 2 to 5 but not against bit 1 right beside it.
  EXPECT_EQ(outside_passer_edges[0b00000001][0b00111100], 1);
  EXPECT_EQ(outside_passer_edges[0b00000001][0b00000010], 0);
  EXPECT_EQ(outside_passer_edges[0b10000001][0], 2);
  EXPECT_EQ(outside_passer_edges[0b00000001][0], 1);  // one file counts one wing
  // LSB of an empty set gives 64, so this extra entry keeps such an index inside the table and
  // turns it into an empty set.
  EXPECT_EQ(square_bit[64], 0u);
  EXPECT_EQ(square_clear[64], 0u);
}

TEST(BoardMasks, SquareRule) {
  InitializeBoardTablesOnce();
  // The first index is the pawn's side, the second the side to move. A white pawn on e5 needs
  // three moves to reach e8; with Black to move the king may be four steps away from e8, which
  // covers files a-h on ranks 4-8, 8 * 5 = 40 squares.
  EXPECT_EQ(PopCnt(square_rule_mask[white][black][E5]), 40);
  // With White to move the defending king has one step less: files b-h on ranks 5-8, 7 * 4 = 28
  // squares. That is also why the a-file is left out below.
  EXPECT_EQ(PopCnt(square_rule_mask[white][white][E5]), 28);
  EXPECT_EQ(square_rule_mask[white][white][E5] & file_mask[0], 0u);
  EXPECT_EQ(square_rule_mask[white][black][E1], 0u);
  // From the starting rank the double step saves a move: like a pawn on the 3rd.
  EXPECT_EQ(square_rule_mask[white][white][E2], square_rule_mask[white][white][E3]);
  EXPECT_EQ(square_rule_mask[black][black][D7], square_rule_mask[black][black][D6]);
}

TEST(BoardMasks, PawnMasks) {
  InitializeBoardTablesOnce();
  EXPECT_EQ(passed_pawn_mask[white][E6], Squares({D7, E7, F7, D8, E8, F8}));
  // On the a-file there is only one neighbouring file, so the mask must not wrap round to the
  // h-file.
  EXPECT_EQ(passed_pawn_mask[black][A3], Squares({A2, B2, A1, B1}));
  // The neighbours matter where a double step lands, on the fourth or fifth rank; E3 below is no
  // such square and has an empty entry.
  EXPECT_EQ(ep_neighbors[E4], Squares({D4, F4}));
  EXPECT_EQ(ep_neighbors[A5], Squares({B5}));
  EXPECT_EQ(ep_neighbors[E3], 0u);
  // A pawn on e2 has no squares behind it where a friendly pawn could stand, so only the two
  // beside it remain; from e4 the two on the third rank are added.
  EXPECT_EQ(pawn_protection_mask[white][E2], Squares({D2, F2}));
  EXPECT_EQ(pawn_protection_mask[white][E4], Squares({D4, F4, D3, F3}));
  EXPECT_EQ(PopCnt(dark_squares), 32);
  EXPECT_TRUE(dark_squares & square_bit[A1]);
  EXPECT_EQ(PopCnt(interior_mask), 36);
}

// ---- Attack tables.

// The slider attacks found by walking the board square by square.
uint64_t WalkSlider(int sq, uint64_t occupied, bool diagonal) {
  static const int rook_steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  static const int bishop_steps[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  // Both tables hold {rank step, file step} pairs, so one loop serves rooks and bishops.
  const int(*steps)[2] = diagonal ? bishop_steps : rook_steps;
  uint64_t attacks = 0;
  // Each ray starts one step away from sq, so the slider's own square is not in the result and a
  // man standing on it does not block.
  for (int d = 0; d < 4; d++)
    for (int r = Rank(sq) + steps[d][0], f = File(sq) + steps[d][1];
         r >= 0 && r < 8 && f >= 0 && f < 8; r += steps[d][0], f += steps[d][1]) {
      attacks |= uint64_t(1) << (r * 8 + f);
      // The blocker's square is added before the ray stops, whatever its colour: the result
      // includes captures and also own men, as the lookup tables do.
      if (occupied >> (r * 8 + f) & 1) break;
    }
  return attacks;
}

// Compares the table lookups with a plain walk that shares no data with them, so an error in a
// mask or an attack table can't hide in both sides.
TEST(BoardAttacks, MagicLookupsEqualRayWalksForEveryOccupancy) {
  InitializeBoardTablesOnce();
  for (int sq = 0; sq < 64; sq++) {
    for (int diagonal = 0; diagonal < 2; diagonal++) {
      uint64_t mask = diagonal ? bishop_masks[sq] : rook_masks[sq];
      // The relevant occupancy: the empty-board rays without their last squares.
      uint64_t inner = 0;
      const uint64_t rays = WalkSlider(sq, 0, diagonal);
      // A square matters only if a man on it shortens a ray. For a rook on a1, a man on a7 hides
      // a8 and so a7 counts, while a man on a8 hides nothing and is left out.
      for (int to = 0; to < 64; to++)
        if ((rays >> to & 1) && (WalkSlider(sq, uint64_t(1) << to, diagonal) != rays))
          inner |= uint64_t(1) << to;
      // The subsets below are built from this mask, so a wrong one ends the test here rather than
      // giving a long run of follow-on failures.
      ASSERT_EQ(mask, inner) << "square " << sq << " diagonal " << diagonal;
      // Every subset of the mask (carry-rippler), with far men outside the mask added.
      uint64_t subset = 0;
      // The test stands at the end of the loop because the empty subset is both the first case and
      // the sign that all subsets have been visited.
      do {
        // The constant sets bits 0, 7, 56 and 63, the four corners. They can change no attack set,
        // so the lookup has to mask them off before it forms its index.
        uint64_t occupied = subset | (~mask & 0x8100000000000081ull);
        uint64_t got = diagonal ? AttacksBishop(sq, occupied) : AttacksRook(sq, occupied);
        ASSERT_EQ(got, WalkSlider(sq, occupied, diagonal))
            << "square " << sq << " diagonal " << diagonal;
        // Subtracting the mask carries through the bits outside it and so steps to the next
        // subset. With mask 101 the subsets run 000, 001, 100, 101 and back to 000.
        subset = (subset - mask) & mask;
      } while (subset);
    }
  }
  EXPECT_EQ(PopCnt(AttacksRook(A1, 0)), 14);
  EXPECT_EQ(AttacksRook(A1, square_bit[A4]), Squares({A2, A3, A4, B1, C1, D1, E1, F1, G1, H1}));
  // The mask of a8 has 12 squares, so 4096 occupancies, yet the next square's table starts 2048
  // entries on. Occupancies with equal attacks therefore have to share entries.
  EXPECT_EQ(rook_attack_ptrs[A8 + 1] - rook_attack_ptrs[A8], 2048);
}

TEST(BoardAttacks, MasksLeaveOutTheEdgeSquares) {
  InitializeBoardTablesOnce();
  EXPECT_EQ(rook_masks[A1], (file_mask[0] | rank_mask[0]) & ~Squares({A1, A8, H1}));
  // Five squares on the file (e2, e3, e5, e6, e7) and five on the rank (b4, c4, d4, f4, g4); the
  // last square of each ray is left out.
  EXPECT_EQ(PopCnt(rook_masks[E4]), 10);
  EXPECT_EQ(PopCnt(bishop_masks[D4]), 9);
  EXPECT_EQ(bishop_masks[A1], Squares({B2, C3, D4, E5, F6, G7}));
}

TEST(BoardAttacks, LinesAndFixedSets) {
  InitializeBoardTablesOnce();
  EXPECT_EQ(squares_between[A1][H8], Squares({B2, C3, D4, E5, F6, G7}));
  // For unaligned squares, or a square and itself, all bits are set, so ANDing with the occupied
  // squares is non-zero and reads as blocked. Neighbours give 0, which reads as an open line.
  EXPECT_EQ(squares_between[A1][B3], ~uint64_t(0));
  EXPECT_EQ(squares_between[E4][E4], ~uint64_t(0));
  EXPECT_EQ(squares_between[E4][E5], 0u);
  EXPECT_EQ(squares_between[H1][A1], Squares({B1, C1, D1, E1, F1, G1}));
  // The value is the step in square numbers from the first square towards the second: e1 is 4 and
  // a5 is 32, so four steps of 7. Swapping the squares changes the sign, and 0 means no common
  // line.
  EXPECT_EQ(line_direction[E1][A5], 7);
  EXPECT_EQ(line_direction[H8][A1], -9);
  EXPECT_EQ(line_direction[A1][A1], 0);
  EXPECT_EQ(line_direction[A1][B3], 0);
  EXPECT_EQ(line_direction[H1][A1], -1);
  // No wrap from the h-file to the a-file.
  EXPECT_EQ(knight_attack[H1], Squares({F2, G3}));
  EXPECT_EQ(king_attack[H4], Squares({G3, H3, G4, G5, H5}));
  EXPECT_EQ(pawn_attack[white][A2], Squares({B3}));
  EXPECT_EQ(pawn_attack[black][H7], Squares({G6}));
  EXPECT_EQ(pawn_attack[white][E8], 0u);
  // One step further would land on the next rank at the other edge, h1 + 1 being a2, so rays have
  // to end at the board's side.
  EXPECT_EQ(ray_plus1[H1], 0u);
  EXPECT_EQ(ray_plus7[A2], 0u);
  EXPECT_EQ(ray_minus9[64], 0u);
}

// ---- Move generation order and content.

class Generation : public BoardTest {
 protected:
  // The generator writes into the list and returns the position just past its last move, which
  // serves as the end of the range copied into the vector. An empty result means that nothing was
  // written.
  std::vector<int> Captures(int side, int ply = 0) {
    int list[MAX_MOVES];
    return std::vector<int>(list, GenerateCaptures(tree_, ply, side, list));
  }
  std::vector<int> NonCaptures(int side, int ply = 0) {
    int list[MAX_MOVES];
    return std::vector<int>(list, GenerateNonCaptures(tree_, ply, side, list));
  }
  std::vector<int> Evasions(int side) {
    int list[MAX_MOVES];
    return std::vector<int>(list, GenerateCheckEvasions(tree_, 0, side, list));
  }
  static bool Has(const std::vector<int> &moves, int move) {
    return std::find(moves.begin(), moves.end(), move) != moves.end();
  }
};

// Pins the order as well as the content: White's list starts from the highest square (g1, then
// target h3), Black's from the lowest (b8, then a6). The four knight moves fill entries 0 to 3, so
// the pawns start at entry 4.
TEST_F(Generation, StartPositionOrder) {
  EXPECT_TRUE(Captures(white).empty());
  std::vector<int> white_moves = NonCaptures(white);
  ASSERT_EQ(white_moves.size(), 20u);
  EXPECT_EQ(white_moves[0], MakeMoveWord(G1, H3, knight));
  EXPECT_EQ(white_moves[1], MakeMoveWord(G1, F3, knight));
  EXPECT_EQ(white_moves[4], MakeMoveWord(H2, H4, pawn));  // double steps before single steps
  std::vector<int> black_moves = NonCaptures(black);
  ASSERT_EQ(black_moves.size(), 20u);
  EXPECT_EQ(black_moves[0], MakeMoveWord(B8, A6, knight));
  EXPECT_EQ(black_moves[4], MakeMoveWord(A7, A5, pawn));
}

TEST_F(Generation, CapturesAndEnPassant) {
  SetFen("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6");
  // The whole list is compared, so it also shows that the d6 in the FEN adds no move: no white
  // pawn stands on the fifth rank to capture there.
  EXPECT_EQ(Captures(white), std::vector<int>{MakeMoveWord(E4, D5, pawn, pawn)});
  SetFen("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
  EXPECT_EQ(tree_->status[0].ep_square, E3);
  // An en passant word names a pawn as the captured man although the target square e3 is empty.
  EXPECT_TRUE(Has(Captures(black), MakeMoveWord(D4, E3, pawn, pawn)));
}

TEST_F(Generation, PromotionsAreSplitBetweenTheGenerators) {
  SetFen("r3k3/1P6/8/8/8/8/8/4K3 w - -");
  // A promotion to a queen counts as a capture even without one, as b7-b8 shows. The other
  // promotions, capturing or not, come from the other generator, so a caller needs both lists to
  // see every promotion.
  EXPECT_EQ(Captures(white), (std::vector<int>{MakeMoveWord(B7, B8, pawn, 0, queen),
                                               MakeMoveWord(B7, A8, pawn, rook, queen)}));
  std::vector<int> quiet = NonCaptures(white);
  // Two target squares with three lesser pieces each make six moves, placed after the king's
  // moves.
  std::vector<int> tail(quiet.end() - 6, quiet.end());
  EXPECT_EQ(tail, (std::vector<int>{
                      MakeMoveWord(B7, B8, pawn, 0, rook), MakeMoveWord(B7, B8, pawn, 0, bishop),
                      MakeMoveWord(B7, B8, pawn, 0, knight), MakeMoveWord(B7, A8, pawn, rook, rook),
                      MakeMoveWord(B7, A8, pawn, rook, bishop),
                      MakeMoveWord(B7, A8, pawn, rook, knight)}));
}

TEST_F(Generation, CastlingAcrossAttackedSquares) {
  const int short_castle = MakeMoveWord(E1, G1, king), long_castle = MakeMoveWord(E1, C1, king);
  struct Case {
    const char *fen;
    bool short_ok, long_ok;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", true, true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", false, true},
      {"1r2k2r/8/8/8/8/8/8/R3K2R w KQk -", true, true},   // only b1 attacked
      {"2r1k2r/8/8/8/8/8/8/R3K2R w KQk -", true, false},  // c1 attacked
      {"4k1r1/8/8/8/8/8/8/R3K2R w KQ -", false, true},    // g1 attacked
      {"4k3/8/8/8/8/8/8/RN2K1NR w KQ -", false, true},    // g1 occupied; b1 taken only on the long
                                                          // path
      {"4k3/8/8/8/8/8/8/R3K2R w - -", false, false},
  };
  // The castling words are looked up in the plain generator's output, so the rights, the empty
  // squares and the attacked squares must already have been tested there and not left to a later
  // legality check.
  for (const Case &c : cases) {
    SetFen(c.fen);
    std::vector<int> moves = NonCaptures(white);
    EXPECT_EQ(Has(moves, short_castle), c.short_ok) << c.fen;
    // The row with a knight on b1 is marked true in the table but expected false here: for long
    // castling b1 must be empty, although it may be attacked, as the row with the rook on b8
    // shows.
    EXPECT_EQ(Has(moves, long_castle),
              c.long_ok && std::string(c.fen).find("RN2") == std::string::npos)
        << c.fen;
  }
}

TEST_F(Generation, EvasionsInDoubleCheckAndAlongTheRank) {
  // Double check by rook and bishop: king moves only.
  SetFen("4k3/8/8/8/7b/8/8/r3K2R w K -");
  wtm = 1;
  for (int move : Evasions(white)) EXPECT_EQ(Piece(move), king);
  // A rook checking along the rank never lets the king step on along it.
  SetFen("8/8/8/8/8/8/8/r3K2k w - -");
  // With the king on e1 the rook's line ends there and f1 looks free; the generator has to treat
  // the squares behind the king as attacked too.
  EXPECT_FALSE(Has(Evasions(white), MakeMoveWord(E1, F1, king)));
  EXPECT_TRUE(Has(Evasions(white), MakeMoveWord(E1, E2, king)));
}

TEST_F(Generation, EnPassantAnswersAPawnCheck) {
  SetFen("8/8/8/2k5/3Pp3/8/8/4K3 b - d3");
  ASSERT_EQ(tree_->status[0].ep_square, D3);
  std::vector<int> moves = Evasions(black);
  // The capture lands on d3 while the checking pawn stands on d4, so a generator that only looks
  // at the checker's square and the squares between would miss this answer.
  EXPECT_TRUE(Has(moves, MakeMoveWord(E4, D3, pawn, pawn)));
  EXPECT_TRUE(Has(moves, MakeMoveWord(C5, D4, king, pawn)));
}

// The most legal moves known for one position, and a board beyond what the
// set-up accepts: the lists never overrun their ply's share.
TEST_F(Generation, ListsHoldTheWorstCase) {
  SetFen("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - -");
  std::vector<int> moves = Captures(white), quiet = NonCaptures(white);
  moves.insert(moves.end(), quiet.begin(), quiet.end());
  ASSERT_LE(moves.size(), size_t(MAX_MOVES));
  int legal = 0;
  // The generators may leave the own king in check, so each move is played and tested. The king's
  // square is read after MakeMove, which judges a king move by its new square, and UnmakeMove
  // restores the board for the next word.
  for (int move : moves) {
    MakeMove(tree_, 0, move, white);
    legal += !Attacked(tree_, tree_->position.king_square[white], black);
    UnmakeMove(tree_, 0, move, white);
  }
  EXPECT_EQ(legal, 218);
  // Seventeen white men (two kings) cannot come from the set-up; such a
  // board gets no moves instead of a list longer than the ply's share.
  SetFen("4k3/8/8/8/8/8/8/4K3 w - -");
  const int extra[] = {A1, B1, C1, D1, F1, G1, H1, A2, B2, C2, D2, E2, F2, G2, H2, A3};
  // Positive values are white men. Fifteen queens, the extra king on a3 and the king already on e1
  // make 17.
  for (int i = 0; i < 15; i++) tree_->position.board[extra[i]] = queen;
  tree_->position.board[extra[15]] = king;
  // Only the board array was changed, so the bitboards and counts have to be rebuilt before the
  // generators can see the added men.
  SetChessBitBoards(&tree_->status[0]);
  ASSERT_EQ(PopCnt(tree_->position.bitboards[white][0]), 17);
  EXPECT_TRUE(Captures(white).empty());
  EXPECT_TRUE(NonCaptures(white).empty());
  EXPECT_TRUE(Evasions(white).empty());
}

// ---- Making and unmaking.

TEST_F(BoardTest, DoubleStepSetsEnPassantOnlyBesideAnEnemyPawn) {
  uint64_t key = tree_->position.hash_key;
  MakeMove(tree_, 0, MakeMoveWord(E2, E4, pawn), white);
  // MakeMove at ply 0 reads status[0] and leaves the new state in status[1]; 0 there means that no
  // en passant capture is possible.
  EXPECT_EQ(tree_->status[1].ep_square, 0);
  // Only the pawn's two squares change the key: the side to move is not part of it, and an
  // unusable en passant square is left out, so equal positions keep equal keys.
  EXPECT_EQ(tree_->position.hash_key,
            key ^ piece_random[white][pawn][E2] ^ piece_random[white][pawn][E4]);
  SetFen("rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq -");
  key = tree_->position.hash_key;
  MakeMove(tree_, 0, MakeMoveWord(E2, E4, pawn), white);
  EXPECT_EQ(tree_->status[1].ep_square, E3);
  EXPECT_EQ(tree_->position.hash_key, key ^ piece_random[white][pawn][E2] ^
                                          piece_random[white][pawn][E4] ^ enpassant_random[E3]);
}

TEST_F(BoardTest, CastlingMarksThePlyAndRootMoveClearsIt) {
  SetFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  // SetFen fills ply 0 only, while MakeMove at ply 3 starts from status[3], so the state is copied
  // there first.
  tree_->status[3] = tree_->status[0];
  MakeMove(tree_, 3, MakeMoveWord(E1, G1, king), white);
  // Castling leaves the negated ply instead of plain 0: castled at ply 3 gives -3. The negative
  // value can't be mistaken for remaining rights, which are 1 to 3.
  EXPECT_EQ(tree_->status[4].castle[white], -3);
  EXPECT_EQ(tree_->position.board[F1], rook);
  EXPECT_EQ(tree_->position.board[H1], 0);
  UnmakeMove(tree_, 3, MakeMoveWord(E1, G1, king), white);
  EXPECT_EQ(tree_->position.board[H1], rook);
  MakeMoveRoot(tree_, MakeMoveWord(E1, C1, king), white);
  // At the root the mark is replaced by 0, while Black's 3 still stands for both of its rights.
  EXPECT_EQ(tree_->status[0].castle[white], 0);
  EXPECT_EQ(tree_->status[0].castle[black], 3);
  EXPECT_EQ(tree_->position.board[D1], rook);
}

TEST_F(BoardTest, TakingACornerRookRemovesThatRightOnly) {
  SetFen("r3k2r/8/8/8/8/8/8/Q3K3 w kq -");
  tree_->status[1] = tree_->status[0];
  uint64_t key = tree_->position.hash_key;
  int move = MakeMoveWord(A1, A8, queen, rook);
  MakeMove(tree_, 1, move, white);
  // Bit 1 is the short right and bit 2 the long one; taking the a8 rook turns 3 into 1.
  EXPECT_EQ(tree_->status[2].castle[black], 1);
  EXPECT_EQ(tree_->position.hash_key, key ^ piece_random[white][queen][A1] ^
                                          piece_random[white][queen][A8] ^
                                          piece_random[black][rook][A8] ^ castle_random[black][1]);
  // The rook leaves and the queen arrives on the same square, so removing the captured man must
  // not wipe out the bit that the queen needs.
  EXPECT_TRUE(tree_->position.rooks_queens & square_bit[A8]);
}

TEST_F(BoardTest, CapturePromotionKeepsTheCombinedSets) {
  SetFen("r3k3/1P6/8/8/8/8/8/4K3 w q -");
  tree_->status[1] = tree_->status[0];
  Position before = tree_->position;
  int move = MakeMoveWord(B7, A8, pawn, rook, queen);
  MakeMove(tree_, 1, move, white);
  // A reference to the live position, so the checks after UnmakeMove see the restored state, while
  // before is a copy.
  const Position &p = tree_->position;
  EXPECT_TRUE(p.rooks_queens & square_bit[A8]);
  EXPECT_TRUE(p.bishops_queens & square_bit[A8]);
  EXPECT_EQ(tree_->status[2].castle[black], 0);
  EXPECT_EQ(p.board[A8], queen);
  // The balance is White's men minus Black's: the pawn goes, the queen comes, and the captured
  // black rook adds its value.
  EXPECT_EQ(p.material_evaluation,
            before.material_evaluation - pawn_value + queen_value + rook_value);
  // The new queen is worth 9 units; Black's only piece, a rook of 5, is gone.
  EXPECT_EQ(p.pieces[white], 9);
  EXPECT_EQ(p.pieces[black], 0);
  UnmakeMove(tree_, 1, move, white);
  EXPECT_EQ(0, memcmp(&before.bitboards, &p.bitboards, sizeof(p.bitboards)));
  EXPECT_EQ(before.rooks_queens, p.rooks_queens);
  EXPECT_EQ(before.material_evaluation, p.material_evaluation);
}

TEST_F(BoardTest, IrreversibleRootMovesEmptyTheRepetitionLists) {
  MakeMoveRoot(tree_, MakeMoveWord(G1, F3, knight), white);
  EXPECT_EQ(tree_->repetition_index[white], 1);
  // A pawn move can't be taken back, so no earlier position can recur and the lists of both sides
  // are emptied.
  MakeMoveRoot(tree_, MakeMoveWord(E7, E5, pawn), black);
  EXPECT_EQ(tree_->repetition_index[white], 0);
  EXPECT_EQ(tree_->repetition_index[black], 0);
}

TEST_F(BoardTest, RepetitionListStaysInBoundsInAnEndlessShuffle) {
  const int moves[4] = {MakeMoveWord(G1, F3, knight), MakeMoveWord(G8, F6, knight),
                        MakeMoveWord(F3, G1, knight), MakeMoveWord(F6, G8, knight)};
  int side = white;
  for (int i = 0; i < 1000; i++) {
    // The list holds the position before each move, filed under the side that moved, so the key
    // has to be read before MakeMoveRoot.
    uint64_t key = tree_->position.hash_key;
    MakeMoveRoot(tree_, moves[i % 4], side);
    int index = tree_->repetition_index[side];
    ASSERT_GE(index, 1);
    // Each side makes 500 reversible moves and nothing clears its list, so the index has to stop
    // at the limit while the newest key still goes in last.
    ASSERT_LE(index, REPETITION_SIZE);
    EXPECT_EQ(tree_->repetition_list[side][index - 1], key);
    side ^= 1;
  }
  // The newest positions are still in order: two moves back is the same position.
  int index = tree_->repetition_index[white];
  // White's entries alternate between two positions, the start and the one with both knights out,
  // so entries two apart are equal.
  EXPECT_EQ(tree_->repetition_list[white][index - 1], tree_->repetition_list[white][index - 3]);
  EXPECT_EQ(tree_->status[0].fifty_moves, 255);  // saturated, not wrapped to 0
}

// ---- Attacks, pins and exchanges.

TEST_F(BoardTest, AttackedAndPinned) {
  SetFen("4k3/8/8/8/8/8/r7/R3K3 w - -");
  EXPECT_TRUE(Attacked(tree_, A2, white));
  EXPECT_FALSE(Attacked(tree_, A3, white));  // behind the black rook: x-ray only
  struct Case {
    const char *fen;
    int square;
    int pinned;
  } cases[] = {
      {"4k3/8/8/1b6/8/3N4/8/5K2 w - -", D3, 1}, {"4k3/8/8/1b6/2P5/3N4/8/5K2 w - -", D3, 0},
      {"4k3/8/8/1r6/8/3N4/8/5K2 w - -", D3, 0},  // a rook does not pin along a diagonal
      {"4k3/8/8/8/8/8/8/r2NK3 w - -", D1, 1},   {"4k3/4q3/8/8/8/8/4B3/4K3 w - -", E2, 1},
      {"4k3/8/8/8/8/8/4B3/4K3 w - -", E2, 0},
  };
  // A pin needs an enemy slider of the right kind on the line through the man and the king, with
  // nothing else between. In the second case the pawn on c4 already stops the bishop, so moving
  // the knight exposes nothing.
  for (const Case &c : cases) {
    SetFen(c.fen);
    EXPECT_EQ(PinnedOnKing(tree_, white, c.square), c.pinned) << c.fen;
  }
}

TEST_F(BoardTest, SwapValues) {
  struct Case {
    const char *fen;
    int from, to, wtm, value;
  } cases[] = {
      {"4k3/8/8/3n4/8/8/8/3RK3 w - -", D1, D5, white, 300},     // undefended knight
      {"4k3/8/4p3/3n4/2P5/8/8/4K3 w - -", C4, D5, white, 200},  // pawn takes defended knight
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - -", D1, D5, white, -800},  // queen takes defended pawn
      {"3rk3/3r4/8/3p4/8/8/3R4/3RK3 w - -", D2, D5, white,
       -400},  // two rooks each: the pawn costs a rook
      {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - -", D2, D5, white, 100},  // rear rook backs up the front one
      {"4k3/8/2p5/8/8/8/8/3NK3 w - -", D1, B2, white, 0},       // quiet move to a safe square
      {"4k3/8/2p5/8/8/5N2/8/4K3 w - -", F3, D4, white,
       0},  // defended by nothing, attacked by nothing
      {"4k3/8/2p5/8/5N2/8/8/4K3 w - -", F4, D5, white, -300},  // knight to a pawn-attacked square
  };
  for (const Case &c : cases) {
    SetFen(c.fen);
    // The values follow from pawn 100, knight 300, rook 500 and queen 900. The queen takes a pawn
    // and is retaken: 100 - 900 = -800. With two rooks each the result is 100 - 500 + 500 - 500 =
    // -400.
    EXPECT_EQ(Swap(tree_, c.from, c.to, c.wtm), c.value) << c.fen;
  }
}

// ---- Move validity.

TEST_F(BoardTest, ValidMoveCases) {
  EXPECT_TRUE(ValidMove(tree_, 0, white, MakeMoveWord(E2, E4, pawn)));
  EXPECT_FALSE(ValidMove(tree_, 0, black, MakeMoveWord(E2, E4, pawn)));
  EXPECT_FALSE(ValidMove(tree_, 0, white, MakeMoveWord(E2, E4, 0)));
  SetFen("rnbqkbnr/pppppppp/8/8/8/4N3/PPPPPPPP/R1BQKBNR w KQkq -");
  EXPECT_FALSE(ValidMove(tree_, 0, white, MakeMoveWord(E2, E4, pawn)));  // passes over e3
  SetFen("4k3/8/8/4n3/8/5N2/8/4K3 w - -");
  EXPECT_TRUE(ValidMove(tree_, 0, white, MakeMoveWord(F3, E5, knight, knight)));
  // The word names the man it expects to capture, so a move remembered from another position fails
  // when a different man stands on the target.
  EXPECT_FALSE(ValidMove(tree_, 0, white, MakeMoveWord(F3, E5, knight, pawn)));
  SetFen("4k3/8/8/8/8/8/8/4K2R w K -");
  EXPECT_TRUE(ValidMove(tree_, 0, white, MakeMoveWord(E1, G1, king)));
  EXPECT_FALSE(ValidMove(tree_, 0, white, MakeMoveWord(H1, E8, rook, king)));  // never takes a king
  SetFen("4k3/8/8/8/8/8/8/4K1NR w K -");
  // The right is present but the knight on g1 blocks the way; the next case has the free path but
  // no right. Both conditions are needed.
  EXPECT_FALSE(ValidMove(tree_, 0, white, MakeMoveWord(E1, G1, king)));
  SetFen("4k3/8/8/8/8/8/8/4K2R w - -");
  EXPECT_FALSE(ValidMove(tree_, 0, white, MakeMoveWord(E1, G1, king)));
  // En passant only right after the double step.
  SetFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  EXPECT_TRUE(ValidMove(tree_, 0, white, MakeMoveWord(E5, D6, pawn, pawn)));
  SetFen("4k3/8/8/3pP3/8/8/8/4K3 w - -");
  EXPECT_FALSE(ValidMove(tree_, 0, white, MakeMoveWord(E5, D6, pawn, pawn)));
  // A pawn word of the other side would move this pawn backwards.
  SetFen("4k3/8/8/8/4P3/8/8/4K3 w - -");
  EXPECT_FALSE(ValidMove(tree_, 0, white, MakeMoveWord(E4, E3, pawn)));
}

TEST_F(BoardTest, VerifyMoveRejectsMovesOffThePin) {
  SetFen("4k3/4r3/8/8/8/8/4B3/4K3 w - -");
  int off_pin = MakeMoveWord(E2, D3, bishop);
  // ValidMove asks only whether the man can move that way; VerifyMove also refuses a move that
  // leaves the king attacked. Leaving the e-file opens the line from the rook on e7 to e1.
  EXPECT_TRUE(ValidMove(tree_, 0, white, off_pin));
  EXPECT_FALSE(VerifyMove(tree_, 0, white, off_pin));
  EXPECT_TRUE(VerifyMove(tree_, 0, white, MakeMoveWord(E1, D1, king)));
  EXPECT_FALSE(VerifyMove(tree_, 0, white, 0));
  Position copy = tree_->position;
  EXPECT_EQ(0, memcmp(copy.board, tree_->position.board, 64));
}

}  // namespace
