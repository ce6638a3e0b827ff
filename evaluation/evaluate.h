// The static evaluation: one score for the position of a search block, built
// from white's view and returned for the side to move.
#pragma once

#include "common/records.h"

// Window bound that makes every term run (the "score" command and tests).
inline constexpr int EVALUATE_FULL_WINDOW = 99999;

// Score of tree's position at ply for the side to move (wtm = 1: white),
// with the lazy exits taken against the window alpha..beta.
int Evaluate(SearchTree *tree, int ply, int wtm, int alpha, int beta);
// Material with the dynamic adjustments and the bad-trade term, white's view.
int EvaluateMaterial(SearchTree *tree);
// Material adjustment of one side (knights by pawn count, bishop pair, ...).
int EvaluateMaterialDynamic(SearchTree *tree, int side);

// Pawn structure of side; fills side's facts in tree->pawn_entry.
int EvaluatePawns(SearchTree *tree, int side);
// Passed, connected, hidden, outside and split passed pawns of side.
int EvaluatePassedPawns(SearchTree *tree, int side);
// Pawn races when a side has no pieces; white's view.
int EvaluatePassedPawnRaces(SearchTree *tree, int wtm);

// Piece terms of side; all but mobility add to tree->tropism.
int EvaluateKnights(SearchTree *tree, int side);
int EvaluateBishops(SearchTree *tree, int side);
int EvaluateRooks(SearchTree *tree, int side);
int EvaluateQueens(SearchTree *tree, int side);
int EvaluateMobility(SearchTree *tree, int side);

// King of side: table value, trapped rook, king safety, kp endings. Clamps
// and stores the enemy's tropism.
int EvaluateKings(SearchTree *tree, int ply, int side);
// Castling against the root status and the thematic blocking pattern.
int EvaluateDevelopment(SearchTree *tree, int ply, int side);
// Board patterns: blocked centre pawns, undeveloped knights, two-wing bonus.
int EvaluateAll(SearchTree *tree, int side);

// 1 when side can still win with its material and pawns, else 0.
int EvaluateWinningChances(SearchTree *tree, int side);
// Drives the bare enemy king to the edge (or the bishop's corner).
int EvaluateMate(SearchTree *tree, int side);
