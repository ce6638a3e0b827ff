// The table maker's solver: every position of a piece set valued by
// retrograde analysis, indexed by the engine's own index calculators, with
// the sub-endings that captures and promotions reach solved in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tablebases/tbindex.h"

inline constexpr int MAKER_MAX_MEN = 5;  // kings included; a placement packs into 30 bits
inline constexpr int MAKER_WHITE = 1;
inline constexpr int MAKER_BLACK = 0;

// One set as the maker plays it: its men in name order (white king, white's
// men, black king, black's men).
struct MakerSet {
  int id;
  int men;
  int color[MAKER_MAX_MEN];  // MAKER_WHITE or MAKER_BLACK
  int type[MAKER_MAX_MEN];   // 1 pawn ... 6 king
  int king[2];               // man number of each colour's king
  int tables;                // 1 for a symmetric set (black to move reads table 0)
  bool pawns;                // some man is a pawn
  bool en_passant;           // both sides have pawns
  int slot[MAKER_MAX_MEN];   // the man's slot in its colour's square list
};

// A position of one set: the square of every man, the side to move and the
// square a pawn passed over in a double step (-1 for none).
struct MakerPosition {
  int sq[MAKER_MAX_MEN];
  int wtm;
  int ep;
};

// A man of any set, for positions that leave the set.
struct MakerMan {
  int color;
  int type;
  int sq;
};

// What solving one set learnt, for the progress line and the tests.
struct MakerStats {
  uint64_t legal[2];      // indices of legal positions per table
  uint64_t unreached[2];  // indices below entries with no legal position
  uint64_t out_of_range;  // legal positions indexed at or above entries
  double seconds;
  size_t work_bytes;  // working memory while solving
};

// The stored bytes of one solved set: table 0 white to move, table 1 black.
struct MakerTable {
  bool made;
  std::vector<int8_t> values[2];
  int longest_win;  // in moves, over both tables
  MakerStats stats;
};

// Every set solved so far in this run, by id. A slot is written once, by
// the thread that solves it, before the set counts as made.
struct MakerLibrary {
  std::vector<MakerTable> tables = std::vector<MakerTable>(TB_SET_COUNT);
  bool verbose;
};

// Byte scale of the files.
inline constexpr int8_t MAKER_DRAW = 0;
inline int8_t WinByte(int moves) { return int8_t(127 - moves); }
inline int8_t LossByte(int moves) { return int8_t(-126 + moves); }

// The squares of one colour's men in the calculators' slot layout.
void FillSquareLists(const MakerMan *men, int count, int32_t *white, int32_t *black);

// The set of that name (case matters), or 0.
int FindMakerSet(const char *name);

// Fills set for the registry's set id; false with a reason in why when the
// maker cannot make it (too many men, 16-bit or split entries).
bool DescribeMakerSet(int id, MakerSet *set, char *why, size_t why_size);

// The stored byte of the position made of these men with wtm to move (the
// probe's view: colours exchanged where the registry names the set the
// other way round), read from library. Bare kings are a draw. 127 when the
// set is not in library.
int8_t ProbeMadeTables(const MakerLibrary &library, const MakerMan *men, int count, int wtm,
                       int ep);

// Solves id and every sub-ending it needs, keeping them in library; null
// with a reason in why when a set cannot be made.
const MakerTable *SolveSet(MakerLibrary *library, int id, char *why, size_t why_size);

// Solves the sets ids and their sub-endings on up to threads threads, each
// set once its sub-endings are made; false with a reason in why.
bool SolveSets(MakerLibrary *library, const std::vector<int> &ids, int threads, char *why,
               size_t why_size);
