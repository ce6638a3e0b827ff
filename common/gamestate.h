// The game's state that the layers below the command layer read, and the
// little of it they write. Declared here, below the subsystems, so that the
// board, the evaluation, the search and the book need not reach up to the
// game loop for it. interface/game.cpp defines and owns it: the game loop
// and the commands write it between searches, on the main thread; who else
// may write a field is said at the field.
#pragma once

#include "common/records.h"

// 1 when white is to move in the game. The board's set-up (SetBoard,
// InitializeChessBoard) writes it too, between searches; search threads read
// it (Evaluate's winning chances, Drawn's draw score).
extern int wtm;
// The last principal variation, kept between moves: the next search starts
// from it (Iterate, the root ordering). The main thread writes it: the game
// loop after each move, and whoever makes the line stale forgets it (the
// set-up, the book, Ponder).
extern Path last_pv;
// The predicted opponent move, 0 none: Ponder chooses it and searches it;
// thread 0 reads and writes it in Interrupt.
extern int ponder_move;
// The position changed other than by the line's own moves: the next search
// starts afresh, with no previous line and no ponder move. Main thread,
// between searches (interface/game.cpp defines it).
void ForgetPreviousLine();
// The value of the last ponder search (Ponder writes it).
extern int ponder_value;
// What arrived during a ponder or analyse search (input_status); thread 0
// writes it in Interrupt, Ponder reads it.
inline constexpr int INPUT_NOTHING = 0;
inline constexpr int INPUT_PREDICTED = 1;   // the ponder search goes on as the real search
inline constexpr int INPUT_OTHER_LINE = 2;  // the line waits in command_line
extern int input_status;
// Opponent moves predicted this game; thread 0 counts them in Interrupt.
extern int predicted;
// The last opponent move (Ponder sets the predicted one while it searches);
// the root ordering favours its recaptures.
extern int last_opponent_move;
// The value of the engine's last search, and its last mate score (the
// set-up clears it): Iterate centres its first window on the one and stops
// early only for a mate shorter than the other.
extern int last_search_value;
extern int last_mate_score;
// The last search took a book move (Iterate writes it).
extern int book_move;
// Force mode (only record the moves given), and the engine had no legal
// move: Ponder does not ponder.
extern int force;
extern int game_over;

// Settings that commands change, read by Iterate and Ponder.
extern int drawscore;                  // the engine's draw score, centipawns
extern std::atomic<int> kibitz_level;  // search results sent to the ICS
