// The board services the search calls, gathered in one place.
#pragma once

#include "board/attacks.h"
#include "board/init.h"
#include "board/make.h"
#include "board/movgen.h"
#include "board/swap.h"
#include "board/unmake.h"
#include "board/validmove.h"
