// Attack lookups and the attack, pin and exchange questions about a position.
#pragma once

#include <cassert>
#include <cstdint>

#include "board/init.h"
#include "common/records.h"

// Debug builds check the square of every lookup: a stray 64 (an empty set's
// LSB) would read the next square's table.
inline uint64_t AttacksBishop(int square, uint64_t occupied) {
  assert(square >= 0 && square < 64);
  return bishop_attack_ptrs[square][((occupied & bishop_masks[square]) * bishop_magics[square]) >>
                                    bishop_shifts[square]];
}
inline uint64_t AttacksRook(int square, uint64_t occupied) {
  assert(square >= 0 && square < 64);
  return rook_attack_ptrs[square][((occupied & rook_masks[square]) * rook_magics[square]) >>
                                  rook_shifts[square]];
}
inline uint64_t AttacksQueen(int square, uint64_t occupied) {
  return AttacksBishop(square, occupied) | AttacksRook(square, occupied);
}
inline uint64_t Occupied(const Position &position) {
  return position.bitboards[white][0] | position.bitboards[black][0];
}

// 1 when a man of colour side attacks square.
int Attacked(SearchTree *tree, int square, int side);
// 1 when the man on square shields its own king (colour wtm) from an enemy slider.
int PinnedOnKing(SearchTree *tree, int wtm, int square);
