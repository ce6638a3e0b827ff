// The PGN game reader, declared in common/pgnreader.h (the book builder
// reads games with it too).
#pragma once

#include "common/pgnreader.h"

// The reader's start-up state: empty tags but the result "*", and no file
// being read.
void SetPGNDefaults();
