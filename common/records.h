// The records that the search threads and the interface share: the search
// block, principal variations, picker state, the pawn-hash entry, the root
// move list and the one shared state of the process.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/chess.h"
#include "platform/lock.h"

// Most moves one ply's list may hold: a side has at most 16 men (the set-up
// refuses more), 15 of them with at most 27 moves and the king with 10, so
// the generators never write more than 415 moves for one ply.
inline constexpr int MAX_MOVES = 416;
// Every ply can take its whole share.
inline constexpr int MOVE_LIST_SIZE = MAXPLY * MAX_MOVES;
inline constexpr int MAX_THREADS = 8;
inline constexpr int SPLIT_BLOCKS = 64;  // per thread
inline constexpr int MAX_BLOCKS = 1 + MAX_THREADS * SPLIT_BLOCKS;
inline constexpr int MAX_ROOT_MOVES = 256;
inline constexpr int REPETITION_SIZE = 128;  // per side

// The principal variation found at one ply.
struct Path {
  int32_t path[MAXPLY];  // entry 0 holds no move
  uint8_t ended_by;      // ENDED_BY_SEARCH, ENDED_BY_HASH or ENDED_BY_EGTB
  uint8_t pathl;         // ply of the last move held
  uint8_t depth;         // iteration depth (plies) at which it was found
};

// How a principal variation ends (Path.ended_by); the display marks the
// last two with " <HT>" and " <EGTB>".
inline constexpr int ENDED_BY_SEARCH = 0;  // searched out, a draw or a mate
inline constexpr int ENDED_BY_HASH = 1;    // an exact transposition-table hit
inline constexpr int ENDED_BY_EGTB = 2;    // a tablebase result

// Move-picker state of one ply.
struct NextStatus {
  int32_t phase;
  int32_t remaining;
  int32_t *next_move;
};

struct Killers {
  int32_t move1;  // most recent
  int32_t move2;
};

// One entry of the pawn-structure table (40 bytes); [colour] arrays are
// [black, white] and file bytes hold bit f for file f.
struct PawnHashEntry {
  uint64_t key;
  int32_t score;
  uint8_t king_shield[4][2];
  uint8_t pawn_files[2];
  uint8_t weak_pawns[2];
  uint8_t passed[2];
  uint8_t pawn_flags2[2];
  uint8_t candidates[2];
  uint8_t protected_passers;
  uint8_t race_flags;
  uint8_t open_files;
  uint8_t pawn_balance;
  uint8_t spare[6];
};
static_assert(sizeof(PawnHashEntry) == 40);

// RootMove.status bits. Move 0's fail-low and fail-high steps are three bits
// each, set one after the other as the window widens.
inline constexpr uint32_t ROOT_FAIL_LOW_1 = 0x01;
inline constexpr uint32_t ROOT_FAIL_LOWS = 0x07;
inline constexpr uint32_t ROOT_FAIL_HIGH_1 = 0x08;
inline constexpr uint32_t ROOT_FAIL_HIGHS = 0x38;
inline constexpr uint32_t ROOT_SEARCH_ALONE = 0x40;  // no root split while it is the next move
inline constexpr uint32_t ROOT_REDUCIBLE = 0x80;     // the root picker answers ROOT_MOVE_REDUCIBLE
inline constexpr uint32_t ROOT_HANDED_OUT = 0x100;   // taken for searching in this iteration

// One entry of the root move list.
struct RootMove {
  uint64_t nodes;
  int32_t move;
  uint32_t status;
};

// One search block: everything one thread needs to search one subtree. Block
// 0 is the main thread's root block; each thread owns 64 split blocks.
struct SearchTree {
  Position position;
  uint64_t saved_hash_key[STATUSPLY];
  uint64_t repetition_list[2][REPETITION_SIZE];
  uint64_t all_pawns;
  uint64_t nodes_searched;
  uint64_t saved_pawn_hash_key[STATUSPLY];
  PawnHashEntry pawn_entry;
  PlyStatus status[STATUSPLY];
  NextStatus next_status[MAXPLY];
  Path pv[MAXPLY];
  int32_t repetition_index[2];
  int32_t current_move[MAXPLY];
  int32_t hash_move[MAXPLY];
  int32_t *list_end[MAXPLY];
  uint32_t fail_high_count;
  uint32_t fail_high_first_count;
  uint32_t evaluation_count;
  uint32_t egtb_probe_count;
  uint32_t egtb_hit_count;
  uint32_t check_extension_count;
  uint32_t one_reply_extension_count;
  uint32_t mate_extension_count;
  uint32_t passed_pawn_extension_count;
  uint32_t reduction_candidate_count;
  uint32_t reduction_count;
  Killers killers[MAXPLY];
  int32_t move_list[MOVE_LIST_SIZE];
  int32_t sort_value[MAX_MOVES];
  int8_t in_check[MAXPLY];
  uint8_t picked_phase[MAXPLY];
  int32_t split_value;
  int32_t tropism[2];
  int32_t endgame;
  int32_t attack_material[2];
  int32_t root_move_index;
  SpinLock lock;
  int32_t thread_id;
  std::atomic<int8_t> stop;
  char root_move_text[16];
  char root_move_count_text[16];
  SearchTree *helpers[MAX_THREADS];
  SearchTree *parent;                 // NO_PARENT when none
  std::atomic<int32_t> helper_count;  // copies still searching; the owner polls it
  int32_t alpha, beta, value, wtm, depth, ply, threat;
  int32_t used;
};

inline SearchTree *const NO_PARENT = reinterpret_cast<SearchTree *>(~uintptr_t(0));

// The one record all threads share. Words one thread writes and others poll
// are atomic; the rest belong to the main thread between searches.
struct SharedState {
  std::atomic<int> time_up;
  std::atomic<int> abort_now;
  int iteration_depth;
  int root_alpha;
  int root_beta;
  int root_value;
  int root_wtm;
  int last_root_value;
  RootMove root_moves[MAX_ROOT_MOVES];
  int root_move_count;
  int easy_move;
  int time_limit;
  int absolute_time_limit;
  std::atomic<int> search_time_limit;
  int next_status_time;
  std::atomic<int> quit_flag;
  int opponent_wait_start;
  int opponent_wait_end;
  int engine_start_time;
  int engine_end_time;
  int start_time;
  std::atomic<int> end_time;
  int wall_start_time;
  int elapsed_time;
  SearchTree *block[MAX_BLOCKS];
  // Idle helpers spin on their slots: the slots and the split lock lie on
  // lines of their own, so taking the lock does not disturb the spinners.
  alignas(64) std::atomic<SearchTree *> thread[MAX_THREADS];  // 0 idle, a block, THREAD_END to end
  alignas(64) SpinLock smp_lock;
  SpinLock output_lock;
  SpinLock root_lock;
  int splits;
  int aborts;
  int max_split_blocks;
  std::atomic<int> splitting;
  // Read at every move of every thread: kept off the split lock's line.
  alignas(64) std::atomic<int> idle_threads;
  std::atomic<int> threads_started;
  std::atomic<int> threads_initialized;
  int engine_color;
  int average_nps;
  int nodes_between_time_checks;
  int nodes_per_second;
  // Thread 0 counts this down at every node; on its own line it does not
  // drive the words every thread reads at every node (the hash age) out of
  // the other threads' caches.
  alignas(64) int next_time_check;
  alignas(64) int transposition_age;
  std::atomic<int> thinking;
  std::atomic<int> pondering;
  int puzzling;
  int booking;
  int trojan_check;
  int computer_opponent;
  std::atomic<int> display_options;
  int max_threads;
  std::atomic<int> smpmin;
  std::atomic<int> smpgroup;
  int smproot;
  std::atomic<int> noise_level;
  int tc_moves;
  int tc_time;
  std::atomic<int> engine_time_remaining;
  int opponent_time_remaining;
  int tc_moves_remaining;
  int tc_secondary_moves;
  int tc_secondary_time;
  int tc_increment;
  int tc_sudden_death;
  int tc_operator_time;
  int tc_surplus_threshold;
  int draw_score[2];
  char kibitz_text[512];
  int kibitz_depth;
  std::atomic<int> move_number;
  int noise_passed;
  int moves_out_of_book;
  int timebook_factor;
  int timebook_span;
  int smpnice;
};

inline SearchTree *const THREAD_END = reinterpret_cast<SearchTree *>(~uintptr_t(0));

extern SharedState *shared;
