// Hash-table sizes, automatic sizing for a time control, and the memory
// settings the other table commands share.
#pragma once

#include <cstdint>

#include "common/records.h"

// Main thread only: the commands set them while no search runs.
extern int adaptive_nps;  // estimated nodes per second; not 0 turns automatic sizing on
extern uint64_t adaptive_hsize_min;
extern uint64_t adaptive_hsize_max;
extern uint64_t adaptive_psize_min;
extern uint64_t adaptive_psize_max;
extern uint64_t tb_cache_bytes;  // tablebase block cache size
extern void *tb_cache_buffer;    // the cache's memory, null until "egtb" or "cache"

// The start-up values of the settings above: no automatic sizing, and the
// cache buffer freed (the tablebases must have let go of it first).
void SetMemoryDefaults();

// Sizes both tables for the current time control (adaptive_nps must not be 0).
void AdaptiveHashSize(SearchTree *tree);

int OptionHash(SearchTree *tree);      // "hash"
int OptionHashp(SearchTree *tree);     // "hashp"
int OptionAdaptive(SearchTree *tree);  // "adaptive"
int OptionCache(SearchTree *tree);     // "cache"
int OptionEgtb(SearchTree *tree);      // "egtb"

// The thread commands (parallel search).
int OptionSmpmt(SearchTree *tree);     // "smpmt" and "mt"
int OptionSmpmin(SearchTree *tree);    // "smpmin"
int OptionSmpgroup(SearchTree *tree);  // "smpgroup"
int OptionSmproot(SearchTree *tree);   // "smproot"
int OptionSmpnice(SearchTree *tree);   // "smpnice"
