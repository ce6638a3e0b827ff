/*
 * Turns a search position into a tablebase score. EGTBProbe lists the men by colour and kind,
 * finds their piece set, exchanges the colours when the set is held the other way round, and gets
 * an index from the set's calculator. L_TbtProbeTable reads the value at that index through the
 * block cache, and TbScoreFromValue puts it on the search's scale. A step that cannot answer ends
 * the probe with 0 and leaves score as it was.
 */
#include "tablebases/probe.h"

#include "board/boolean.h"
#include "tablebases/egtb.h"
#include "tablebases/tbcache.h"

// Seven entries of the kppkp table for black to move are answered with a
// fixed value, without a read.
// clang-format off
static const uint64_t kppkp_btm_fixed[7] = {
    56802428, 56811076, 56849992, 56858640, 59592489, 67775659, 71071628};
// clang-format on
static constexpr int KPPKP = 36;
static constexpr int KPPKP_FIXED_VALUE = -32639;

// Stored values: a win or loss in moves from the byte, 0 a draw.
static constexpr int TB_WIN_BASE = 32640;

// Byte 126 gives 32766 and byte -126 gives -32766. The two lowest bytes break the pattern, -127
// being a loss and -128 a win at the bare base, so both are picked out before the sign test.
int TbValueFromByte(int b) {
  if (b == 0) return 0;
  if (b == 127) return TB_NO_VALUE;
  if (b == -127) return -TB_WIN_BASE;
  if (b == -128) return TB_WIN_BASE;
  return b > 0 ? TB_WIN_BASE + b : b - TB_WIN_BASE;
}

int TbScoreFromValue(int v, int draw_score) {
  // One step in the stored value is two in the score: 32766 stays 32766, 32700 becomes 32634, and
  // on the losing side -32766 becomes -32768.
  if (v > 0) return 2 * v - 32766;
  if (v < 0) return 2 * v + 32764;
  return draw_score;
}

bool FRegisteredFun(int set, int side) {
  const PieceSetDesc &desc = piece_set_desc[set];
  if (piece_set_members[set].flags & TB_SYMMETRIC) side = 0;
  int extents = ITbExtentCount(set, side);
  uint32_t disabled = desc.disabled[side].load(std::memory_order_relaxed);
  // One offered extent is enough here; a read that lands in a disabled one still comes back from
  // the cache as TB_NO_VALUE.
  for (int e = 0; e < extents && e < TB_MAX_EXTENTS; e++)
    if (desc.file_name[side][e] && !(disabled & (1u << e))) return true;
  return false;
}

IndexCalculator PfnIndCalcFun(int set, int side) {
  return side ? piece_set_members[set].index_btm : piece_set_members[set].index_wtm;
}

int L_TbtProbeTable(int set, int side, uint64_t index) {
  const PieceSetDesc &desc = piece_set_desc[set];
  const PieceSetMember &facts = piece_set_members[set];
  if (facts.flags & TB_SYMMETRIC) side = 0;
  if (tb_cache.entry_count == 0 || !desc.buckets[side]) return TB_NO_VALUE;
  // Indices of positions that cannot occur may pass the table's end.
  if (index >= facts.entries[side]) return TB_NO_VALUE;
  if (facts.flags & TB_16BIT) {
    // Entries take two bytes, low byte first. The mask strips the low byte's sign: bytes -2 and
    // 127 give 254 + 256 * 127 = 32766.
    uint32_t block = uint32_t(index / (TB_BLOCK_BYTES / 2));
    int offset = int(index % (TB_BLOCK_BYTES / 2));
    int low = TbtProbeTable(set, side, block, 2 * offset);
    if (low == TB_NO_VALUE) return TB_NO_VALUE;
    int high = TbtProbeTable(set, side, block, 2 * offset + 1);
    if (high == TB_NO_VALUE) return TB_NO_VALUE;
    return (low & 255) + 256 * high;
  }
  if (set == KPPKP && side == 1)
    for (uint64_t fixed : kppkp_btm_fixed)
      if (index == fixed) return KPPKP_FIXED_VALUE;
  int b = TbtProbeTable(set, side, uint32_t(index / TB_BLOCK_BYTES), int(index % TB_BLOCK_BYTES));
  if (b == TB_NO_VALUE) return TB_NO_VALUE;
  return TbValueFromByte(b);
}

int EGTBProbe(SearchTree *tree, int ply, int wtm, int *score) {
  // Count the men and list their squares, each kind from its first slot,
  // highest square first.
  const Position &position = tree->position;
  int counters[10];
  TbSquareList lists[2];  // [black, white]
  static constexpr int first_slot[6] = {
      0, TB_PAWN_SLOT, TB_KNIGHT_SLOT, TB_BISHOP_SLOT, TB_ROOK_SLOT, TB_QUEEN_SLOT};
  for (int colour = black; colour <= white; colour++) {
    int *counter = counters + (colour == white ? 0 : 5);
    for (int type = pawn; type <= queen; type++) {
      BITBOARD men = position.bitboards[colour][type];
      int count = 0;
      while (men) {
        // A fourth man of one kind ends the probe before it can be written beyond the three
        // squares allowed for.
        if (count == 3) return 0;
        int square = MSB(men);
        lists[colour][first_slot[type] + count++] = square;
        men ^= uint64_t(1) << square;
      }
      counter[type - pawn] = count;
    }
  }
  int s = IDescFindFromCounters(counters);
  if (s == 0) return 0;
  lists[white][TB_KING_SLOT] = position.king_square[white];
  lists[black][TB_KING_SLOT] = position.king_square[black];

  // A negative set number is stored with the colours exchanged.
  const int32_t *first = lists[white], *second = lists[black];
  int side = wtm ? 0 : 1, invert = 0;
  if (s < 0) {
    s = -s;
    first = lists[black];
    second = lists[white];
    // With the colours exchanged the side to move changes table too, so white to move reads the
    // black-to-move table.
    side ^= 1;
    invert = 1;
  }
  if (!FRegisteredFun(s, side)) return 0;
  int ep = tree->status[ply].ep_square;
  uint64_t index = PfnIndCalcFun(s, side)(first, second, ep ? ep : TB_NO_EP, invert);
  int v = L_TbtProbeTable(s, side, index);
  if (v == TB_NO_VALUE) return 0;
  *score = TbScoreFromValue(v, shared->draw_score[wtm]);
  return 1;
}
