// The alpha-beta search below the root, its extension rules, and the
// settings that steer the search.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/records.h"

// Search threads: every thread reads the extensions, reductions and null-move
// depths at every node, and the root picker's time check (which helpers run
// at a root split) reads search_nodes, search_move, tb_search_limit,
// analyze_mode, annotate_mode, ponder_enabled and tournament_mode. The rest
// are the main thread's. "extensions", "selective" and "reduce" write the
// first group while a search runs (a plain setting changes at once), and "sn"
// writes search_nodes, so those eight words are atomic.

// Extensions and reductions, quarter plies (set by commands and personality files).
extern std::atomic<int> incheck_extension;  // 4
extern std::atomic<int> onerep_extension;   // 3
extern std::atomic<int> mate_extension;     // 3
extern std::atomic<int> null_depth_min;     // 12
extern std::atomic<int> null_depth_max;     // 16
extern std::atomic<int> reduce_mindepth;    // 4
extern std::atomic<int> reduce_value;       // 4

// The null move, in the search and in the hash probe's avoid-null test alike.
// At most 9 piece units (a queen, or a rook and a minor) zugzwang is common: a pass proves little.
inline constexpr int NULL_MOVE_SAFE_UNITS = 9;
// Above 6 plies the deeper reduction, null_depth_max, still leaves over 2 plies after the pass.
inline constexpr int NULL_MOVE_DEEP_DEPTH = 6 * PLY;

// Search limits and modes set by commands.
extern int trace;                           // print the iteration banner
extern int swindle;                         // play on for a win from a drawn tablebase root
extern int search_depth;                    // stop after this iteration, 0 none
extern std::atomic<uint64_t> search_nodes;  // stop after this many nodes, 0 none
extern int search_move;                     // search only this root move, 0 all
extern int tb_piece_limit;                  // most men the tablebases hold, 0 none loaded
extern int tb_search_limit;                 // most men the current search probes
extern int ponder_enabled;
extern int analyze_mode;
extern int annotate_mode;
extern int tournament_mode;

// The start-up values of the settings above.
void SetSearchDefaults();

// Value of the node for wtm at ply with depth quarter plies left; 0 when the
// search was aborted (callers test abort_now and stop).
int Search(SearchTree *tree, int alpha, int beta, int wtm, int depth, int ply, int do_null);
// Depth change for the move just made by wtm at ply; also sets in_check[ply + 1].
int SearchControl(SearchTree *tree, int wtm, int ply, int depth, int threat);
