// The main game loop and the start of a new game.
#pragma once

// Runs the game for the life of the program; ends only through OstrelExit.
void MainLoop();
// save = 1 remembers the settings every new game restores; save = 0 starts a new game.
void NewGame(int save);
