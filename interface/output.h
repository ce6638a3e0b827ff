// Move text output: the shortest unambiguous SAN, or the long form. Declared
// in common/movetext.h, since the search's display and the book write it too.
#pragma once

#include "common/movetext.h"

// output_long's start-up value: the short form.
void SetOutputDefaults();
