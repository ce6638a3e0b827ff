#include "search/nextr.h"

#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "common/movetext.h"
#include "platform/clock.h"
#include "platform/lock.h"
#include "search/search.h"
#include "search/time.h"

void PrintStatusLine(const SearchTree *block, int elapsed, int wtm) {
  SharedState &s = *shared;
  char numbers[32] = "";
  if ((s.display_options & (DISPLAY_MOVES | DISPLAY_MOVENUM)) == (DISPLAY_MOVES | DISPLAY_MOVENUM))
    std::snprintf(numbers, sizeof numbers, wtm ? "%d. " : "%d. ... ", s.move_number.load());
  PrintDirect("               %2i   %s%7s%c  %s%s(%snps)             \r", s.iteration_depth,
              DisplayTime(unsigned(elapsed)), block->root_move_count_text, s.pondering ? '?' : '*',
              numbers, block->root_move_text, DisplayKM(unsigned(s.nodes_per_second)));
}

int NextRootMove(SearchTree *tree, SearchTree *block, int wtm) {
  SharedState &s = *shared;
  // 1. Time check.
  s.time_up += TimeCheck(tree, 1);
  if (s.time_up) return ROOT_MOVE_NONE;
  // 2. A single legal move needs no deep search.
  if (!annotate_mode && !s.pondering && !s.booking && s.root_move_count == 1 &&
      s.iteration_depth > 4) {
    s.abort_now = 1;
    return ROOT_MOVE_NONE;
  }
  // 3. Nothing else starts before the first move has a value.
  int started = 0;
  for (int i = 0; i < s.root_move_count; i++)
    if (s.root_moves[i].status & ROOT_HANDED_OUT) started++;
  if (started == 1 && (s.root_moves[0].status & ROOT_HANDED_OUT) && s.root_value == s.root_alpha &&
      !(s.root_moves[0].status & ROOT_FAIL_HIGHS))
    return ROOT_MOVE_NONE;
  // 4. The first move not handed out.
  int index = 0;
  for (; index < s.root_move_count; index++) {
    RootMove &root = s.root_moves[index];
    if (root.status & ROOT_HANDED_OUT) continue;
    if (search_move && root.move != search_move) {
      root.status |= ROOT_HANDED_OUT;
      continue;
    }
    break;
  }
  if (index >= s.root_move_count) return ROOT_MOVE_NONE;
  // 5. Hand it out.
  RootMove &root = s.root_moves[index];
  tree->current_move[1] = root.move;
  tree->root_move_index = index;
  root.status |= ROOT_HANDED_OUT;
  // 6. Status line.
  if (tree->nodes_searched > uint64_t(s.noise_level) && (s.display_options & DISPLAY_MOVES)) {
    Lock(s.output_lock);
    std::snprintf(block->root_move_count_text, sizeof block->root_move_count_text, "%d/%d",
                  index + 1, s.root_move_count);
    s.end_time = ReadClock();
    // The move's name is worked out on the caller's own block: at a root
    // split tree is the root block, which the main thread may be using to
    // read a typed move meanwhile.
    std::snprintf(block->root_move_text, sizeof block->root_move_text, "%-8s",
                  OutputMove(block, root.move, 1, wtm));
    int elapsed = s.end_time - s.start_time;
    s.nodes_per_second = int(tree->nodes_searched * 100 / uint64_t(elapsed < 1 ? 1 : elapsed));
    PrintStatusLine(block, elapsed, wtm);
    Unlock(s.output_lock);
  }
  // 7. Reducible or not.
  return (root.status & ROOT_REDUCIBLE) ? ROOT_MOVE_REDUCIBLE : ROOT_MOVE_FULL;
}
