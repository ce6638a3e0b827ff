#include "interface/game.h"

// Placeholder until the game loop lands.
void MainLoop() {}
void NewGame(int save) {}
