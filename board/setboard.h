// Position set-up from FEN fields and the legality test of a set-up board.
#pragma once

#include "common/console.h"
#include "common/records.h"

// Sets the root position from fields[0..count-1] (placement, side to move,
// castling, en passant; the rest is ignored); on any error the normal start
// position is set up. special is 1 for the stored initial_position text.
// 1 when the position given was set up, 0 when it was refused.
int SetBoard(PlyStatus *status, int count, char fields[][WORD_SIZE], int special);
// 1 (with a message per failed rule) when the block's position is illegal
// with the global wtm to move.
int InvalidPosition(SearchTree *tree);
