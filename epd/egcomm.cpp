#include "epd/egcomm.h"

#include <cstring>

#include "board/init.h"
#include "board/make.h"
#include "common/console.h"
#include "common/gamestate.h"
#include "common/movetext.h"
#include "common/programfiles.h"
#include "epd/eghost.h"
#include "epd/epdglue.h"
#include "interface/game.h"
#include "interface/input.h"
#include "platform/process.h"
#include "search/hash.h"
#include "search/search.h"

// The link's per-process files. The whole process id goes into the name:
// cut to 16 bits, two engines on one machine could share their files.
static void LinkFileName(char *name, size_t size, char kind, const char *suffix) {
  snprintf(name, size, "%c%05ld.%s", kind, ProcessId(), suffix);
}

int16_t EPDFetchRefcomIndex(const char *word) {
  for (int16_t i = 0; i < EPD_REFCOM_COUNT; i++)
    if (strcmp(refcom_words[i], word) == 0) return i;
  return -1;
}

const char *EPDFetchRefcomStr(int16_t index) { return refcom_words[index]; }

const char *EPDFetchRefreqStr(int16_t index) { return refreq_words[index]; }

int16_t EPDExtractRefcomIndex(const EPDRecord *record) {
  if (!record) return -1;
  const EOP *refcom = EPDLocateEOPCode(record, EPD_OP_REFCOM);
  if (!refcom || !refcom->first_operand) return -1;
  return EPDFetchRefcomIndex(refcom->first_operand->value);
}

void EPDCopyOutPTP(GAM *game, const EPDRecord *record) {
  const EOP *ptp = EPDLocateEOPCode(record, EPD_OP_PTP);
  if (!ptp) return;
  for (const EOV *name = ptp->first_operand; name && name->next; name = name->next->next) {
    const int16_t tag = EPDPGNFetchTagIndex(name->value);
    if (tag >= 0) EPDPGNPutSTR(game, tag, name->next->value);
  }
}

// Plays a move that both the engine and the kit know for the side to move:
// records its canonical SAN in the history file, makes it on the engine's
// root and in the kit, and appends it to the referee game.
static void PlayGameMove(int host_move, const EPDMove &kit_move, const char *san) {
  SearchTree *tree = shared->block[0];
  WriteHistoryMove(san, shared->move_number, wtm);
  MakeGameMove(tree, host_move, wtm);
  wtm = Flip(wtm);
  if (wtm) shared->move_number++;
  EPDGameAppendMove(eg_state.glue_game, &kit_move);
  EPDExecuteUpdate(&kit_move);
  EPDCollapse();
}

// The referee's move text as the engine's and the kit's move; 0 when either
// does not know it as a legal move, or the two read it apart.
static int DecodeRefereeMove(const char *text, int *host_move, EPDMove *kit_move) {
  char host_text[WORD_SIZE];
  snprintf(host_text, sizeof(host_text), "%s", text);
  *host_move = InputMove(shared->block[0], host_text, 0, wtm, 0, 0);
  if (!*host_move) return 0;
  EPDGenMoves();
  const EPDMove *found = EPDSANDecodeAux(text, 0);
  if (!found) return 0;
  *kit_move = *found;
  EPDMove mapped = EGMapFromHostMove(*host_move);
  return EPDSameMoveRef(&mapped, kit_move);
}

// The record's supplied move played; 0 when it has none or it is no legal move.
static int PlaySuppliedMove(const EPDRecord *record) {
  const EOP *sm = EPDLocateEOPCode(record, EPD_OP_SM);
  if (!sm || !sm->first_operand) return 0;
  int host_move;
  EPDMove kit_move;
  if (!DecodeRefereeMove(sm->first_operand->value, &host_move, &kit_move)) return 0;
  // Only the move's canonical text reaches the history file.
  char san[EPD_SAN_SIZE];
  EPDSANEncode(&kit_move, san);
  PlayGameMove(host_move, kit_move, san);
  return 1;
}

// The engine's move in the referee game, as the reply; null when the search
// gives no move that the kit can play.
static EPDRecord *EngineMove() {
  SearchTree *tree = shared->block[0];
  tree->status[1] = tree->status[0];
  ForgetPreviousLine();
  EGIterate(wtm);
  if (last_pv.pathl < 1 || last_pv.path[1] == 0) return nullptr;
  // Its text must name the same move on both boards, or the two would part.
  const int host_move = last_pv.path[1];
  int decoded;
  EPDMove kit_move;
  if (!DecodeRefereeMove(OutputMove(tree, host_move, 0, wtm), &decoded, &kit_move) ||
      ((decoded ^ host_move) & MOVE_FIELDS) != 0)
    return nullptr;
  char san[EPD_SAN_SIZE];
  EPDSANEncode(&kit_move, san);
  // The reply holds the position before the move.
  EPDRecord *reply = EPDGetCurrentPosition();
  EPDAddOpSym(reply, EPD_OP_REFREQ, EPDFetchRefreqStr(EPD_REFREQ_REPLY));
  EPDAddOpSym(reply, EPD_OP_SM, san);
  PlayGameMove(decoded, kit_move, san);
  return reply;
}

// Drops the referee game: its history file and its game record.
static void DropRefereeGame() {
  if (history_file) fclose(history_file);
  history_file = nullptr;
  char name[32];
  LinkFileName(name, sizeof(name), 'h', "pml");
  remove(name);
  EPDGameClose(eg_state.glue_game);
  eg_state.glue_game = nullptr;
}

// Appends the referee game's PGN text to the link's game file; 0 when it
// could not be opened or written (a full disk shows at the close).
static int SaveRefereeGame() {
  if (!eg_state.glue_game) return 0;
  EGEscapeRoster(eg_state.glue_game);
  char *text = EPDPGNHistory(eg_state.glue_game);
  char name[32];
  LinkFileName(name, sizeof(name), 'c', "pgn");
  FILE *file = fopen(name, "a");
  int saved = file != nullptr;
  if (file) {
    saved = fputs(text, file) >= 0;
    saved = fclose(file) == 0 && saved;
  }
  EPDMemoryFree(text);
  return saved;
}

// A new referee game from the initial position, with a new history file.
static int StartRefereeGame() {
  SearchTree *tree = shared->block[0];
  EPDReset();
  ponder_enabled = 0;
  ForgetPreviousLine();
  InitializeChessBoard(&tree->status[0]);
  // The engine's own set-up position is not the referee's: both sides
  // start from the kit's initial array.
  EGPutHostPosition();
  InitializeHashTables();
  wtm = white;
  shared->move_number = 1;
  DropRefereeGame();
  char name[32];
  LinkFileName(name, sizeof(name), 'h', "pml");
  history_file = fopen(name, "w+");
  eg_state.glue_game = EPDGameOpen();
  return history_file != nullptr;
}

// The termination marker that a Result value gives, -1 to keep the one there.
static int16_t TerminationOf(const char *result) {
  if (!result[0] || strcmp(result, "*") == 0) return EPD_GTIM_UNKNOWN;
  for (int16_t marker = 0; marker < EPD_GTIM_COUNT; marker++)
    if (strcmp(result, gtim_strings[marker]) == 0) return marker;
  return -1;
}

EPDRecord *EGCommHandler(EPDRecord *record, int16_t *flag) {
  *flag = 1;
  EPDRecord *reply = nullptr;
  // Commands that play or tag need a referee game ("reset" makes one).
  const int16_t command = EPDExtractRefcomIndex(record);
  const int in_game = eg_state.glue_game != nullptr && history_file != nullptr;
  switch (command) {
    case EPD_REFCOM_CONCLUDE:
      // A game that could not be saved keeps its history file on disk: the
      // link ends, and its moves are not lost.
      if (SaveRefereeGame())
        DropRefereeGame();
      else
        *flag = 0;
      break;
    case EPD_REFCOM_DISCONNECT:
      DropRefereeGame();
      break;
    case EPD_REFCOM_EXECUTE:
      if (!in_game || !PlaySuppliedMove(record)) *flag = 0;
      break;
    case EPD_REFCOM_FAULT:
      EGPL("EPDCommHandler: refcom fault");
      *flag = 0;
      break;
    case EPD_REFCOM_INFORM: {
      if (!in_game) {
        *flag = 0;
        break;
      }
      EPDCopyOutPTP(eg_state.glue_game, record);
      const int16_t marker = TerminationOf(EPDPGNGetSTR(eg_state.glue_game, EPD_TAG_RESULT));
      if (marker >= 0) EPDPutGTIM(eg_state.glue_game, marker);
      break;
    }
    case EPD_REFCOM_RESPOND:
      if (!in_game || (EPDLocateEOPCode(record, EPD_OP_SM) && !PlaySuppliedMove(record))) {
        *flag = 0;
        break;
      }
      EPDGenMoves();
      if (EPDFetchMoveCount() == 0) {
        // Mated or stalemated: a reply without a move.
        reply = EPDGetCurrentPosition();
        EPDAddOpSym(reply, EPD_OP_REFREQ, EPDFetchRefreqStr(EPD_REFREQ_REPLY));
      } else {
        reply = EngineMove();
        if (!reply) *flag = 0;
      }
      break;
    case EPD_REFCOM_RESET:
      if (!StartRefereeGame()) *flag = 0;
      break;
    default:
      *flag = 0;
      break;
  }
  if (*flag == 0 && reply) {
    EPDReleaseEPD(reply);
    reply = nullptr;
  }
  return reply;
}

// Writes the record's line to the referee; 0 when the pipe is gone.
static int SendRecord(FILE *output, EPDRecord *record) {
  char *text = EPDEncode(record);
  const int sent = fprintf(output, "%s\n", text) >= 0 && fflush(output) == 0;
  EPDMemoryFree(text);
  return sent;
}

int16_t EPDComm(EGRefereeHandler handler, const char *base) {
  int16_t flag = 1;
  EPDInitArray();
  char *output_name = EPDStringAppendStr(EPDStringGrab(base), ".pc0");
  char *input_name = EPDStringAppendStr(EPDStringGrab(base), ".pc1");
  // The output is only written and the input only read: a FIFO opened for
  // reading and writing would keep a writer of our own, and its end would
  // never come.
  IgnoreBrokenPipes(1);
  FILE *output = fopen(output_name, "a");
  FILE *input = output ? fopen(input_name, "r") : nullptr;
  if (!output || !input) flag = 0;
  // Sign on.
  if (flag) {
    EPDRecord *sign_on = EPDGetCurrentPosition();
    EPDAddOpSym(sign_on, EPD_OP_REFREQ, EPDFetchRefreqStr(EPD_REFREQ_SIGN_ON));
    if (!SendRecord(output, sign_on)) flag = 0;
    EPDReleaseEPD(sign_on);
  }
  // One referee line at a time, until "disconnect" or a failure.
  char line[EPD_LINE_BUFFER];
  int done = 0;
  while (flag && !done) {
    if (!fgets(line, EPD_LINE_LIMIT, input)) {
      flag = 0;
      break;
    }
    EPDRecord *record = EPDDecode(line);
    const int16_t command = EPDExtractRefcomIndex(record);
    if (command < 0) {
      EPDReleaseEPD(record);
      flag = 0;
      break;
    }
    EPDRecord *reply = handler(record, &flag);
    EPDReleaseEPD(record);
    if (flag && reply && !SendRecord(output, reply)) flag = 0;
    EPDReleaseEPD(reply);
    if (flag && command == EPD_REFCOM_DISCONNECT) done = 1;
  }
  if (input) fclose(input);
  if (output) fclose(output);
  IgnoreBrokenPipes(0);
  EPDMemoryFree(output_name);
  EPDMemoryFree(input_name);
  return flag;
}

// The engine's game, put aside while the referee's game runs: its position
// and its record, the start that a replay begins at and the half-moves that
// its history file holds (the referee's game has its own of both).
struct HostGame {
  Position position;
  PlyStatus status;
  int wtm;
  int move_number;
  int32_t repetition_index[2];
  uint64_t repetition_list[2][REPETITION_SIZE];
  char initial_position[INITIAL_POSITION_SIZE];
  int history_recorded;
};

static void KeepHostGame(HostGame &game) {
  const SearchTree *tree = shared->block[0];
  game.position = tree->position;
  game.status = tree->status[0];
  game.wtm = wtm;
  game.move_number = shared->move_number;
  memcpy(game.repetition_index, tree->repetition_index, sizeof(game.repetition_index));
  memcpy(game.repetition_list, tree->repetition_list, sizeof(game.repetition_list));
  memcpy(game.initial_position, initial_position, sizeof(game.initial_position));
  game.history_recorded = history_recorded;
}

static void RestoreHostGame(const HostGame &game) {
  SearchTree *tree = shared->block[0];
  tree->position = game.position;
  tree->status[0] = game.status;
  wtm = game.wtm;
  shared->move_number = game.move_number;
  memcpy(tree->repetition_index, game.repetition_index, sizeof(game.repetition_index));
  memcpy(tree->repetition_list, game.repetition_list, sizeof(game.repetition_list));
  memcpy(initial_position, game.initial_position, sizeof(initial_position));
  history_recorded = game.history_recorded;
  ForgetPreviousLine();
}

int16_t EGProcessCOMM() {
  // The referee game takes the place of the engine's own while the link
  // runs; the engine's game comes back whole afterwards, its position with
  // its history file, so that its next moves go into the right slots.
  HostGame host_game;
  KeepHostGame(host_game);
  eg_state.saved_history_file = history_file;
  eg_state.saved_glue_game = eg_state.glue_game;
  history_file = nullptr;
  eg_state.glue_game = nullptr;
  EGPL("Duplex slave mode begin");
  const int16_t flag = EPDComm(EGCommHandler, EPDTokenFetch(1));
  EGPL("Duplex slave mode end");
  // A link that broke off mid-game leaves its history file on disk.
  if (history_file) fclose(history_file);
  EPDGameClose(eg_state.glue_game);
  history_file = eg_state.saved_history_file;
  eg_state.glue_game = eg_state.saved_glue_game;
  eg_state.saved_history_file = nullptr;
  eg_state.saved_glue_game = nullptr;
  RestoreHostGame(host_game);
  return flag;
}
