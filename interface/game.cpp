#include "interface/game.h"

int wtm = 1;
int ponder_move = 0;
int ponder_value = 0;
int input_status = 0;
int new_game = 0;
int force = 0;
int game_over = 0;
int pending_ping = 0;
int opponent_draw_offer = 0;
int engine_draw_offer = 0;
int predicted = 0;
int book_move = 0;
char book_hint[128] = "";
int last_opponent_move = 0;
int engine_move_value = 0;
int last_search_value = 0;
int last_mate_score = 0;
int opponent_time_used = 0;
int engine_time_used = 0;
Path last_pv = {};
Position display_position = {};
int resign_counter = 0;
int draw_counter = 0;

int drawscore = 1;
int accept_draws = 1;
int offer_draws = 1;
int resign_score = 9;
int resign_count = 5;
int draw_count = 5;
int alarm_bell = 7;
int speech = 0;
int kibitz_level = 0;
int channel = 0;

// Placeholder until the game loop lands.
void MainLoop() {}
void NewGame(int save) {}
int WriteHistoryMove(const char *text, int move_number, int wtm) { return 0; }
