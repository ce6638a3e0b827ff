// Game, position and history commands: set-up, take-back, replay, reading
// and writing games and positions, and the PGN tags.
#pragma once

#include <cstdio>

#include "common/records.h"
#include "interface/utility.h"

// Half-moves that lead from the game's start to the current position; the
// history slots from there on are stale (left by a take-back or unwritten).
int HistoryPlies();

// A pass by the side to move: writes "pass" into its history slot, or
// cancels the previous half-move's pass.
void Pass();
// The game's side to move changes without a move ("white", "black", the
// turn after a mate or stalemate): the en passant capture belonged to the
// side that was to move, so it goes.
void DropEnPassant(SearchTree *tree);
// The text of history slot index (0 = white's first move) into text (16
// bytes), blanks removed; 0 when the slot cannot be read.
int ReadHistorySlot(int index, char *text);
// Makes the position the game's start, as a set-up does: move 1, a black
// start recorded as white's pass, the position kept in full FEN. Every
// change of the position other than a move goes through here, so that the
// recorded game replays to the board.
void StartFromPosition(SearchTree *tree);
// Puts counters ("<fifty-move count> <move number>") in place of the start
// FEN's own, as the set-up's source gave them: a record of the game then
// numbers its moves from there.
void SetStartCounters(const char *counters);
// Sets up the FEN fields words[0..count-1] as "setboard" does: move 1, a
// black start recorded as white's pass, the position the game's start (in
// full FEN). 0 when the fields were refused and the start array stands.
int SetUpPosition(SearchTree *tree, int count, char words[][WORD_SIZE]);
// The number that a record of the game shows for the internal move_number:
// the game counts from move 1 in its history, but a start set up from a
// FEN with a move number ("... b KQkq - 5 12") numbers its moves from there.
int GameMoveNumber(int move_number);
// Recomputes tc_moves_remaining for move_number and prints the NOTICE line.
void ResetMovesRemaining();
// Writes value as the inside of a PGN tag string: quotes and backslashes escaped.
void WritePGNTagValue(FILE *file, const char *value);

int OptionSetboard(SearchTree *tree);  // "setboard"
int OptionFEN(SearchTree *tree);       // a bare FEN line
int OptionWild(SearchTree *tree);      // "wild"
int OptionEdit(SearchTree *tree);      // "edit"
int OptionFlip(SearchTree *tree);      // "flip"
int OptionFlop(SearchTree *tree);      // "flop"
int OptionReset(SearchTree *tree);     // "reset"
int OptionUndo(SearchTree *tree);      // "undo"
int OptionRemove(SearchTree *tree);    // "remove"
int OptionRead(SearchTree *tree);      // "read" and "reada"
int OptionLoad(SearchTree *tree);      // "load"
int OptionHistory(SearchTree *tree);   // "history"
int OptionMn(SearchTree *tree);        // "mn"
int OptionSearch(SearchTree *tree);    // "search"
int OptionSavegame(SearchTree *tree);  // "savegame"
int OptionSavepos(SearchTree *tree);   // "savepos"
int OptionPgn(SearchTree *tree);       // "pgn"
int OptionTags(SearchTree *tree);      // "tags"
