// The position editor: the root board changed square by square.
#pragma once

#include "common/records.h"

// Reads editor words until "end" or "." and rebuilds the root position from
// the board; an illegal result is replaced by the initial position.
void Edit();
