// The EPD kit's entry points as start-up and the command parser call them.
// Placeholders until the kit itself is built: no command is recognised.
#pragma once

// One-time start-up of the kit.
void EGInit();
// Non-zero when the first word of line is one of the kit's command names.
int EGCommandCheck(const char *line);
// Runs the kit command of line; the parser ignores the result.
int EGCommand(const char *line);
