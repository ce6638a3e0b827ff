/*
 * Looks for a minor-piece sacrifice pattern in front of a castled king before a search, and clears
 * stored hash scores that no longer fit. PreEvaluate tests both wings for both attackers through
 * TrojanPattern, publishes the result in shared->trojan_check and compares it with the flag of the
 * previous call. A high fifty-move count causes a separate clearing, so one call can clear twice.
 */
#include "evaluation/preeval.h"

#include "common/console.h"
#include "common/hashclear.h"

int last_trojan_check = 0;
int trojan_clear_move = 0;

void SetPreEvaluateDefaults() {
  last_trojan_check = 0;
  trojan_clear_move = 0;
}

// A knight or bishop of the attacker on the sacrifice square, the
// defender's pawn pushed beside its castled king and the attacker's pawn
// ready to open the file.
static bool TrojanPattern(const Position &p, int attacker, int piece_sq, int pushed_sq,
                          int lever_sq) {
  int defender = attacker ^ 1;
  uint64_t minors = p.bitboards[attacker][knight] | p.bitboards[attacker][bishop];
  return (minors >> piece_sq & 1) && (p.bitboards[defender][pawn] >> pushed_sq & 1) &&
         (p.bitboards[attacker][pawn] >> lever_sq & 1);
}

void PreEvaluate(SearchTree *tree) {
  const Position &p = tree->position;
  int flag = 0;
  // The attacker needs both a queen and a rook; without them the opened file is no threat and the
  // flag stays 0.
  if (p.TotalQueens[black] && p.TotalRooks[black]) {
    int k = p.king_square[white];
    // Example: white king on g1, black minor on g4, white pawn on h3, black pawn on h5. After
    // h3xg4 h5xg4 the h-file is open towards the king.
    if ((k == G1 || k == H1) && TrojanPattern(p, black, G4, H3, H5)) flag = 1;
    if ((k == A1 || k == B1) && TrojanPattern(p, black, B4, A3, A5)) flag = 1;
  }
  if (p.TotalQueens[white] && p.TotalRooks[white]) {
    int k = p.king_square[black];
    if ((k == G8 || k == H8) && TrojanPattern(p, white, G5, H6, H4)) flag = 1;
    if ((k == A8 || k == B8) && TrojanPattern(p, white, B5, A6, A4)) flag = 1;
  }
  shared->trojan_check = flag;
  // Either direction of change clears, since scores stored under the other setting were computed
  // with different king safety. The remembered flag starts at 0, so a first call without the
  // pattern clears nothing here.
  if (flag != last_trojan_check) {
    if (flag) Print(DISPLAY_GENERAL, "              trojan check enabled\n");
    Print(DISPLAY_GENERAL, "              clearing hash tables\n");
    ClearHashTableScores(1);
    trojan_clear_move = shared->move_number;
  }
  // Stored scores do not reflect how near the fifty-move draw is. From a count of 81 this repeats
  // at every call, whether or not the pattern changed.
  if (tree->status[0].fifty_moves > 80) {
    ClearHashTableScores(0);
    Print(DISPLAY_GENERAL, "              clearing hash tables (50 moves fix)\n");
  }
  last_trojan_check = shared->trojan_check;
}
