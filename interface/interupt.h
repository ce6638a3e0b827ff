// Commands and moves typed while a search runs.
#pragma once

// Answers the waiting input lines; ply is thread 0's current ply.
void Interrupt(int ply);
