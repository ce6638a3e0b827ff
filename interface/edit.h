// The position editor: the root board changed square by square.
#pragma once

#include "common/records.h"

// Reads editor words until "end" or "." and rebuilds the root position from
// the board; an illegal result is replaced by the initial position and
// answers 0, else 1 (also when the input ends, which ends the program).
int Edit();
