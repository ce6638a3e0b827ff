#include "interface/xboard.h"
