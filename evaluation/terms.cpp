/*
 * Holds the adjustable weights of the evaluation and a slot-numbered directory that reaches them
 * by pointer. Tables that depend on colour are written for white in half [1], and black's half [0]
 * is derived from it. The directory exposes only white's half, so after values are changed through
 * it InitializeEvaluation must run to renew black's half and the king_safety matrix. The directory
 * itself is filled during static initialisation, while king_safety needs that explicit call even
 * with the default weights.
 */
#include "evaluation/terms.h"

namespace {

// Square tables are written as they are shown: rank 8 first, files a-h.
constexpr SquareTable FromDisplay(const SquareTable &rows) {
  // The first listed value goes to index 56 (a8) and the first value of the last row to index 0
  // (a1), so squares count from a1 along each rank.
  SquareTable table{};
  for (int row = 0; row < 8; row++)
    for (int file = 0; file < 8; file++) table[(7 - row) * 8 + file] = rows[row * 8 + file];
  return table;
}

// XOR with 56 flips the rank and keeps the file. In pawn_square the white value -12 on e2 (square
// 12) becomes the black value on e7 (square 52), because 52 ^ 56 is 12.
constexpr SquarePair MirrorSquares(const SquareTable &rows) {
  SquarePair pair{};
  pair[1] = FromDisplay(rows);
  for (int sq = 0; sq < 64; sq++) pair[0][sq] = pair[1][sq ^ 56];
  return pair;
}

// Black's index r takes white's 7 - r. For passed_pawn_value, white's 150 at index 6 appears for
// black at index 1, so both colours index with the real rank of the board.
constexpr RankPair MirrorRanks(const std::array<int32_t, 8> &white_row) {
  RankPair pair{};
  pair[1] = white_row;
  for (int r = 0; r < 8; r++) pair[0][r] = white_row[7 - r];
  return pair;
}

struct TermName {
  char text[33];
};

// Text beyond 32 characters is cut and shorter text is filled up to 32, so all labels have equal
// width. "pawn duo" gets 24 fill characters, and the last byte is always the terminator.
constexpr TermName PadName(const char *name, char fill) {
  TermName padded{};
  int i = 0;
  for (; name[i] && i < 32; i++) padded.text[i] = name[i];
  for (; i < 32; i++) padded.text[i] = fill;
  padded.text[32] = 0;
  return padded;
}

constexpr TermName Name(const char *name) { return PadName(name, ' '); }
constexpr TermName Heading(const char *name) { return PadName(name, '-'); }

}  // namespace

// clang-format off
int32_t pawn_value = 100;
// Knight and bishop start equal, so the plain piece values show no preference between them; a
// difference has to come from other terms.
int32_t knight_value = 325;
int32_t bishop_value = 325;
int32_t rook_value = 500;
int32_t queen_value = 970;
int32_t bad_trade = 90;
int32_t wtm_bonus = 5;

int32_t center_pawn_blocked = 2;
int32_t pawn_duo = 2;
// Nine entries cover counts 0 to 8, the most pawns a side can have, at 10 points for each step.
int32_t pawn_weak[9] = {0, 10, 20, 30, 40, 50, 60, 70, 80};
// Eight files allow at most four separate islands, so index 4 is the last. One or two islands cost
// nothing, three cost 15 and four cost 30.
int32_t pawn_island_penalty[5] = {0, 0, 0, 15, 30};
int32_t pawn_can_promote = 525;
int32_t won_kp_ending[8] = {100, 100, 80, 60, 40, 20, 10, 0};
int32_t split_passed = 50;
int32_t outside_passed = 100;
SquarePair pawn_square = MirrorSquares({
    0,   0,   0,   0,   0,   0,   0,   0,
   70,  70,  70,  70,  70,  70,  70,  70,
   10,  10,  10,  30,  30,  10,  10,  10,
    6,   6,   6,  16,  16,   6,   6,   6,
    3,   3,   3,  13,  13,   3,   3,   3,
    1,   1,   1,  10,  10,   1,   1,   1,
    0,   0,   0, -12, -12,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0});
RankPair connected_passed = MirrorRanks({0, 0, 20, 40, 80, 140, 200, 0});
int32_t hidden_passed = 40;
RankPair passed_pawn_value = MirrorRanks({0, 12, 20, 48, 72, 120, 150, 0});
// Each default is half the passed_pawn_value of the same rank, such as 36 against 72 at index 4.
// The arrays are independent, so tuning one does not move the other.
RankPair blockading_passed_pawn = MirrorRanks({0, 6, 10, 24, 36, 60, 75, 0});
// The value stops growing at index 4, but the entries up to 8 keep any possible pawn count within
// the array.
int32_t doubled_pawn[9] = {0, 0, 5, 8, 11, 11, 11, 11, 11};
RankPair supported_passer = MirrorRanks({0, 0, 0, 20, 40, 60, 100, 0});

// Indexed by distance to a king, 1 to 7 on the board. Two pieces never share a square, so index 0
// is only a filler.
int32_t knight_king_tropism[8] = {0, 3, 3, 2, 1, 0, 0, 0};
// Edge files hold -30 and corners -60 but the rest of ranks 1 and 8 hold
// -29: the knight term reads a value below -29 as "on the a- or h-file".
SquareTable knight_square = FromDisplay({
  -60, -29, -29, -29, -29, -29, -29, -60,
  -30, -24, -10, -10, -10, -10, -24, -30,
  -30,  -6,  -6,  -6,  -6,  -6,  -6, -30,
  -30,  -6,  -2,   0,   0,  -2,  -6, -30,
  -30,  -6,  -2,   0,   0,  -2,  -6, -30,
  -30,  -6,  -6,  -6,  -6,  -6,  -6, -30,
  -30, -24, -10, -10, -10, -10, -24, -30,
  -60, -29, -29, -29, -29, -29, -29, -60});
// Non-zero only on white's ranks 4 to 6: a knight on d5 reads 24 and one on d4 reads 20. Black
// sees the same values on ranks 5 to 3 through the mirrored half.
SquarePair knight_outpost = MirrorSquares({
    0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,  10,  24,  24,  10,   0,   0,
    0,   5,  10,  24,  24,  10,   5,   0,
    0,   5,  10,  20,  20,  10,   5,   0,
    0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0});

int32_t bishop_over_knight_endgame = 36;
int32_t bishop_trapped = 174;
int32_t bishop_king_tropism[8] = {0, 2, 2, 1, 0, 0, 0, 0};
int32_t bishop_mobility_rings[4] = {1, 2, 3, 5};

int32_t rook_on_7th = 24;
int32_t rook_connected_7th = 10;
int32_t rook_trapped = 40;
int32_t rook_behind_passed_pawn = 24;
int32_t rook_half_open_file = 10;
// The directory hands this out as 72 consecutive values, row after row: element [2][3], which is
// 26, is value 19 counted from zero. Changing the dimensions means changing the size in slot 56 as
// well.
int32_t rook_open_file[9][8] = {
  { 0,  0,  0,  0,  0,  0,  0,  0},
  {20, 27, 35, 40, 40, 35, 27, 20},
  {13, 18, 23, 26, 26, 23, 18, 13},
  {10, 13, 17, 20, 20, 17, 13, 10},
  {10, 13, 17, 20, 20, 17, 13, 10},
  {10, 13, 17, 20, 20, 17, 13, 10},
  {10, 13, 17, 20, 20, 17, 13, 10},
  {10, 13, 17, 20, 20, 17, 13, 10},
  {10, 13, 17, 20, 20, 17, 13, 10}};
int32_t rook_reaches_open_file = 16;
int32_t rook_king_tropism[8] = {0, 4, 3, 2, 1, 1, 1, 1};
int32_t rook_mobility_files[4] = {1, 2, 3, 4};

int32_t queen_rook_on_7th = 50;
int32_t queen_offside = 30;
int32_t queen_king_tropism[8] = {0, 6, 5, 4, 3, 2, 2, 2};
// One table serves both colours, as with knight_square, because its rows read the same from either
// end. Nothing mirrors it later, so edits must keep that symmetry or the colours will be scored
// differently.
SquareTable queen_square = FromDisplay({
  -20, -20,   0,   0,   0,   0, -20, -20,
  -20,   0,   8,   8,   8,   8,   0, -20,
    0,   8,   8,  12,  12,   8,   8,   0,
    0,   8,  12,  16,  16,  12,   8,   0,
    0,   8,  12,  16,  16,  12,   8,   0,
    0,   8,   8,  12,  12,   8,   8,   0,
  -20,   0,   8,   8,   8,   8,   0, -20,
  -20, -20,   0,   0,   0,   0, -20, -20});

int32_t king_king_tropism = 10;
int32_t king_safety_trojan_horse = 600;
SquarePair king_table_normal = MirrorSquares({
  -40, -40, -40, -40, -40, -40, -40, -40,
  -40, -10, -10, -10, -10, -10, -10, -40,
  -40, -10,  60,  60,  60,  60, -10, -40,
  -40, -10,  60,  60,  60,  60, -10, -40,
  -40, -10,  40,  40,  40,  40, -10, -40,
  -40, -10,  20,  20,  20,  20, -10, -40,
  -40, -10, -10, -10, -10, -10, -10, -40,
  -40, -40, -40, -40, -40, -40, -40, -40});
// This table and king_table_qside are file mirrors of each other: white's g6 here and b6 there
// both read 60. They are separate data, so a change to one wing has to be repeated on the other to
// keep the wings equal.
SquarePair king_table_kside = MirrorSquares({
  -60, -40, -20, -20, -20, -20, -20, -20,
  -60, -40, -20,  20,  40,  40,  40,  40,
  -60, -40, -20,  20,  60,  60,  60,  40,
  -60, -40, -20,  20,  60,  60,  60,  40,
  -60, -40, -20,  20,  40,  40,  40,  40,
  -60, -40, -20,  20,  20,  20,  20,  20,
  -60, -40, -20,   0,   0,   0,   0,   0,
  -60, -40, -20, -20, -20, -20, -20, -20});
SquarePair king_table_qside = MirrorSquares({
  -20, -20, -20, -20, -20, -20, -40, -60,
   40,  40,  40,  40,  20, -20, -40, -60,
   40,  60,  60,  60,  20, -20, -40, -60,
   40,  60,  60,  60,  20, -20, -40, -60,
   40,  40,  40,  40,  20, -20, -40, -60,
   20,  20,  20,  20,  20, -20, -40, -60,
    0,   0,   0,   0,   0, -20, -40, -60,
  -20, -20, -20, -20, -20, -20, -40, -60});
// On every file the open value exceeds the half-open one below, for example 6 against 4 on the
// a-file and 4 against 3 on the d-file.
int32_t king_safe_open_file[8] = {6, 5, 4, 4, 4, 4, 5, 6};
int32_t king_safe_half_open_file[8] = {4, 4, 3, 3, 3, 3, 4, 4};
// This vector and the next are the raw inputs of king_safety, not a finished score. The shield
// part rises evenly by 7, while the tropism part reaches only 5 at index 5 and then climbs steeply
// to 200. Changing either has no effect on the matrix until InitializeKingSafety runs.
int32_t king_safety_pawn_shield[16] = {0, 7, 14, 21, 28, 35, 42, 49, 56, 63, 70, 77, 84, 91, 98, 105};
int32_t king_safety_tropism[16] = {0, 1, 2, 3, 4, 5, 11, 20, 32, 47, 65, 86, 110, 137, 167, 200};

int32_t development_thematic = 12;
int32_t development_blocked_center_pawn = 12;
int32_t development_losing_castle = 20;
int32_t development_not_castled = 20;
// clang-format on

int32_t king_safety[16][16];

namespace {

struct HeadingSlot {
  int slot;
  TermName name;
};

// Headings use slots that hold no weight. They only receive a name, so their values pointer stays
// null and TermValueCount reports 0 for them. The arrays are static because eval_terms keeps
// pointers into their text.
constexpr HeadingSlot heading_slots[] = {
    {0, Heading("raw piece values")}, {10, Heading("pawn evaluation")},
    {30, Heading("knight scoring")},  {40, Heading("bishop scoring")},
    {50, Heading("rook scoring")},    {60, Heading("queen scoring")},
    {70, Heading("king scoring")},    {80, Heading("development scoring")}};

// A size of 0 means a single value, and any other size gives the element count by its magnitude.
// The pointer refers to the live weight, so a write through it changes the evaluation's own data.
// Several labels repeat, such as "king tropism [distance]", so only the slot number identifies a
// term.
struct TermSlot {
  int slot;
  TermName name;
  int32_t size;
  int32_t *values;
};

// Slot numbers are the addresses the "evaluation" command and personality
// files use: they never move.
const TermSlot term_slots[] = {
    {1, Name("pawn value"), 0, &pawn_value},
    {2, Name("knight value"), 0, &knight_value},
    {3, Name("bishop value"), 0, &bishop_value},
    {4, Name("rook value"), 0, &rook_value},
    {5, Name("queen value"), 0, &queen_value},
    {6, Name("bad trade bonus/penalty"), 0, &bad_trade},
    {7, Name("wtm bonus"), 0, &wtm_bonus},
    {11, Name("center pawn blocked"), 0, &center_pawn_blocked},
    {12, Name("pawn duo"), 0, &pawn_duo},
    {13, Name("pawn weak [n]"), 9, pawn_weak},
    {14, Name("pawn islands [0-4]"), 5, pawn_island_penalty},
    {15, Name("pawn can promote"), 0, &pawn_can_promote},
    {16, Name("won kp ending"), 8, won_kp_ending},
    {17, Name("split passed pawn bonus"), 0, &split_passed},
    {18, Name("outside passed pawn"), 0, &outside_passed},
    {19, Name("pawn piece/square table"), SQUARE_TABLE, pawn_square[1].data()},
    {20, Name("connected passed pawn [rank]"), 8, connected_passed[1].data()},
    {21, Name("hidden passed pawn [rank]"), 0, &hidden_passed},
    {22, Name("passed pawn [rank]"), 8, passed_pawn_value[1].data()},
    {23, Name("blockading a passed pawn [rank]"), 8, blockading_passed_pawn[1].data()},
    {24, Name("doubled pawn [n]"), 9, doubled_pawn},
    {25, Name("supported passed pawn [rank]"), 8, supported_passer[1].data()},
    {31, Name("king tropism [distance]"), 8, knight_king_tropism},
    {32, Name("knight piece/square table"), SQUARE_TABLE, knight_square.data()},
    {33, Name("outpost [square]"), SQUARE_TABLE, knight_outpost[1].data()},
    {41, Name("bishop over knight endgame"), 0, &bishop_over_knight_endgame},
    {42, Name("bishop trapped"), 0, &bishop_trapped},
    {43, Name("king tropism [distance]"), 8, bishop_king_tropism},
    {44, Name("bishop mobility/square table"), 4, bishop_mobility_rings},
    {51, Name("rook on 7th"), 0, &rook_on_7th},
    {52, Name("rook connected 7th rank"), 0, &rook_connected_7th},
    {53, Name("rook trapped"), 0, &rook_trapped},
    {54, Name("rook behind passed pawn"), 0, &rook_behind_passed_pawn},
    {55, Name("rook half open file"), 0, &rook_half_open_file},
    {56, Name("rook open file [9][8]"), 72, &rook_open_file[0][0]},
    {57, Name("rook reaches open file"), 0, &rook_reaches_open_file},
    {58, Name("king tropism [distance]"), 8, rook_king_tropism},
    {59, Name("rook mobility/square table"), 4, rook_mobility_files},
    {61, Name("queen rook on 7th rank"), 0, &queen_rook_on_7th},
    {62, Name("queen offside"), 0, &queen_offside},
    {63, Name("king tropism [distance]"), 8, queen_king_tropism},
    {64, Name("queen piece/square table"), SQUARE_TABLE, queen_square.data()},
    {71, Name("king king tropism (endgame)"), 0, &king_king_tropism},
    {72, Name("king safety trojan horse threat"), 0, &king_safety_trojan_horse},
    {73, Name("king piece/square normal"), SQUARE_TABLE, king_table_normal[1].data()},
    {74, Name("king piece/square kside pawns"), SQUARE_TABLE, king_table_kside[1].data()},
    {75, Name("king piece/square qside pawns"), SQUARE_TABLE, king_table_qside[1].data()},
    {76, Name("king safe open file [file]"), 8, king_safe_open_file},
    {77, Name("king safe half-open file [file]"), 8, king_safe_half_open_file},
    {78, Name("king safety pawn-shield vector"), 16, king_safety_pawn_shield},
    {79, Name("king safety tropism vector"), 16, king_safety_tropism},
    {81, Name("development thematic"), 0, &development_thematic},
    {82, Name("development blocked center pawn"), 0, &development_blocked_center_pawn},
    {83, Name("development losing castle rights"), 0, &development_losing_castle},
    {84, Name("development not castled"), 0, &development_not_castled},
};

struct TermTable {
  EvalTerm slots[EVAL_TERM_SLOTS];
};

// Numbers used by neither list keep the empty state given here, with a null values pointer that
// marks them as unused. Slot numbers index the array directly, so each must be below
// EVAL_TERM_SLOTS, and a repeated number would silently replace the earlier term.
TermTable BuildTermTable() {
  TermTable table{};
  for (const HeadingSlot &heading : heading_slots)
    table.slots[heading.slot].name = heading.name.text;
  for (const TermSlot &term : term_slots)
    table.slots[term.slot] = {term.name.text, term.size, term.values};
  return table;
}

}  // namespace

EvalTerm eval_terms[EVAL_TERM_SLOTS];

// Filled before main() from the list above, which this file defines first.
// king_safety stays zero until start-up runs InitializeEvaluation.
static const bool term_table_built = [] {
  // This runs as dynamic initialisation, whose order between source files is unspecified. A static
  // initialiser in another file therefore cannot rely on eval_terms being filled.
  TermTable table = BuildTermTable();
  for (int i = 0; i < EVAL_TERM_SLOTS; i++) eval_terms[i] = table.slots[i];
  return true;
}();

// Out-of-range numbers, headings and unused slots give 0, so a caller can test any integer. Slot 1
// gives 1, slot 24 gives 9, slot 56 gives 72 and heading slot 10 gives 0.
int TermValueCount(int slot) {
  if (slot < 0 || slot >= EVAL_TERM_SLOTS || !eval_terms[slot].values) return 0;
  int size = eval_terms[slot].size;
  if (size == 0) return 1;
  return size < 0 ? -size : size;
}

// Rebuilds everything derived from white's values and can be repeated freely, since it never
// alters its sources. If connected_passed[1][5] is set to 150, black's [0][2] becomes 150 here. A
// new mirrored table must join one of the two lists, or its black half will keep the built-in
// values after a change.
void InitializeEvaluation() {
  SquarePair *square_pairs[] = {&pawn_square, &knight_outpost, &king_table_normal,
                                &king_table_kside, &king_table_qside};
  for (SquarePair *pair : square_pairs)
    for (int sq = 0; sq < 64; sq++) (*pair)[0][sq] = (*pair)[1][sq ^ 56];
  RankPair *rank_pairs[] = {&connected_passed, &passed_pawn_value, &blockading_passed_pawn,
                            &supported_passer};
  for (RankPair *pair : rank_pairs)
    for (int r = 0; r < 8; r++) (*pair)[0][r] = (*pair)[1][7 - r];
  InitializeKingSafety();
}

// Combines both vectors as percentages, so shield damage and enemy closeness reinforce each other.
// With i = 3 and j = 8, 121 * 132 / 100 - 100 gives 59, more than the plain sum 21 + 32 = 53. If
// one input is zero the result is the other alone, as [3][0] is 21, and the default maximum at
// [15][15] is 515. Multiplying before dividing keeps the precision that integer division would
// otherwise lose. Both indexes must stay within 0 to 15.
void InitializeKingSafety() {
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++)
      king_safety[i][j] =
          (king_safety_pawn_shield[i] + 100) * (king_safety_tropism[j] + 100) / 100 - 100;
}
