// A personality file loaded as start-up loads "ostrel.cpf": whatever it
// sets, every evaluation stays a plain score without wrapping (the
// sanitizers see every sum), and a short search still ends.
#include "fuzz/fuzz_engine.h"
#include "interface/settings.h"

// Positions whose evaluations reach most terms: an opening, a middlegame
// with castling rights, passed pawns in an ending, and bare pieces.
static const char *const positions[] = {
    "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "setboard r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ -",
    "setboard 8/1p3k2/p1P5/P7/5K2/8/6p1/6R1 b - -",
    "setboard 4k3/8/8/8/8/8/8/1b2K2R w - -",
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SearchTree *tree = FuzzStartEngine();
  FuzzRestoreSettings();
  FuzzWriteFile("fuzz.cpf", data, size);
  LoadPersonality(tree, "fuzz.cpf");
  for (const char *position : positions) {
    FuzzCommand(tree, position);
    tree->status[1] = tree->status[0];
    tree->pawn_entry.key = 0;
    const int score = Evaluate(tree, 1, wtm, -EVALUATE_FULL_WINDOW, EVALUATE_FULL_WINDOW);
    if (score < -MATE_BOUND || score > MATE_BOUND) abort();
  }
  FuzzShortSearch(tree, 3, 2000);
  FuzzRestoreSettings();
  return 0;
}
