/*
 * Judges from the score whether the engine resigns or offers a draw. Either normally needs its
 * condition to hold over successive calls, counted in resign_counter and draw_counter; an ending
 * of minor pieces alone is settled at once. A call that reaches no draw decision clears
 * engine_draw_offer.
 */
#include "interface/resign.h"

#include <cstdio>
#include <cstdlib>

#include "book/learn.h"
#include "interface/game.h"
#include "interface/pgn.h"
#include "interface/utility.h"

static constexpr int DECIDE_NONE = 0;
static constexpr int DECIDE_RESIGN = 1;
static constexpr int DECIDE_DRAW = 2;

void ResignOrDraw(SearchTree *tree, int value) {
  const Position &position = tree->position;
  int decision = DECIDE_NONE;
  // 1. Two minor pieces each and no pawns: drawn unless the side without
  // bishops is the one ahead.
  if (position.pawns[white] == 0 && position.pawns[black] == 0 &&
      value == shared->draw_score[wtm] && position.pieces[white] == 6 &&
      position.pieces[black] == 6) {
    const int balance = position.material_evaluation;
    const bool white_ahead_without_bishops = position.TotalBishops[white] == 0 && balance > 0;
    const bool black_ahead_without_bishops = position.TotalBishops[black] == 0 && balance < 0;
    if (!white_ahead_without_bishops && !black_ahead_without_bishops) decision = DECIDE_DRAW;
  }
  // 2. The counts run only while the opponent has time to answer.
  if (shared->tc_increment > 200 || shared->opponent_time_remaining >= 3000) {
    if (resign_score) {
      // With resign_score 9, a value of -901 counts and -900 resets the counter. A mate score
      // counts only when it lies less than 15 from -MATE.
      if (value < -(MATE - 15) || (value > -MATE_BOUND && value < -100 * resign_score)) {
        if (++resign_counter >= resign_count) decision = DECIDE_RESIGN;
      } else {
        resign_counter = 0;
      }
    }
    if (abs(abs(value) - abs(shared->draw_score[wtm])) < 2 && shared->moves_out_of_book > 3) {
      if (++draw_counter >= draw_count) {
        // Starting again from zero means a further offer by this route needs another draw_count
        // calls in a row.
        draw_counter = 0;
        decision = DECIDE_DRAW;
      }
    } else {
      draw_counter = 0;
    }
  }
  // 3. Resign; the move is still sent afterwards.
  if (decision == DECIDE_RESIGN) {
    // The score passed is from white's side: -300 when the engine resigns as white, 300 as black.
    LearnBook(tree, shared->engine_color, shared->engine_color ? -300 : 300, 0, 1, 2);
    if (xboard) Print(DISPLAY_ALWAYS, "tellics resign\n");
    RingAlarm();
    Speak("Resign");
    if (shared->engine_color) {
      Print(DISPLAY_ALWAYS, "0-1 {White resigns}\n");
      snprintf(pgn_result, sizeof(pgn_result), "0-1");
    } else {
      Print(DISPLAY_ALWAYS, "1-0 {Black resigns}\n");
      snprintf(pgn_result, sizeof(pgn_result), "1-0");
    }
  }
  // 4. Offer a draw.
  if (decision == DECIDE_DRAW)
    OfferDraw();
  else
    engine_draw_offer = 0;
}

void OfferDraw() {
  if (!offer_draws) {
    engine_draw_offer = 0;
    return;
  }
  // The flag stays set until a later call clears it, whichever form the offer is printed in.
  engine_draw_offer = 1;
  if (ics) {
    Print(DISPLAY_ALWAYS, xboard ? "offer draw\n" : "\n*draw\n");
  } else if (xboard) {
    Print(DISPLAY_ALWAYS, "offer draw\n");
  } else {
    Print(DISPLAY_GENERAL, "\nI offer a draw.\n\n");
    RingAlarm();
    Speak("Drawoffer");
  }
}
