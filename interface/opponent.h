// Opponent, draw and resignation commands, the opponent lists and the ICS
// talk settings.
#pragma once

#include "common/records.h"

inline constexpr int PLAYER_LISTS = 6;
inline constexpr int PLAYER_LIST_SIZE = 128;
inline constexpr int SPECIAL_PATH_SIZE = 256;
// Main thread only.
// "AK", "B", "C", "GM", "IM", "SP": slots are null or hold a name of their own.
extern char *player_lists[PLAYER_LISTS][PLAYER_LIST_SIZE];
extern char *special_player_books[PLAYER_LIST_SIZE];
extern char *special_player_personalities[PLAYER_LIST_SIZE];

// The start-up lists: all empty, their names and paths freed.
void SetOpponentDefaults();

int OptionName(SearchTree *tree);       // "name"
int OptionList(SearchTree *tree);       // "list"
int OptionComputer(SearchTree *tree);   // "computer"
int OptionRating(SearchTree *tree);     // "rating"
int OptionResign(SearchTree *tree);     // "resign"
int OptionDraw(SearchTree *tree);       // "draw"
int OptionDrawscore(SearchTree *tree);  // "drawscore"
int OptionKibitz(SearchTree *tree);     // "kibitz"
int OptionWhisper(SearchTree *tree);    // "whisper"
int OptionChannel(SearchTree *tree);    // "channel"
