// Commands and moves typed while a search runs. Interrupt is declared in
// common/movetext.h, since the search polls it.
#pragma once

#include "common/movetext.h"
