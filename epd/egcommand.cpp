// The glue command handlers: the game and its tags, positions, and the
// EPD file commands, the analysis of a whole file among them.
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "common/console.h"
#include "common/gamestate.h"
#include "common/numbers.h"
#include "epd/eghost.h"
#include "epd/epdglue.h"
#include "interface/option.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "search/search.h"

// Forced mate for the side to move, as "epdpflc" reads a ce operand.
static constexpr long CE_FORCED_MATE = 30720;
// "epddsml" puts a move on the line while the column plus its length stays below this.
static constexpr int DSML_LINE_WIDTH = 79;

static const char *Parameter(int16_t index) { return EPDTokenFetch(index); }

// Formats a message into glue_text_buffer (cut to fit) and prints it.
static void EGPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void EGPrintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(eg_state.glue_text_buffer, EG_TEXT_BUFFER_SIZE, format, args);
  va_end(args);
  EGPrintTB();
}

// The first operand's text of the record's operation code, or null.
static const char *FirstOperand(const EPDRecord *record, int16_t code) {
  const EOP *operation = EPDLocateEOPCode(record, code);
  return operation && operation->first_operand ? operation->first_operand->value : nullptr;
}

// Game and tags.

// The game's PGN text added at the end of the file, or replacing it as
// every save does (a new file renamed over it only when complete, the
// descriptor names and the file of standard output written at their end).
static int16_t WriteGame(bool append) {
  char *text = EGEncodeHostHistory();
  if (!text) return EG_FAILURE;
  int written;
  if (append) {
    FILE *file = fopen(Parameter(1), "a");
    written = file != nullptr;
    if (file) {
      // A full disk shows only here: the game is not saved then.
      written = fputs(text, file) >= 0;
      written = fclose(file) == 0 && written;
    }
  } else {
    SaveFile save;
    written = OpenSaveFile(&save, Parameter(1));
    if (written) {
      fputs(text, save.file);
      written = FinishSaveFile(&save);
    }
  }
  EPDMemoryFree(text);
  return written ? EG_SUCCESS : EG_FAILURE;
}

int16_t EGProcessAPGN() { return WriteGame(true); }

int16_t EGProcessSPGN() { return WriteGame(false); }

int16_t EGProcessDPGN() {
  char *text = EGEncodeHostHistory();
  if (!text) return EG_FAILURE;
  EGPrint(text);
  EPDMemoryFree(text);
  return EG_SUCCESS;
}

int16_t EGProcessDSTR() {
  GAM *shown = EPDNewGAM();
  for (int16_t tag = 0; tag < EPD_TAG_COUNT; tag++)
    EPDPGNPutSTR(shown, tag, EPDPGNGetSTR(eg_state.glue_game, tag));
  EGEscapeRoster(shown);
  char *text = EPDPGNGenSTR(shown);
  EGPrint(text);
  EPDMemoryFree(text);
  EPDReleaseGAM(shown);
  return EG_SUCCESS;
}

// The roster index of the tag named by word 1, or -1 after listing the names.
static int16_t TagIndex() {
  const int16_t tag = EPDPGNFetchTagIndex(Parameter(1));
  if (tag >= 0) return tag;
  EGPL("Unknown tag name; available tag names are:");
  for (int16_t i = 0; i < EPD_TAG_COUNT; i++) {
    EGPrint("   ");
    EGPrint(EPDPGNFetchTagName(i));
  }
  EGPrint("\n");
  return -1;
}

int16_t EGProcessDTPV() {
  const int16_t tag = TagIndex();
  if (tag < 0) return EG_FAILURE;
  char *value = EGEscapeTagValue(EPDPGNGetSTR(eg_state.glue_game, tag));
  EGPrint("[");
  EGPrint(EPDPGNFetchTagName(tag));
  EGPrint(" \"");
  EGPrint(value);
  EGPrint("\"]\n");
  EPDMemoryFree(value);
  return EG_SUCCESS;
}

int16_t EGProcessSTPV() {
  const int16_t tag = TagIndex();
  if (tag < 0) return EG_FAILURE;
  // A word cannot hold a blank: underscores stand for them.
  char *value = EPDStringGrab(Parameter(2));
  for (char *c = value; *c; c++)
    if (*c == '_') *c = ' ';
  EPDPGNPutSTR(eg_state.glue_game, tag, value);
  EPDMemoryFree(value);
  return EG_SUCCESS;
}

// Positions.

int16_t EGProcessSHOW() {
  EGGetHostPosition();
  char *text = EPDGenBasicCurrent();
  EGPL(text);
  EPDMemoryFree(text);
  return EG_SUCCESS;
}

int16_t EGProcessDSML() {
  EGGetHostPosition();
  EPDGenMoves();
  const int16_t count = EPDFetchMoveCount();
  if (count == 0)
    EGPL("No moves are available.");
  else if (count == 1)
    EGPL("There is 1 move available.");
  else
    EGPrintf("There are %hd moves available.\n", count);
  if (count == 0) return EG_SUCCESS;
  EPDSortSAN();
  int column = 0;
  for (int16_t i = 0; i < count; i++) {
    char san[EPD_SAN_SIZE];
    EPDSANEncode(EPDFetchMove(i), san);
    const int length = int(strlen(san));
    if (column + length < DSML_LINE_WIDTH) {
      EGPrint(" ");
      column += length + 1;
    } else {
      EGPrint("\n");
      column = length;
    }
    EGPrint(san);
  }
  if (column > 0) EGPrint("\n");
  return EG_SUCCESS;
}

int16_t EGProcessLREC() {
  FILE *file = fopen(Parameter(1), "r");
  if (!file) return EG_FAILURE;
  // Read up to the wanted line; a word that is no number from 1 names no line.
  int64_t wanted = 0;
  ReadNumber(Parameter(2), 1, INT64_MAX, &wanted);
  char line[EPD_LINE_BUFFER];
  int64_t read = 0;
  while (read < wanted && fgets(line, EPD_LINE_LIMIT, file)) read++;
  fclose(file);
  if (wanted < 1 || read < wanted) return EG_FAILURE;
  EPDRecord *record = EPDDecode(line);
  if (!record) return EG_FAILURE;
  // The engine takes only a legal position.
  EPDRealize(record);
  EPDReleaseEPD(record);
  if (!EPDIsLegal()) {
    EGPL("The position of that record is not legal.");
    EGGetHostPosition();
    return EG_FAILURE;
  }
  EGPutHostPosition();
  return EG_SUCCESS;
}

// EPD files.

// The record's id operand after a message, then the end of the line.
static void PrintIdentity(FILE *log, const EPDRecord *record) {
  const char *id = FirstOperand(record, EPD_OP_ID);
  if (id) {
    EGPrint("   ID: ");
    EGPrint(id);
    if (log) fprintf(log, "   ID: %s", id);
  }
  EGPrint("\n");
  if (log) fprintf(log, "\n");
}

// Replaces the record's pv by the engine's principal variation, in SAN;
// the variation stops at a move that the kit does not find legal.
static void StorePrincipalVariation(EPDRecord *record, const Path &pv) {
  while (EPDLocateEOPCode(record, EPD_OP_PM)) EPDDropIfLocEOPCode(record, EPD_OP_PM);
  while (EPDLocateEOPCode(record, EPD_OP_PV)) EPDDropIfLocEOPCode(record, EPD_OP_PV);
  EOP *variation = EPDCreateEOPCode(EPD_OP_PV);
  for (int ply = 1; ply <= pv.pathl && ply < MAXPLY; ply++) {
    EPDGenMoves();
    EPDMove move = EGMapFromHostMove(pv.path[ply]);
    const EPDMove *listed = EPDFindMove(&move);
    if (!listed) break;
    move = *listed;
    char san[EPD_SAN_SIZE];
    EPDSANEncode(&move, san);
    EPDAppendEOV(variation, EPDCreateEOVSym(san));
    EPDExecuteUpdate(&move);
  }
  EPDRetractAll();
  EPDAppendEOP(record, variation);
}

// Searches the kit's current position (a legal one) with the engine and
// stores the analysis in record.
static void AnalyseRecord(EPDRecord *record) {
  SearchTree *tree = shared->block[0];
  EGPutHostPosition();
  tree->status[1] = tree->status[0];
  shared->iteration_depth = 0;
  ponder_enabled = 0;
  const int start = ReadClock();
  const int value = EGIterate(EGMapToHostColor(EPDFetchACTC()));
  EGGetHostPosition();
  const int64_t seconds = (ReadClock() - start) / 100;
  const int64_t depth = shared->iteration_depth;
  const int64_t nodes = int64_t(tree->nodes_searched);
  EPDAddOpInt(record, EPD_OP_ACD, depth ? depth : 1);
  EPDAddOpInt(record, EPD_OP_ACN, nodes ? nodes : 1);
  EPDAddOpInt(record, EPD_OP_ACS, seconds ? seconds : 1);
  EPDAddOpInt(record, EPD_OP_CE, EGMapFromHostScore(value));
  StorePrincipalVariation(record, tree->pv[0]);
}

// A file command's answer from what ended its walk over input (to output,
// or none): why, with the file's name, when a file did not open or the
// output is the input. A walk that failed on a record has said nothing;
// the fault line follows.
static int16_t WalkAnswer(EPDWalkResult result, const char *input, const char *output) {
  switch (result) {
    case EPD_WALK_DONE:
      return EG_SUCCESS;
    case EPD_WALK_NO_INPUT:
      EGPrintf("Can't open %s for reading\n", input);
      break;
    case EPD_WALK_NO_OUTPUT:
      if (output) EGPrintf("Can't open %s for writing\n", output);
      break;
    case EPD_WALK_SAME_FILE:
      if (output) EGPrintf("Can't write %s: it is the input file\n", output);
      break;
    default:
      break;
  }
  return EG_FAILURE;
}

// The kit's walk for a file command over the records of word 1's file, with
// word 2's file as its output when with_output, where every record that
// step keeps is written.
static int16_t WalkRecords(int with_output, const EPDRecordStep &step) {
  const char *input = Parameter(1);
  const char *output = with_output ? Parameter(2) : nullptr;
  return WalkAnswer(EPDWalkFile(input, output, step), input, output);
}

// The answer of a kit file operation, which gives only 1 or 0, from its walk.
static int16_t FileAnswer(int done, const char *input, const char *output) {
  return done ? EG_SUCCESS : WalkAnswer(EPDFetchWalkResult(), input, output);
}

static bool AnalyseStep(EPDRecord *record, long number) {
  EPDRealize(record);
  if (!EPDIsLegal()) {
    EGGetHostPosition();
    return false;
  }
  EGPrintf("PFGA: EPD record: %ld", number);
  if (log_file) fprintf(log_file, "PFGA: EPD record: %ld", number);
  PrintIdentity(log_file, record);
  if (log_file) fflush(log_file);
  AnalyseRecord(record);
  // A line that stopped the search ends the command: the record's analysis
  // is cut short and not written.
  return input_status != INPUT_OTHER_LINE;
}

int16_t EGProcessPFGA() {
  input_status = INPUT_NOTHING;
  const int16_t result = WalkRecords(1, AnalyseStep);
  // The line that stopped a search runs now, as after the engine's own search.
  if (input_status == INPUT_OTHER_LINE) {
    input_status = INPUT_NOTHING;
    Option(shared->block[0], read_source);
  }
  return result;
}

// A record with a forced mate for the side to move whose found move is not
// among its best moves.
static bool CookStep(EPDRecord *record, long number) {
  const char *ce = FirstOperand(record, EPD_OP_CE);
  const char *found = FirstOperand(record, EPD_OP_PV);
  const EOP *best = EPDLocateEOPCode(record, EPD_OP_BM);
  if (ce && EPDStringToInteger(ce) >= CE_FORCED_MATE && found && best &&
      !EPDLocateEOV(best, found)) {
    EGPrintf("PFLC: record %ld:   cook: ", number);
    EGPrint(found);
    PrintIdentity(nullptr, record);
  }
  return true;
}

int16_t EGProcessPFLC() { return WalkRecords(0, CookStep); }

// The four fields with the first ce and the first pv operation alone.
static bool BookupStep(EPDRecord *record, long) {
  const EOP *ce = EPDLocateEOPCode(record, EPD_OP_CE);
  const EOP *pv = EPDLocateEOPCode(record, EPD_OP_PV);
  EOP *next;
  for (EOP *operation = record->first_operation; operation; operation = next) {
    next = operation->next;
    if (operation == ce || operation == pv) continue;
    EPDUnthreadEOP(record, operation);
    EPDReleaseEOP(operation);
  }
  return true;
}

int16_t EGProcessBFIX() { return WalkRecords(1, BookupStep); }

// One line of the score report: a class's sum and its mean over count.
static void PrintSum(const char *label, const char *item, int64_t sum, int64_t count) {
  EGPrintf("%s %s: %" PRId64 "   mean %s %s: %.2f\n", label, item, sum, label, item,
           double(sum) / double(count));
}

// The lines of one class (solve or unsol) of the score report.
static void PrintScoreClass(const EPDScoreStats &s, const char *label, int64_t count, int64_t acd,
                            int64_t acn, int64_t acs) {
  EGPrintf("%s: %" PRId64 "   %s percent: %.2f\n", label, count, label,
           double(count) * 100.0 / double(s.total));
  if (count == 0) return;
  if (s.acd_present) PrintSum(label, "acd", acd, count);
  if (s.acn_present) PrintSum(label, "acn", acn, count);
  if (s.acs_present) PrintSum(label, "acs", acs, count);
  if (s.acn_present && s.acs_present && acs != 0)
    EGPrintf("%s mean node frequency: %.2f Hz\n", label, double(acn) / double(acs));
}

int16_t EGProcessSCOR() {
  EPDScoreStats s;
  if (!EPDScoreFile(Parameter(1), &s)) return FileAnswer(0, Parameter(1), nullptr);
  EGPrintf("total: %" PRId64 "\n", s.total);
  if (s.total == 0) return EG_SUCCESS;
  if (s.acd_present) PrintSum("total", "acd", s.acd_total, s.total);
  if (s.acn_present) PrintSum("total", "acn", s.acn_total, s.total);
  if (s.acs_present) PrintSum("total", "acs", s.acs_total, s.total);
  if (s.acn_present && s.acs_present && s.acs_total != 0)
    EGPrintf("total mean node frequency: %.2f Hz\n", double(s.acn_total) / double(s.acs_total));
  PrintScoreClass(s, "solve", s.solved, s.acd_solved, s.acn_solved, s.acs_solved);
  PrintScoreClass(s, "unsol", s.unsolved, s.acd_unsolved, s.acn_unsolved, s.acs_unsolved);
  return EG_SUCCESS;
}

int16_t EGProcessPFDN() {
  return FileAnswer(EPDNormalizeFile(Parameter(1), Parameter(2)), Parameter(1), Parameter(2));
}

int16_t EGProcessPFDR() {
  return FileAnswer(EPDRepairFile(Parameter(1), Parameter(2)), Parameter(1), Parameter(2));
}

int16_t EGProcessPFOP() {
  return FileAnswer(EPDPurgeOpFile(Parameter(1), Parameter(2), Parameter(3)), Parameter(2),
                    Parameter(3));
}

int16_t EGProcessENUM() {
  // Checked before the narrowing to 16 bits, which would turn a huge depth
  // into a small one; the whole word is the depth.
  int64_t depth;
  if (!ReadNumber(Parameter(1), 0, EPD_ENUMERATE_MAX_DEPTH, &depth)) {
    EGPrintf("usage: epdenum <depth 0-%d> <file1> <file2>\n", EPD_ENUMERATE_MAX_DEPTH);
    return EG_FAILURE;
  }
  uint64_t total = 0;
  if (!EPDEnumerateFile(int16_t(depth), Parameter(2), Parameter(3), &total))
    return FileAnswer(0, Parameter(2), Parameter(3));
  EGPrintf("Enumeration to depth %" PRId64 " totals %" PRIu64 "\n", depth, total);
  return EG_SUCCESS;
}

// Commands that exist only by name.

static int16_t NotImplemented() {
  EGPL("This command is not yet implemented.");
  return EG_FAILURE;
}

int16_t EGProcessCICS() { return NotImplemented(); }

int16_t EGProcessLINK() { return NotImplemented(); }

int16_t EGProcessLPGN() { return NotImplemented(); }

int16_t EGProcessTEST() { return NotImplemented(); }
