// A FEN or EPD line into the set-up, as "setboard" gives it: whatever the
// line, the position left behind must pass the consistency check, and so
// must every move made from it and taken back.
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SearchTree *tree = FuzzStartEngine();
  FuzzCommand(tree, "setboard " + FuzzFirstLine(data, size));
  FuzzCheckRoot(tree);
  return 0;
}
