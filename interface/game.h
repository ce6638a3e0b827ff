// The main game loop, the start of a new game, and the game state that the
// loop keeps between moves.
#pragma once

#include <cstdint>

#include "common/console.h"
#include "common/gamestate.h"
#include "common/records.h"

// Moves one game can hold in the history file (one slot per half move).
inline constexpr int MAX_GAME_MOVES = 1000;
// Game positions kept per side in the repetition list: the rest of the list
// is room for the positions a search to the deepest ply adds (and the
// pondering move), so a search never fills it.
inline constexpr int REPETITION_LIMIT = REPETITION_SIZE - MAXPLY / 2 - 4;
static_assert(REPETITION_LIMIT + 1 + (MAXPLY + 1) / 2 < REPETITION_SIZE);
inline constexpr int MAX_LEARN_POSITIONS = 63;

// The game state that the lower layers read is declared in
// common/gamestate.h. The main thread owns the rest.

// Game state.
extern int new_game;  // start a new game at the top of the loop
// The "ping"s that arrived while the engine thought, each with the word it
// carried: the interface waits for its own word back, after the move.
inline constexpr int MAX_PENDING_PINGS = 16;
struct PendingPings {
  int count;
  char words[MAX_PENDING_PINGS][WORD_SIZE];
};
extern PendingPings pending_ping;
// Answers a "ping" with its word: at once unless the engine thinks about its
// own move, else after that move, in the order the pings came.
void AnswerPing(const char *word);
// Under xboard the last "setboard" or "edit" was refused: the interface
// shows a board that the engine does not have, so every move is refused and
// the engine makes none of its own until the next new game or set-up.
extern int position_refused;
extern int opponent_draw_offer;
extern int engine_draw_offer;
extern char book_hint[128];    // SAN of the expected reply after a book move
extern int engine_move_value;  // engine's view of its last move
extern int opponent_time_used;
extern int engine_time_used;
extern Position display_position;
extern int resign_counter;
extern int draw_counter;

// Settings that commands change.
extern int accept_draws;
extern int offer_draws;
extern int resign_score;  // pawns; 0 never resign
extern int resign_count;
extern int draw_count;
extern int alarm_bell;  // character written with the engine's moves, 0 none
// Writes alarm_bell, when set, straight to standard output.
void RingAlarm();
extern int speech;
extern int channel;

// The start-up values of the game state and the settings above.
void SetGameDefaults();

// Runs the game for the life of the program; ends only through OstrelExit.
void MainLoop();
// save = 1 remembers the settings every new game restores; save = 0 starts a new game.
void NewGame(int save);
// Plays out the engine's finished search for the side to move (block 0's
// pv[0] with value, the engine's view): draw offer, mate or stalemate, draw
// claims, resignation, the move itself, and the next ponder move.
void PlayEngineMove(SearchTree *tree, int value);
// A tool's search of the root position (bench, test suites): fresh hash
// tables, no previous depth, the engine busy meanwhile. The previous line's
// first move still orders the root list: bench counts rely on it.
void SearchToolPosition(SearchTree *tree);
// Makes a game move at the root. A long run of reversible moves keeps only
// the newest half of the side's positions once REPETITION_LIMIT is reached:
// the fifty-move rule has long applied by then.
void MakeGameMove(SearchTree *tree, int move, int side);
// Runs the speech program with a word or a move when speech is on.
void Speak(const char *word);
// Half-moves of the game recorded in the history file, taken-back ones
// included: the slots past it are stale (another line, an older game).
extern int history_recorded;
// Set when a replay stopped at a move the game-history file could not give
// back: the board is not the game's position while the record is not whole.
extern int history_replay_lost;
// 1 when the game-history file holds every recorded half-move.
int HistoryWhole();
// A write or read ("write", "read") of history slot failed with errno error
// (0: the slot is missing): the record is not whole from there; said once
// for each history file, with its name.
void HistoryFailed(int slot, const char *action, int error);
// Writes a move's SAN into its slot of the game-history file (a failure is
// said and remembered); 0 when the game has outgrown the file's slots.
int WriteHistoryMove(const char *text, int move_number, int wtm);
// 1 when the move about to be played has a slot in the game-history file;
// otherwise says that the game is too long.
int GameHasRoom();
// The game-history file: one "%9s\n" slot per half-move, white's move n in
// slot 2n-2 and black's in 2n-1.
inline constexpr int HISTORY_SLOT_SIZE = 10;
inline constexpr int HistorySlot(int move_number, int wtm) { return 2 * move_number - wtm - 1; }
