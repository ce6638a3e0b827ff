#include "search/time.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "common/console.h"
#include "platform/clock.h"
#include "platform/lock.h"
#include "search/iterate.h"
#include "search/nextr.h"
#include "search/search.h"

int time_usage_percent = 0;
int move_request_time = NO_MOVE_REQUEST;

void SetTimeDefaults() {
  time_usage_percent = 0;
  move_request_time = NO_MOVE_REQUEST;
}

// A fixed time is a limit the move must meet, not a target: the search
// ends a fifth short of it, at least a tenth of a second and at most a
// second, which covers the last clock check, the unwinding, sending the
// move and the interface reading its own clock on a loaded machine.
static constexpr int FIXED_TIME_MARGIN_MIN = 10;
static constexpr int FIXED_TIME_MARGIN_MAX = 100;

// The hard limit for a fixed time on a clock, when the request was read
// waited centiseconds ago.
static int FixedTimeLimit(int fixed, int clock, int waited) {
  int64_t time = fixed < clock ? fixed : clock;
  int64_t margin = std::clamp<int64_t>(time / 5, FIXED_TIME_MARGIN_MIN, FIXED_TIME_MARGIN_MAX);
  int64_t limit = time - margin - (waited > 0 ? waited : 0);
  return int(limit > 1 ? limit : 1);
}

// Every sum and product below runs in 64 bits: the clocks and the moves to
// go each lie in their ranges, but their products need not fit an int.
void TimeSet(int search_type) {
  SharedState &s = *shared;
  int64_t clock = s.engine_time_remaining, opponent = s.opponent_time_remaining;
  int64_t increment = s.tc_increment, moves_left = s.tc_moves_remaining;
  int64_t fixed = s.search_time_limit;
  if (moves_left < 1) moves_left = 1;
  // 1. The operator's reserve.
  int64_t reserve = int64_t(s.tc_operator_time) * moves_left;
  int64_t available = clock - reserve;
  int64_t surplus = 0;
  int64_t limit;
  if (s.tc_sudden_death == 1) {
    // 2. Sudden death.
    if (increment) {
      if (clock >= 600)
        limit = available / (ponder_enabled ? 23 : 28) + increment;
      else if (clock >= 300)
        limit = increment;
      else
        limit = increment / 2;
    } else {
      limit = clock / (ponder_enabled ? 29 : 35);
    }
  } else {
    // 3. Moves to the time control.
    int64_t share;
    if (s.move_number <= s.tc_moves || s.tc_secondary_moves <= 0)
      share = (s.tc_time - reserve) / (s.tc_moves > 0 ? s.tc_moves : 1);
    else
      share = (s.tc_secondary_time - reserve) / s.tc_secondary_moves;
    surplus = available - moves_left * share;
    if (surplus < 0) surplus = 0;
    int64_t even = (available + moves_left * increment) / moves_left;
    if (surplus < s.tc_surplus_threshold)
      limit = even < share ? even : share;
    else
      limit = even < 2 * share ? even : 2 * share;
  }
  // 4. More time with a large increment.
  if (increment > 200 && s.moves_out_of_book < 2) limit = int64_t(limit * 1.2 + 0.5);
  // 5. A floor.
  if (limit <= 0) limit = 5;
  // 6. The absolute limit.
  int64_t absolute = 7 * limit;
  int64_t margin = surplus / 2 + available / 4 + limit;
  if (margin < absolute) absolute = margin;
  if (clock / 2 < absolute) absolute = clock / 2;
  // 7. The usage setting.
  if (time_usage_percent) limit = int64_t(limit * (1.0 + time_usage_percent / 100.0) + 0.5);
  // 8. Less without pondering.
  if (!ponder_enabled) limit = 3 * limit / 4;
  // 9. Extra time in the first moves out of book.
  int64_t extra = 0;
  if (s.timebook_factor && s.moves_out_of_book < s.timebook_span) {
    extra = limit * s.timebook_factor * (s.timebook_span - s.moves_out_of_book + 1) /
            s.timebook_span / 100;
    limit += extra;
  }
  // 10. Falling behind a human on the clock.
  if (tournament_mode != 1 && !s.computer_opponent) {
    static const float factors[] = {32.0f, 16.0f, 8.0f, 4.0f, 2.0f, 1.5f};
    static const int divisors[] = {96, 48, 24, 12, 6, 3};
    for (int i = 0; i < 6; i++) {
      if (float(opponent) > float(clock) * factors[i]) {
        limit /= divisors[i];
        Print(DISPLAY_GENERAL, "ostrel is behind %4.1f on time, reducing by 1/%d.\n", factors[i],
              divisors[i]);
        break;
      }
    }
    if (!increment && clock < opponent) {
      if (clock >= 2000 && clock < 3000)
        limit /= 2;
      else if (clock >= 1000 && clock < 2000)
        limit /= 4;
      else if (clock < 1000)
        limit = 1;
    }
  }
  // 11. A fixed time per move; the interface's clock bounds it too. The
  // puzzling search runs on the opponent's time, with no move to deliver.
  if (fixed && search_type == SEARCH_PUZZLE) {
    limit = absolute = fixed;
  } else if (fixed) {
    int interface_clock = (xboard || ics) ? int(clock) : MAX_CLOCK_TIME;
    int waited = move_request_time != NO_MOVE_REQUEST ? ReadClock() - move_request_time : 0;
    limit = absolute = FixedTimeLimit(int(fixed), interface_clock, waited);
  }
  // 12. Puzzling and book searches take a tenth.
  if (search_type == SEARCH_PUZZLE || s.booking) {
    limit /= 10;
    absolute = 3 * limit;
  }
  // 13. A cap per move.
  if (!s.tc_sudden_death && !fixed && s.tc_moves > 0) {
    int64_t cap = 3 * int64_t(s.tc_time) / s.tc_moves;
    if (cap < limit) limit = cap;
  }
  // No target beyond the longest clock: the stop rules multiply it.
  limit = std::clamp<int64_t>(limit, -MAX_CLOCK_TIME, MAX_CLOCK_TIME);
  absolute = std::clamp<int64_t>(absolute, -MAX_CLOCK_TIME, MAX_CLOCK_TIME);
  surplus = std::clamp<int64_t>(surplus, 0, MAX_CLOCK_TIME);
  extra = std::clamp<int64_t>(extra, -MAX_CLOCK_TIME, MAX_CLOCK_TIME);
  // 14. Show the limits.
  if (search_type != SEARCH_PUZZLE) {
    char text[32];
    if (s.tc_sudden_death)
      Print(DISPLAY_GENERAL, "              ");
    else
      Print(DISPLAY_GENERAL, "              time surplus %s  ",
            FormatClock(text, sizeof text, int(surplus), true));
    Print(DISPLAY_GENERAL, "time limit %s", FormatClock(text, sizeof text, int(limit), false));
    Print(DISPLAY_GENERAL, " (+%s)", FormatClock(text, sizeof text, int(extra), false));
    Print(DISPLAY_GENERAL, " (%s)", FormatClock(text, sizeof text, int(absolute), false));
    if (time_usage_percent) {
      Print(DISPLAY_GENERAL, "/");
      Print(DISPLAY_GENERAL, "(%d)", time_usage_percent);
    }
    if (s.easy_move) Print(DISPLAY_GENERAL, " [easy move]");
    Print(DISPLAY_GENERAL, "\n");
  }
  // 15. A last floor.
  if (limit <= 1) {
    limit = 1;
    time_usage_percent = 0;
  }
  s.time_limit = int(limit);
  s.absolute_time_limit = int(absolute);
}

// What the stop rules read of the root search. At a root split the helpers
// hand out moves, bring a new best move to the front and raise root_value
// under root_lock, so the three are read together under it; the root picker
// (busy) calls with that lock held, or with no helper at the root.
struct RootProgress {
  int started;  // root moves handed out in this iteration
  int value;
  uint32_t fail_lows;  // of the first move
  int easy_move;       // cleared when another move becomes best
};

static RootProgress ReadRootProgress(int busy) {
  SharedState &s = *shared;
  if (!busy) Lock(s.root_lock);
  RootProgress progress = {0, s.root_value, s.root_moves[0].status & ROOT_FAIL_LOWS, s.easy_move};
  for (int i = 0; i < s.root_move_count; i++)
    if (s.root_moves[i].status & ROOT_HANDED_OUT) progress.started++;
  if (!busy) Unlock(s.root_lock);
  return progress;
}

// Every thread that runs the root picker checks the time, so the time of the
// next status line is kept under the output lock with the line itself.
static void WriteStatusLine(SearchTree *tree, int elapsed) {
  SharedState &s = *shared;
  Lock(s.output_lock);
  if (elapsed > s.next_status_time) {
    PrintStatusLine(tree, elapsed, s.root_wtm);
    s.next_status_time = (elapsed / 1500) * 1500 + 1500;
  }
  Unlock(s.output_lock);
}

int TimeCheck(SearchTree *tree, int busy) {
  SharedState &s = *shared;
  // 1. Node limit.
  if (search_nodes && tree->nodes_searched >= search_nodes) return 1;
  // 2. A single legal move.
  if (s.root_move_count == 1) {
    if (s.iteration_depth > 4 && !s.booking && !annotate_mode && !s.pondering) return 1;
  }
  RootProgress root = ReadRootProgress(busy);
  int started = root.started;
  if (started == 1) busy = 1;
  // 3. Shallow iterations always finish.
  if (s.iteration_depth <= 2) return 0;
  // 4. Elapsed time.
  int elapsed = ReadClock() - s.start_time;
  // 5. Status line.
  if (tree->nodes_searched > uint64_t(s.noise_level) && (s.display_options & DISPLAY_MOVES))
    WriteStatusLine(tree, elapsed);
  // 6. No clock while pondering or analysing.
  if (s.pondering || analyze_mode) return 0;
  // 7. The absolute limit.
  int limit = s.time_limit, absolute = s.absolute_time_limit;
  if (elapsed > absolute) return 1;
  // 8. An easy move needs a third of the time.
  if (root.easy_move && !s.search_time_limit && limit > 100 && elapsed >= limit / 3) return 1;
  // 9. Within the target.
  if (elapsed < limit) return 0;
  if (s.search_time_limit) return 1;
  // 10. Past the target: a falling score earns more time, a stable one less.
  int value = root.value, previous = s.last_root_value;
  int fail_lows = root.fail_lows;
  if (value == s.root_alpha && !fail_lows && started == 1) return 1;
  if ((value >= previous - 24 && !fail_lows) || (value > 350 && value >= previous - 50))
    return elapsed > 2 * limit ? 1 : busy;
  int clock = s.engine_time_remaining;
  if (elapsed < 2.5 * limit && elapsed + 500 < clock) return 0;
  if ((value >= previous - 67 && !fail_lows) || value > 550) return busy;
  if (elapsed >= 7 * limit) return 1;
  if (elapsed + 500 < clock) return 0;
  return 1;
}

// A clock after time is added to it, kept within the longest clock.
static int ClockPlus(int clock, int added) {
  return int(std::min<int64_t>(int64_t(clock) + added, MAX_CLOCK_TIME));
}

void TimeAdjust(int time_used, int side) {
  SharedState &s = *shared;
  if (side == 0) {
    s.engine_time_remaining -=
        time_used < s.engine_time_remaining ? time_used : s.engine_time_remaining.load();
    if (--s.tc_moves_remaining == 0) {
      if (s.tc_sudden_death == 2) s.tc_sudden_death = 1;
      Print(DISPLAY_ALWAYS, "time control reached\n");
      s.tc_moves_remaining = s.tc_secondary_moves;
      s.engine_time_remaining = ClockPlus(s.engine_time_remaining, s.tc_secondary_time);
      s.opponent_time_remaining = ClockPlus(s.opponent_time_remaining, s.tc_secondary_time);
    }
    if (s.tc_increment)
      s.engine_time_remaining = ClockPlus(s.engine_time_remaining, s.tc_increment);
  } else {
    s.opponent_time_remaining -=
        time_used < s.opponent_time_remaining ? time_used : s.opponent_time_remaining;
    if (s.tc_increment)
      s.opponent_time_remaining = ClockPlus(s.opponent_time_remaining, s.tc_increment);
  }
}
