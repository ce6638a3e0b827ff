#include "epd/epdglue.h"

#include <cstring>

#include "epd/eghost.h"
#include "platform/files.h"

EGState eg_state;

// The line a handler prints when the word count is wrong, by the count it expects.
static const char *const parameter_lines[] = {
    "This command takes no parameters.",
    "This command takes one parameter.",
    "This command takes two parameters",
    "This command takes three parameters",
};

void EGDefaults() {
  eg_state.glue_text_buffer[0] = 0;
  eg_state.glue_game = nullptr;
  eg_state.saved_history_file = nullptr;
  eg_state.saved_glue_game = nullptr;
}

void EGInit() {
  EGPL("EPD Kit revision date: 1996.04.21");
  EPDInit();
  // The kit's file walks compare their output with their input as opened.
  EPDSetOutputOpener(OpenDistinctOutput);
  EGDefaults();
  eg_state.glue_game = EPDGameOpen();
}

int16_t EGLocateCommand(const char *word) {
  if (!word) return -1;
  for (int16_t i = 0; i < EG_COMMAND_COUNT; i++)
    if (strcmp(EGCommandTable[i].name, word) == 0) return i;
  return -1;
}

int EGCommandCheck(const char *line) {
  EPDTokenize(line);
  if (EPDTokenCount() == 0) return 0;
  return EGLocateCommand(EPDTokenFetch(0)) >= 0;
}

int EGCommand(const char *line) {
  // Find the command of the line's first word.
  int16_t index = EGCommandCheck(line) ? EGLocateCommand(EPDTokenFetch(0)) : -1;
  if (index < 0) {
    EGPL("EG fault: can't locate valid EG command");
    return EG_FAILURE;
  }
  // Check the word count, then run the handler.
  const EGCommandEntry &entry = EGCommandTable[index];
  int16_t result = EG_SUCCESS;
  if (entry.parameters != EG_ANY_PARAMETERS && EPDTokenCount() != entry.parameters + 1) {
    EGPL(parameter_lines[entry.parameters]);
    result = EG_FAILURE;
  } else if (entry.handler) {
    result = entry.handler();
  }
  // A failed command is always followed by the fault line.
  if (result == EG_FAILURE) {
    snprintf(eg_state.glue_text_buffer, EG_TEXT_BUFFER_SIZE,
             "EG fault: a problem occurred during %s processing\n", entry.name);
    EGPrintTB();
  }
  return result;
}
