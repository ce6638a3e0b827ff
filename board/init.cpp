/*
 * Fills the global lookup tables at start-up and derives a complete root position from a plain
 * board array. The builders work from rank and file coordinates, mostly through Bit, and some read
 * tables left by earlier ones. FillSliderBlocks stores precomputed slider walks under magic
 * indexes, so that later lookups need no loop. InitializeChessBoard supplies the start squares and
 * rights, then SetChessBitBoards turns them into bitboards, hash keys and counts, which needs the
 * masks and random keys to be in place.
 */
#include "board/init.h"

#include "board/setboard.h"
#include "common/console.h"
#include "common/gamestate.h"
#include "common/material.h"

uint8_t lsb_table[65536];
uint8_t msb_table[65536];
uint8_t msb_8bit[256];
uint8_t lsb_8bit[256];
uint8_t popcnt_8bit[256];
uint8_t first_pair_8bit[256];
uint8_t split_8bit[256];
int8_t outside_passer_edges[256][256];
int8_t outside_candidate_edges[256][256];

uint64_t square_bit[65];
uint64_t square_clear[65];
uint64_t rank_mask[8];
uint64_t file_mask[8];
uint64_t squares_beside[64];
uint64_t pawn_protection_mask[2][64];
uint32_t hash_clear_masks[2];
uint64_t center_home_squares;
uint64_t kingside_files;
uint64_t queenside_files;
uint64_t kingside_wing;
uint64_t queenside_wing;
uint64_t trapped_rook_kingside[2][3];
uint64_t trapped_rook_queenside[2][3];

uint64_t adjacent_files[64];
uint64_t passed_pawn_mask[2][64];
uint64_t outpost_guard_mask[2][64];
uint64_t hidden_passer_right[2][8];
uint64_t hidden_passer_left[2][8];
uint64_t ep_neighbors[64];
uint8_t pawn_islands[256];
uint64_t dark_squares;
uint64_t files_b_to_g;
uint64_t not_file_a;
uint64_t not_file_h;
uint64_t rank3_mask;
uint64_t rank6_mask;
uint64_t interior_mask;

uint64_t square_rule_mask[2][2][64];

uint64_t piece_random[2][7][64];
uint64_t castle_random[2][2];
uint64_t enpassant_random[65];
uint64_t wtm_random[2];

uint64_t pawn_attack[2][64];
uint64_t knight_attack[64];
uint64_t king_attack[64];
uint64_t ray_plus1[65], ray_plus7[65], ray_plus8[65], ray_plus9[65];
uint64_t ray_minus1[65], ray_minus7[65], ray_minus8[65], ray_minus9[65];
uint64_t squares_between[64][64];
int8_t line_direction[64][64];

uint64_t bishop_masks[64];
uint64_t rook_masks[64];
uint64_t *bishop_attack_ptrs[64];
uint64_t *rook_attack_ptrs[64];
uint64_t bishop_attack_table[BISHOP_ATTACK_TABLE_SIZE];
uint64_t rook_attack_table[ROOK_ATTACK_TABLE_SIZE];

const int see_value[7] = {0, 100, 300, 300, 500, 900, 9900};
// Pawns and kings weigh 0, so pieces[] measures only knights to queens. The capture code in Make
// subtracts 3, 3, 5 and 9 as literals, so a change here must be made there too.
const int piece_units[7] = {0, 0, 3, 3, 5, 9, 0};
const int board_code[2][7] = {{0, -1, -2, -3, -4, -5, -6}, {0, 1, 2, 3, 4, 5, 6}};
static const int32_t no_value = 0;
const int32_t *const material_value[7] = {&no_value,   &pawn_value,  &knight_value, &bishop_value,
                                          &rook_value, &queen_value, &no_value};

uint32_t random_state[55];
int random_i;
int random_j;
int random_restart = 1;

char initial_position[INITIAL_POSITION_SIZE];

// clang-format off
const uint64_t bishop_magics[64] = {
  0x0002020202020200, 0x0002020202020000, 0x0004010202000000, 0x0004040080000000,
  0x0001104000000000, 0x0000821040000000, 0x0000410410400000, 0x0000104104104000,
  0x0000040404040400, 0x0000020202020200, 0x0000040102020000, 0x0000040400800000,
  0x0000011040000000, 0x0000008210400000, 0x0000004104104000, 0x0000002082082000,
  0x0004000808080800, 0x0002000404040400, 0x0001000202020200, 0x0000800802004000,
  0x0000800400a00000, 0x0000200100884000, 0x0000400082082000, 0x0000200041041000,
  0x0002080010101000, 0x0001040008080800, 0x0000208004010400, 0x0000404004010200,
  0x0000840000802000, 0x0000404002011000, 0x0000808001041000, 0x0000404000820800,
  0x0001041000202000, 0x0000820800101000, 0x0000104400080800, 0x0000020080080080,
  0x0000404040040100, 0x0000808100020100, 0x0001010100020800, 0x0000808080010400,
  0x0000820820004000, 0x0000410410002000, 0x0000082088001000, 0x0000002011000800,
  0x0000080100400400, 0x0001010101000200, 0x0002020202000400, 0x0001010101000200,
  0x0000410410400000, 0x0000208208200000, 0x0000002084100000, 0x0000000020880000,
  0x0000001002020000, 0x0000040408020000, 0x0004040404040000, 0x0002020202020000,
  0x0000104104104000, 0x0000002082082000, 0x0000000020841000, 0x0000000000208800,
  0x0000000010020200, 0x0000000404080200, 0x0000040404040400, 0x0002020202020200};

const uint64_t rook_magics[64] = {
  0x0080001020400080, 0x0040001000200040, 0x0080081000200080, 0x0080040800100080,
  0x0080020400080080, 0x0080010200040080, 0x0080008001000200, 0x0080002040800100,
  0x0000800020400080, 0x0000400020005000, 0x0000801000200080, 0x0000800800100080,
  0x0000800400080080, 0x0000800200040080, 0x0000800100020080, 0x0000800040800100,
  0x0000208000400080, 0x0000404000201000, 0x0000808010002000, 0x0000808008001000,
  0x0000808004000800, 0x0000808002000400, 0x0000010100020004, 0x0000020000408104,
  0x0000208080004000, 0x0000200040005000, 0x0000100080200080, 0x0000080080100080,
  0x0000040080080080, 0x0000020080040080, 0x0000010080800200, 0x0000800080004100,
  0x0000204000800080, 0x0000200040401000, 0x0000100080802000, 0x0000080080801000,
  0x0000040080800800, 0x0000020080800400, 0x0000020001010004, 0x0000800040800100,
  0x0000204000808000, 0x0000200040008080, 0x0000100020008080, 0x0000080010008080,
  0x0000040008008080, 0x0000020004008080, 0x0000010002008080, 0x0000004081020004,
  0x0000204000800080, 0x0000200040008080, 0x0000100020008080, 0x0000080010008080,
  0x0000040008008080, 0x0000020004008080, 0x0000800100020080, 0x0000800041000080,
  0x00fffcddfced714a, 0x007ffcddfced714a, 0x003fffcdffd88096, 0x0000040810002101,
  0x0001000204080011, 0x0001000204000801, 0x0001000082000401, 0x0001fffaabfad1a2};

// 64 minus the shift is the index width: 58 on a corner gives 6 bits and a block of 64 entries.
// The blocks add up to 5248, exactly BISHOP_ATTACK_TABLE_SIZE, so lowering a shift would run past
// the table.
const int bishop_shifts[64] = {
  58, 59, 59, 59, 59, 59, 59, 58,
  59, 59, 59, 59, 59, 59, 59, 59,
  59, 59, 57, 57, 57, 57, 59, 59,
  59, 59, 57, 55, 55, 57, 59, 59,
  59, 59, 57, 55, 55, 57, 59, 59,
  59, 59, 57, 57, 57, 57, 59, 59,
  59, 59, 59, 59, 59, 59, 59, 59,
  58, 59, 59, 59, 59, 59, 59, 58};

// The index is mostly as wide as the square's mask, but four entries of the last row use one bit
// less: a corner mask has 12 bits, yet shift 53 leaves 11. There 4096 occupancies share 2048
// entries, which works only if those that collide have the same attacks. A shift therefore belongs
// to its magic and can't be changed alone.
const int rook_shifts[64] = {
  52, 53, 53, 53, 53, 53, 53, 52,
  53, 54, 54, 54, 54, 54, 54, 53,
  53, 54, 54, 54, 54, 54, 54, 53,
  53, 54, 54, 54, 54, 54, 54, 53,
  53, 54, 54, 54, 54, 54, 54, 53,
  53, 54, 54, 54, 54, 54, 54, 53,
  53, 54, 54, 54, 54, 54, 54, 53,
  53, 54, 54, 53, 53, 53, 53, 53};

static const uint32_t random_seed[54] = {
  0x5414d5f4, 0xb3935330, 0xd0773e27, 0xac62a182, 0x5db20c92, 0xc1e618ac,
  0xd003926a, 0x171fa3b3, 0x9ad12101, 0x762172c1, 0xbc5d9dc3, 0x07b72a70,
  0x6e5ac890, 0xf7be54d1, 0x0d6332fa, 0x56ba8fbe, 0xeba585ec, 0x571421c5,
  0x96b3c079, 0x12eb9b92, 0xc07c0978, 0x0700c5bd, 0x31a43513, 0x74eba4aa,
  0x4ec55db5, 0x2c91c2e9, 0x208771f6, 0x304ee204, 0x1e004673, 0xf3ac22f9,
  0xa8561feb, 0xded13435, 0xd03e7513, 0xdae66bc2, 0x01c20be1, 0x46638997,
  0xfb26ce62, 0x01f87fc3, 0xc0016099, 0x44429270, 0xb04f4481, 0xf31b8ad7,
  0x86dd7a46, 0x03e72091, 0x96a22589, 0x74dcb7d4, 0x12d0fc03, 0x474a16e8,
  0x2ff5717c, 0x54bded92, 0x783a9487, 0xe767978c, 0x3052d5cd, 0x16eca191};
// clang-format on

static uint64_t Bit(int rank, int file) {
  // Off-board coordinates give 0 rather than a bad shift, so callers add offsets freely and ray
  // loops use 0 as their stop. The bit is shifted here instead of read from square_bit, which lets
  // InitializeMagic run before InitializeMasks.
  return (rank >= 0 && rank < 8 && file >= 0 && file < 8) ? uint64_t(1) << SquareAt(rank, file) : 0;
}

static uint64_t FileBits(int file) {
  uint64_t set = 0;
  for (int rank = 0; rank < 8; rank++) set |= Bit(rank, file);
  return set;
}

static uint64_t RankBits(int rank) {
  uint64_t set = 0;
  for (int file = 0; file < 8; file++) set |= Bit(rank, file);
  return set;
}

static int LowBit8(int byte) {
  for (int j = 0; j < 8; j++)
    if (byte & (1 << j)) return j;
  return 8;
}

static int HighBit8(int byte) {
  for (int j = 7; j >= 0; j--)
    if (byte & (1 << j)) return j;
  return 8;
}

void InitializeZeroMasks() {
  lsb_table[0] = 16;
  msb_table[0] = 16;
  for (int i = 1; i < 65536; i++) {
    lsb_table[i] = 16;
    for (int j = 0; j < 16; j++)
      if (i & (1 << j)) {
        msb_table[i] = j;
        if (lsb_table[i] == 16) lsb_table[i] = j;
      }
  }
  for (int i = 0; i < 256; i++) {
    msb_8bit[i] = HighBit8(i);
    lsb_8bit[i] = LowBit8(i);
    popcnt_8bit[i] = __builtin_popcount(i);
    first_pair_8bit[i] = 0;
    // The result is one higher than the bit index so that 0 can mean no pair: bits 2 and 3 give 3.
    // j stops at 6 because j + 1 must stay inside the byte.
    for (int j = 0; j < 7; j++)
      if ((i & (1 << j)) && (i & (1 << (j + 1)))) {
        first_pair_8bit[i] = j + 1;
        break;
      }
    // Bits 1 and 5 give 5 - 1 - 1 = 3. With fewer than two bits the formula would give -1, which
    // the unsigned byte would hold as 255, hence the guard.
    split_8bit[i] = popcnt_8bit[i] >= 2 ? HighBit8(i) - LowBit8(i) - 1 : 0;
  }
  for (int p = 0; p < 256; p++)
    for (int k = 0; k < 256; k++) {
      int lp = LowBit8(p), hp = HighBit8(p), lk = LowBit8(k), hk = HighBit8(k);
      int passer = 0, candidate = 0;
      if (p) {
        // Counts the sides, 0 to 2, on which p reaches past the enemy files. A passer must lie at
        // least two files beyond the outermost enemy bit: p with bits 0 and 7 against k with bit 3
        // gives 0 < 2 and 7 > 4, so 2. A candidate may lie up to one file inside that edge. An
        // empty k needs the !k terms, since both scans return 8 and the comparisons alone would
        // miss the high side.
        passer = (lp < lk - 1 || !k) + (hp > hk + 1 || !k);
        candidate = (lp <= lk + 1 || !k) + (hp >= hk - 1 || !k);
        // A single file can't count for both sides, so p with bit 3 against an empty k falls from
        // 2 to 1.
        if (lp == hp) {
          if (passer > 1) passer = 1;
          if (candidate > 1) candidate = 1;
        }
      }
      outside_passer_edges[p][k] = passer;
      outside_candidate_edges[p][k] = candidate;
    }
}

void InitializeMasks() {
  for (int sq = 0; sq < 64; sq++) {
    square_bit[sq] = uint64_t(1) << sq;
    square_clear[sq] = ~square_bit[sq];
  }
  square_bit[64] = 0;
  square_clear[64] = 0;
  for (int i = 0; i < 8; i++) {
    rank_mask[i] = RankBits(i);
    file_mask[i] = FileBits(i);
  }
  for (int sq = 0; sq < 64; sq++) {
    int r = Rank(sq), f = File(sq);
    squares_beside[sq] = 0;
    pawn_protection_mask[black][sq] = pawn_protection_mask[white][sq] = 0;
    if (r < 1 || r > 6) continue;
    squares_beside[sq] = Bit(r, f - 1) | Bit(r, f + 1);
    for (int colour = black; colour <= white; colour++) {
      int behind = colour == white ? r - 1 : r + 1;
      uint64_t set = squares_beside[sq];
      // For a white pawn on e4 the set is d4, f4, d3 and f3; on e2 the rank behind is the first,
      // where no pawn can stand, so only d2 and f2 remain. For black, behind means the next higher
      // rank.
      if (behind >= 1 && behind <= 6) set |= Bit(behind, f - 1) | Bit(behind, f + 1);
      pawn_protection_mask[colour][sq] = set;
    }
  }
  hash_clear_masks[0] = 0xfffe0000u;
  hash_clear_masks[1] = 0xe7ffffffu;
  center_home_squares = square_bit[D2] | square_bit[E2] | square_bit[D7] | square_bit[E7];
  kingside_files = file_mask[5] | file_mask[6] | file_mask[7];
  queenside_files = file_mask[0] | file_mask[1] | file_mask[2];
  kingside_wing = kingside_files | file_mask[4];
  queenside_wing = queenside_files | file_mask[3];
  trapped_rook_kingside[white][0] = square_bit[H2];
  trapped_rook_kingside[white][1] = square_bit[H1] | square_bit[H2];
  trapped_rook_kingside[white][2] = square_bit[G1] | square_bit[H1] | square_bit[H2];
  trapped_rook_kingside[black][0] = square_bit[H7];
  trapped_rook_kingside[black][1] = square_bit[H7] | square_bit[H8];
  trapped_rook_kingside[black][2] = square_bit[H7] | square_bit[G8] | square_bit[H8];
  trapped_rook_queenside[white][0] = square_bit[A2];
  trapped_rook_queenside[white][1] = square_bit[A1] | square_bit[A2];
  trapped_rook_queenside[white][2] = square_bit[A1] | square_bit[B1] | square_bit[A2];
  trapped_rook_queenside[black][0] = square_bit[A7];
  trapped_rook_queenside[black][1] = square_bit[A7] | square_bit[A8];
  trapped_rook_queenside[black][2] = square_bit[A7] | square_bit[A8] | square_bit[B8];
}

void InitializePawnMasks() {
  for (int sq = 0; sq < 64; sq++) {
    int r = Rank(sq), f = File(sq);
    adjacent_files[sq] = (f > 0 ? FileBits(f - 1) : 0) | (f < 7 ? FileBits(f + 1) : 0);
    passed_pawn_mask[white][sq] = passed_pawn_mask[black][sq] = 0;
    for (int df = -1; df <= 1; df++) {
      for (int rr = r + 1; rr < 8; rr++) passed_pawn_mask[white][sq] |= Bit(rr, f + df);
      for (int rr = r - 1; rr >= 0; rr--) passed_pawn_mask[black][sq] |= Bit(rr, f + df);
    }
    outpost_guard_mask[white][sq] = outpost_guard_mask[black][sq] = 0;
    // Runs opposite to passed_pawn_mask: white gets the lower ranks, from which its pawns can
    // still come up to defend the square. For e5 that is d1-d4 and f1-f4. Squares on the outer
    // ranks keep 0.
    if (r >= 1 && r <= 6)
      for (int df = -1; df <= 1; df += 2) {
        for (int rr = r + 1; rr < 8; rr++) outpost_guard_mask[black][sq] |= Bit(rr, f + df);
        for (int rr = r - 1; rr >= 0; rr--) outpost_guard_mask[white][sq] |= Bit(rr, f + df);
      }
    // Make looks here at the landing square of a double step, on rank 4 for white and rank 5 for
    // black, to see whether an enemy pawn stands beside it.
    ep_neighbors[sq] = (r == 3 || r == 4) ? Bit(r, f - 1) | Bit(r, f + 1) : 0;
  }
  for (int f = 0; f < 8; f++) {
    uint64_t ranks[2] = {rank_mask[1] | rank_mask[2], rank_mask[5] | rank_mask[6]};
    for (int colour = black; colour <= white; colour++) {
      uint64_t right = 0, left = 0;
      if (f + 1 < 8) right |= file_mask[f + 1];
      if (f + 2 < 8) right |= file_mask[f + 2];
      if (f - 1 >= 0) left |= file_mask[f - 1];
      if (f - 2 >= 0) left |= file_mask[f - 2];
      hidden_passer_right[colour][f] = right & ranks[colour];
      hidden_passer_left[colour][f] = left & ranks[colour];
    }
  }
  for (int i = 0; i < 256; i++) {
    int islands = 0;
    // A run starts where a bit is set and the one below it is clear. Bits 0, 2, 3, 6 and 7 start
    // runs at 0, 2 and 6, so they make 3 islands.
    for (int j = 0; j < 8; j++)
      if ((i & (1 << j)) && (j == 0 || !(i & (1 << (j - 1))))) islands++;
    pawn_islands[i] = islands;
  }
  dark_squares = 0;
  for (int sq = 0; sq < 64; sq++)
    if ((Rank(sq) + File(sq)) % 2 == 0) dark_squares |= square_bit[sq];
  files_b_to_g = 0;
  for (int f = 1; f <= 6; f++) files_b_to_g |= file_mask[f];
  not_file_a = ~file_mask[0];
  not_file_h = ~file_mask[7];
  rank3_mask = rank_mask[2];
  rank6_mask = rank_mask[5];
  interior_mask = files_b_to_g & ~(rank_mask[0] | rank_mask[7]);
}

void InitializePieceMasks() {
  for (int colour = black; colour <= white; colour++)
    for (int side = black; side <= white; side++)
      for (int sq = 0; sq < 64; sq++) {
        int r = Rank(sq), f = File(sq);
        square_rule_mask[colour][side][sq] = 0;
        if (r < 1 || r > 6) continue;
        int promotion_rank = colour == white ? 7 : 0;
        int n = colour == white ? 7 - r : r;
        // n counts the pawn's moves to promotion, and the double step saves one: a white pawn on
        // e2 needs 5, the same as on e3.
        if (r == (colour == white ? 1 : 6)) n--;
        // The defending king gains a step when his side is to move. A white pawn on e5 has n = 3:
        // with white to move the king must already be within 3 files and 3 ranks of e8, with black
        // to move within 4.
        int reach = side == colour ? n : n + 1;
        for (int k = 0; k < 64; k++) {
          int file_distance = File(k) > f ? File(k) - f : f - File(k);
          int rank_distance =
              Rank(k) > promotion_rank ? Rank(k) - promotion_rank : promotion_rank - Rank(k);
          if (file_distance <= reach && rank_distance <= reach)
            square_rule_mask[colour][side][sq] |= square_bit[k];
        }
      }
}

// InitializeAttackBoards, InitializePawnMasks and InitializePieceMasks read square_bit, rank_mask
// or file_mask, so InitializeMasks must come before them.
void InitializeBoardTables() {
  InitializeZeroMasks();
  InitializeMagic();
  InitializeMasks();
  InitializeRandomHash();
  InitializeAttackBoards();
  InitializePawnMasks();
  InitializePieceMasks();
}

// Adds two entries of a 55-word ring modulo 2^32 and writes the sum back, so each number builds on
// those drawn 55 and 24 calls before. The first call adds random_state[23], 0x74eba4aa, to
// 0x8eaf6d15 and keeps 0x039b11bf. Both indexes step down and wrap from 0 to 54, which holds their
// distance. The ring is seeded on the first call, or on the next one after random_restart is set.
uint32_t Random32() {
  if (random_restart) {
    random_restart = 0;
    for (int i = 0; i < 54; i++) random_state[i] = random_seed[i];
    random_state[54] = 0x8eaf6d15u;
    random_i = 54;
    random_j = 23;
  }
  random_state[random_i] += random_state[random_j];
  uint32_t value = random_state[random_i];
  if (--random_j < 0) random_j = 54;
  if (--random_i < 0) random_i = 54;
  return value;
}

// Low word first; the draw order is part of the book file format.
static uint64_t Random64() {
  // Two statements fix which call comes first; inside one expression C++ would leave the order of
  // the draws open.
  uint64_t low = Random32();
  uint64_t high = Random32();
  return low | (high << 32);
}

void InitializeRandomHash() {
  // Every run draws the same keys, even if the tables are ever built twice.
  random_restart = 1;
  // 838 keys are drawn here at two numbers each, and the nesting decides which numbers a key gets.
  // Swapping loops, colours or tables would silently change the keys, and with them every stored
  // hash.
  for (int sq = 0; sq < 64; sq++)
    for (int type = pawn; type <= king; type++) {
      piece_random[white][type][sq] = Random64();
      piece_random[black][type][sq] = Random64();
    }
  castle_random[white][0] = Random64();
  castle_random[black][0] = Random64();
  castle_random[white][1] = Random64();
  castle_random[black][1] = Random64();
  // XORing entry 0 changes nothing, which suits ep_square 0 for none. a1 can't be an en passant
  // square, so the index is free for this.
  enpassant_random[0] = 0;
  for (int sq = 1; sq <= 64; sq++) enpassant_random[sq] = Random64();
  wtm_random[0] = Random64();
  wtm_random[1] = Random64();
}

// Steps as (rank, file) pairs; a step is taken only when it stays on the board.
static const int knight_steps[8][2] = {{2, 1}, {2, -1}, {-2, 1}, {-2, -1},
                                       {1, 2}, {1, -2}, {-1, 2}, {-1, -2}};
static const int king_steps[8][2] = {{1, 1},  {1, 0},  {1, -1}, {0, 1},
                                     {0, -1}, {-1, 1}, {-1, 0}, {-1, -1}};

// One direction of travel; step equals 8 * dr + df, as (1, -1) gives 7. table points at one of the
// global ray arrays and isn't owned.
struct RayDirection {
  int dr, df, step;
  uint64_t *table;
};

void InitializeAttackBoards() {
  // clang-format off
  const RayDirection rays[8] = {{ 0,  1,  1, ray_plus1},  { 1, -1,  7, ray_plus7},
                                { 1,  0,  8, ray_plus8},  { 1,  1,  9, ray_plus9},
                                { 0, -1, -1, ray_minus1}, {-1,  1, -7, ray_minus7},
                                {-1,  0, -8, ray_minus8}, {-1, -1, -9, ray_minus9}};
  // clang-format on
  for (int sq = 0; sq < 64; sq++) {
    int r = Rank(sq), f = File(sq);
    pawn_attack[white][sq] = r < 7 ? Bit(r + 1, f - 1) | Bit(r + 1, f + 1) : 0;
    pawn_attack[black][sq] = r > 0 ? Bit(r - 1, f - 1) | Bit(r - 1, f + 1) : 0;
    knight_attack[sq] = king_attack[sq] = 0;
    for (int i = 0; i < 8; i++) {
      knight_attack[sq] |= Bit(r + knight_steps[i][0], f + knight_steps[i][1]);
      king_attack[sq] |= Bit(r + king_steps[i][0], f + king_steps[i][1]);
    }
    for (const RayDirection &ray : rays) {
      uint64_t set = 0;
      for (int rr = r + ray.dr, ff = f + ray.df; Bit(rr, ff); rr += ray.dr, ff += ray.df)
        set |= Bit(rr, ff);
      ray.table[sq] = set;
    }
  }
  for (const RayDirection &ray : rays) ray.table[64] = 0;
  // This needs a second pass with all rays finished, since it reads those of b - step as well as
  // those of a.
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) {
      squares_between[a][b] = ~uint64_t(0);
      line_direction[a][b] = 0;
      if (a == b) continue;
      for (const RayDirection &ray : rays)
        if (ray.table[a] & square_bit[b]) {
          line_direction[a][b] = ray.step;
          // Two rays in the same direction cancel from b onwards: from a1 to d1, b1-h1 XOR d1-h1
          // leaves b1 and c1. For neighbours b - step is a itself, and the result is empty.
          squares_between[a][b] = ray.table[a] ^ ray.table[b - ray.step];
        }
    }
}

// Attacks of a slider on sq walking each direction up to and including the
// first blocker in occupied.
static uint64_t WalkAttacks(int sq, const int (*directions)[2], uint64_t occupied) {
  uint64_t attacks = 0;
  for (int d = 0; d < 4; d++)
    for (int r = Rank(sq) + directions[d][0], f = File(sq) + directions[d][1]; Bit(r, f);
         r += directions[d][0], f += directions[d][1]) {
      attacks |= Bit(r, f);
      if (occupied & Bit(r, f)) break;
    }
  return attacks;
}

// The relevant occupancy: every attacked square but the edge square of each ray.
static uint64_t SliderMask(int sq, const int (*directions)[2]) {
  // The loop tests the square one step further on, so the edge square is dropped: a man there
  // can't shorten the ray. A rook on a1 gets b1-g1 and a2-a7, 12 bits, which is also the most
  // squares[] below has to hold.
  uint64_t mask = 0;
  for (int d = 0; d < 4; d++)
    for (int r = Rank(sq) + directions[d][0], f = File(sq) + directions[d][1];
         Bit(r + directions[d][0], f + directions[d][1]);
         r += directions[d][0], f += directions[d][1])
      mask |= Bit(r, f);
  return mask;
}

static const int bishop_directions[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
static const int rook_directions[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

static void FillSliderBlocks(uint64_t *table, uint64_t **ptrs, uint64_t *masks,
                             const uint64_t *magics, const int *shifts,
                             const int (*directions)[2]) {
  uint64_t *next = table;
  for (int sq = 0; sq < 64; sq++) {
    masks[sq] = SliderMask(sq, directions);
    ptrs[sq] = next;
    next += uint64_t(1) << (64 - shifts[sq]);
    int squares[12], n = 0;
    for (uint64_t m = masks[sq]; m; m &= m - 1) squares[n++] = __builtin_ctzll(m);
    // Bit j of i decides whether squares[j] is occupied, so i runs through every subset of the
    // mask: i = 5 puts men on squares[0] and squares[2].
    for (uint32_t i = 0; i < (1u << n); i++) {
      uint64_t subset = 0;
      for (int j = 0; j < n; j++)
        if (i & (1u << j)) subset |= uint64_t(1) << squares[j];
      // The index must be computed exactly as in AttacksBishop and AttacksRook, or lookups would
      // read other entries. Where two subsets meet in one entry, the later write stays.
      ptrs[sq][(subset * magics[sq]) >> shifts[sq]] = WalkAttacks(sq, directions, subset);
    }
  }
}

void InitializeMagic() {
  FillSliderBlocks(bishop_attack_table, bishop_attack_ptrs, bishop_masks, bishop_magics,
                   bishop_shifts, bishop_directions);
  FillSliderBlocks(rook_attack_table, rook_attack_ptrs, rook_masks, rook_magics, rook_shifts,
                   rook_directions);
}

// clang-format off
static const int8_t start_array[64] = {
   4,  2,  3,  5,  6,  3,  2,  4,
   1,  1,  1,  1,  1,  1,  1,  1,
   0,  0,  0,  0,  0,  0,  0,  0,
   0,  0,  0,  0,  0,  0,  0,  0,
   0,  0,  0,  0,  0,  0,  0,  0,
   0,  0,  0,  0,  0,  0,  0,  0,
  -1, -1, -1, -1, -1, -1, -1, -1,
  -4, -2, -3, -5, -6, -3, -2, -4};
// clang-format on

void InitializeChessBoard(PlyStatus *status) {
  SearchTree *tree = shared->block[0];
  // Stored text wins over the normal start, and the rest is left to SetBoard. words is static, one
  // buffer for all calls, so this mustn't run in two threads at once.
  if (initial_position[0]) {
    static char words[MAX_WORDS][WORD_SIZE];
    int count = ReadParse(initial_position, words, " \t;");
    SetBoard(status, count, words, 1);
    return;
  }
  for (int sq = 0; sq < 64; sq++) tree->position.board[sq] = start_array[sq];
  tree->repetition_index[black] = tree->repetition_index[white] = 0;
  wtm = 1;
  status->castle[black] = status->castle[white] = 3;
  status->ep_square = 0;
  status->fifty_moves = 0;
  SetChessBitBoards(status);
}

// Recomputes bitboards, keys and counts from board[] and status, so board, castle and ep_square
// must be final before the call. Make keeps the same values up to date move by move, and a new key
// term or count has to follow one rule in both places. The side to move has no part in hash_key.
void SetChessBitBoards(PlyStatus *status) {
  SearchTree *tree = shared->block[0];
  Position &p = tree->position;
  p.hash_key = 0;
  p.pawn_hash_key = 0;
  for (int type = pawn; type <= king; type++) {
    p.bitboards[white][type] = p.bitboards[black][type] = 0;
    for (int sq = 0; sq < 64; sq++) {
      int colour;
      if (p.board[sq] == type)
        colour = white;
      else if (p.board[sq] == -type)
        colour = black;
      else
        continue;
      p.bitboards[colour][type] |= square_bit[sq];
      p.hash_key ^= piece_random[colour][type][sq];
      if (type == pawn) p.pawn_hash_key ^= piece_random[colour][pawn][sq];
      if (type == king) p.king_square[colour] = sq;
    }
  }
  if (status->ep_square) p.hash_key ^= enpassant_random[status->ep_square];
  for (int colour = white; colour >= black; colour--) {
    // A lost right is what enters the key, so full rights add nothing and castle 1 adds only
    // castle_random[colour][1]. The > 0 test is needed because Make stores a negative value after
    // castling, and -5, for example, has both low bits set.
    if (!(status->castle[colour] > 0 && (status->castle[colour] & 1)))
      p.hash_key ^= castle_random[colour][0];
    if (!(status->castle[colour] > 0 && (status->castle[colour] & 2)))
      p.hash_key ^= castle_random[colour][1];
  }
  p.bishops_queens = p.bitboards[white][bishop] | p.bitboards[white][queen] |
                     p.bitboards[black][bishop] | p.bitboards[black][queen];
  p.rooks_queens = p.bitboards[white][rook] | p.bitboards[white][queen] | p.bitboards[black][rook] |
                   p.bitboards[black][queen];
  for (int colour = black; colour <= white; colour++) {
    p.bitboards[colour][0] = 0;
    for (int type = pawn; type <= king; type++) p.bitboards[colour][0] |= p.bitboards[colour][type];
    p.pieces[colour] = p.pawns[colour] = 0;
    p.TotalKnights[colour] = p.TotalBishops[colour] = p.TotalRooks[colour] = p.TotalQueens[colour] =
        0;
  }
  p.material_evaluation = 0;
  for (int sq = 0; sq < 64; sq++) {
    int code = p.board[sq];
    int colour = code > 0 ? white : black;
    int type = code > 0 ? code : -code;
    int sign = colour == white ? 1 : -1;
    switch (type) {
      case pawn:
        p.pawns[colour]++;
        break;
      case knight:
        p.TotalKnights[colour]++;
        break;
      case bishop:
        p.TotalBishops[colour]++;
        break;
      case rook:
        p.TotalRooks[colour]++;
        break;
      case queen:
        p.TotalQueens[colour]++;
        break;
      default:
        // This continues the square loop, not just the switch, so kings and empty squares skip
        // both sums below.
        continue;
    }
    // The evaluation is from white's side: a black queen, code -5, takes queen_value off it and
    // adds 9 to pieces[black].
    p.material_evaluation += sign * *material_value[type];
    p.pieces[colour] += piece_units[type];
  }
  p.TotalAllPieces = __builtin_popcountll(p.bitboards[white][0] | p.bitboards[black][0]);
  // The repetition lists are emptied only when the root's own status is rebuilt, not for a status
  // kept elsewhere.
  if (status == &tree->status[0]) tree->repetition_index[black] = tree->repetition_index[white] = 0;
}
