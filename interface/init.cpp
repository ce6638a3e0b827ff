#include "common/records.h"

SharedState *shared = nullptr;
