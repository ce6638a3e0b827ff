// The PGN game reader, declared in common/pgnreader.h (the book builder
// reads games with it too).
#pragma once

#include "common/pgnreader.h"
