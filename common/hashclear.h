// The hash-table clearing that the search-start evaluation asks for when its
// settings change (PreEvaluate). Declared here, below the subsystems, so that
// the evaluation need not reach up to the search; search/hash.cpp defines it.
#pragma once

// Keeps the moves, drops every bound; with clear_pawn_hash also empties the pawn table.
void ClearHashTableScores(int clear_pawn_hash);
