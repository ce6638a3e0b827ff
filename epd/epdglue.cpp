#include "epd/epdglue.h"

void EGInit() {}

int EGCommandCheck(const char *line) { return 0; }

int EGCommand(const char *line) { return 0; }
