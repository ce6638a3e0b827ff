// The tablebase code's heap allocator, declared apart from the registry that
// defines it (tablebases/egtb.cpp) so that the index tables below the
// registry take their memory from it too.
#pragma once

#include <cstddef>

// From the heap, in whole cache lines; a refusal ends the process with a
// message.
void *PvMalloc(size_t bytes);
