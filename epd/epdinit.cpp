// The kit's state and its start-up: the word tables, the stacks and the
// move tree, and the start position with its legal moves.
#include <cstring>

#include "epd/epdkit.h"

EPDKit epd_kit;

// clang-format off
const char *const EPDOpcodeTable[EPD_OPCODE_COUNT] = {
  "acd", "acn", "acs", "am", "bm",
  "c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9",
  "cc", "ce", "dm",
  "draw_accept", "draw_claim", "draw_offer", "draw_reject",
  "eco", "fmvn", "hmvc", "id", "nic", "noop",
  "pm", "ptp", "pv", "rc", "refcom", "refreq", "resign",
  "sm", "sv", "tcgs", "tcri", "tcsi", "ts",
  "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9",
};
const char *const refcom_words[EPD_REFCOM_COUNT] = {
  "conclude", "disconnect", "execute", "fault", "inform", "respond", "reset",
};
const char *const refreq_words[EPD_REFREQ_COUNT] = {"fault", "reply", "sign_on", "sign_off"};
const char *const tag_names[EPD_TAG_COUNT] = {
  "Event", "Site", "Date", "Round", "White", "Black", "Result",
};
const char *const gtim_strings[EPD_GTIM_COUNT] = {"1-0", "0-1", "1/2-1/2", "*"};
// clang-format on

const char *EPDFetchOpsym(int16_t code) {
  return (code >= 0 && code < EPD_OPCODE_COUNT) ? EPDOpcodeTable[code] : "";
}

void EPDInit() {
  // A second start-up (the tests make one per case) first drops the old state.
  if (epd_kit.move_tree != nullptr) EPDTerm();
  memset(&epd_kit, 0, sizeof(epd_kit));
  epd_kit.move_tree = static_cast<EPDMove *>(EPDMemoryGrab(EPD_MOVE_TREE_SIZE * sizeof(EPDMove)));
  epd_kit.ply_stack =
      static_cast<EPDListState *>(EPDMemoryGrab(EPD_STACK_SIZE * sizeof(EPDListState)));
  epd_kit.env_stack =
      static_cast<EPDEnvironment *>(EPDMemoryGrab(EPD_STACK_SIZE * sizeof(EPDEnvironment)));
  epd_kit.tree_top = epd_kit.list_first = epd_kit.list_current = epd_kit.move_tree;
  epd_kit.ply_stack_top = epd_kit.ply_stack;
  epd_kit.env_stack_top = epd_kit.env_stack;
  EPDInitArray();
  EPDGenMoves();
}

void EPDTerm() {
  while (epd_kit.game_head != nullptr) EPDGameClose(epd_kit.game_head);
  EPDReleaseTokenChain();
  EPDMemoryFree(epd_kit.move_tree);
  EPDMemoryFree(epd_kit.ply_stack);
  EPDMemoryFree(epd_kit.env_stack);
  memset(&epd_kit, 0, sizeof(epd_kit));
}
