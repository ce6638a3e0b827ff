// The help commands: the list of glue commands a page at a time, and one
// command's paragraph.
#include <cstring>

#include "common/console.h"
#include "epd/eghost.h"
#include "epd/epdglue.h"

static constexpr int HELP_PAGE_LINES = 10;

// Waits for the user's key: the next line of the engine's own input, so
// that what was typed ahead stays in order with the commands after it.
static void WaitForKey() {
  char line[COMMAND_LINE_SIZE];
  Read(1, line);
}

int16_t EGProcessHELP() {
  WaitForKey();
  for (int first = 0; first < EG_COMMAND_COUNT; first += HELP_PAGE_LINES) {
    if (first > 0) {
      EGPL("");
      EGPL("Press <return> for more command help");
      WaitForKey();
      EGPL("");
    }
    EGPL("Available EPD glue command list");
    EGPL("-------------------------------");
    for (int i = first; i < first + HELP_PAGE_LINES && i < EG_COMMAND_COUNT; i++) {
      EGPrint(EGCommandTable[i].name);
      EGPrint(": ");
      EGPL(EGCommandTable[i].description);
    }
  }
  return EG_SUCCESS;
}

int16_t EGProcessMORE() {
  const char *word = EPDTokenFetch(1);
  const int16_t index = EGLocateCommand(word);
  if (index < 0) {
    snprintf(eg_state.glue_text_buffer, EG_TEXT_BUFFER_SIZE, "Unknown command: %s\n", word);
    EGPrintTB();
    return EG_FAILURE;
  }
  const EGCommandEntry &entry = EGCommandTable[index];
  EGPrint(entry.name);
  EGPrint(entry.help_blanks == 2 ? ":  " : ": ");
  EGPL(entry.help_title);
  EGPL("");
  EGPL(entry.help_body);
  return EG_SUCCESS;
}
