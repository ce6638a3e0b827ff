// The host glue: the glue's output, and the conversions of squares,
// colours, pieces, scores, moves and whole positions between the engine
// and the kit, whose codes differ (colour 0 is white in the kit). Also the
// engine's search on the kit's position and its game as a kit game.
#pragma once

#include <cstdint>

#include "common/records.h"
#include "epd/epd.h"

// Glue output goes straight to standard output: never masked, never logged.
void EGPrint(const char *text);
// The text and a newline.
void EGPL(const char *text);
// EGPrint of glue_text_buffer.
void EGPrintTB();

int16_t EGMapToHostSq(int16_t square);
int16_t EGMapFromHostSq(int16_t square);
// Kit coloured piece to the engine's signed code (vacant 0).
int EGMapToHostCP(int16_t cp);
int16_t EGMapFromHostCP(int piece);
int EGMapToHostColor(int16_t colour);
int16_t EGMapFromHostColor(int side);
// Engine score to an EPD centipawn evaluation: mate scores for the side to
// move even, against it odd, within 16 bits.
int16_t EGMapFromHostScore(int32_t score);
// The engine's move word as a kit move in the kit's current position (flags 0).
EPDMove EGMapFromHostMove(int32_t move);

// The block's ply-0 position, wtm to move, becomes the kit's current position.
void EGGetIndexedHostPosition(SearchTree *tree, int side);
void EGGetHostPosition();
// The kit's current position becomes the engine's root position and the
// start of its game's record, as a set-up makes it, with the engine's
// per-game search memory cleared.
void EGPutHostPosition();
// The engine's search of its root position (the same as the kit's) for
// side; the kit's position is restored afterwards. Returns the value.
int EGIterate(int side);
// The engine's game as PGN text (the caller frees it with EPDMemoryFree),
// or null when there is no game-history file or a move does not replay.
char *EGEncodeHostHistory();
// A tag value fit for PGN text, as a new kit string: quotes and
// backslashes escaped, control characters made blanks.
char *EGEscapeTagValue(const char *value);
// Escapes every roster value of game in place.
void EGEscapeRoster(GAM *game);
