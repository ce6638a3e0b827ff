// The EPD file operations: score, purge, repair, normalise and enumerate,
// each one record a line from an input file to an output file, and the
// record walk that they and the glue's file commands share.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "epd/epdkit.h"

namespace {

// Writes the record's line; false when it could not be written. Each line
// is flushed, so that a full disk stops the walk at the record it hits and
// a long walk leaves its finished records on disk.
bool WriteRecordLine(FILE *output, EPDRecord *record) {
  char *text = EPDEncode(record);
  const bool written = fprintf(output, "%s\n", text) >= 0 && fflush(output) == 0;
  EPDMemoryFree(text);
  return written;
}

// The kit's operations answer 1 or 0, whatever ended the walk.
int Walk(const char *input, const char *output, const EPDRecordStep &step) {
  return EPDWalkFile(input, output, step) == EPD_WALK_DONE;
}

// The first operand's text of operation code, or null.
const char *FirstOperand(const EPDRecord *record, int16_t code) {
  const EOP *operation = EPDLocateEOPCode(record, code);
  if (operation == nullptr || operation->first_operand == nullptr) return nullptr;
  return operation->first_operand->value;
}

// Canonical SAN for one operand that names a listed move; true when it did.
bool RepairOperand(EOV *operand) {
  if (operand->value == nullptr) return false;
  const EPDMove *move = EPDSANDecodeAux(operand->value, 0);
  if (move == nullptr) return false;
  char san[EPD_SAN_SIZE];
  EPDSANEncode(move, san);
  if (strcmp(san, operand->value) != 0) EPDReplaceEOVStr(operand, san);
  return true;
}

// The kit's own opener, with the standard library alone: the names are
// compared once the input is open, so that a name which only then leads to
// it (a descriptor's name under /proc) is caught too; the file system
// compares device and file numbers, catching a second name or a link.
FILE *OpenOutputByName(const char *input, const char *output, bool *same) {
  std::error_code error;
  *same = std::filesystem::equivalent(input, output, error) && !error;
  return *same ? nullptr : fopen(output, "w");
}

EPDWalkResult WalkOpenFiles(const char *input_name, const char *output_name,
                            const EPDRecordStep &step) {
  FILE *input = fopen(input_name, "r");
  if (input == nullptr) return EPD_WALK_NO_INPUT;
  // A folder opens but does not read: the first read shows it, before the
  // output is created or emptied.
  const int first = getc(input);
  if (first == EOF && ferror(input)) {
    fclose(input);
    return EPD_WALK_FAILED;
  }
  ungetc(first, input);
  // Opening the output empties it: it must not be the input.
  FILE *output = nullptr;
  if (output_name != nullptr) {
    bool same = false;
    output = epd_kit.output_opener != nullptr ? epd_kit.output_opener(input, output_name, &same)
                                              : OpenOutputByName(input_name, output_name, &same);
    if (output == nullptr) {
      fclose(input);
      return same ? EPD_WALK_SAME_FILE : EPD_WALK_NO_OUTPUT;
    }
  }
  bool done = true;
  char line[EPD_LINE_BUFFER];
  long number = 0;
  // A longer line arrives in pieces of 4094 characters, each decoded alone.
  while (done && fgets(line, EPD_LINE_LIMIT, input) != nullptr) {
    EPDRecord *record = EPDDecode(line);
    done = record != nullptr && step(record, ++number) &&
           (output == nullptr || WriteRecordLine(output, record));
    EPDReleaseEPD(record);
  }
  // A read that failed part way is no end of the file.
  if (ferror(input)) done = false;
  fclose(input);
  if (output != nullptr && fclose(output) != 0) done = false;
  return done ? EPD_WALK_DONE : EPD_WALK_FAILED;
}

}  // namespace

void EPDSetOutputOpener(EPDOutputOpener opener) { epd_kit.output_opener = opener; }

EPDWalkResult EPDWalkFile(const char *input_name, const char *output_name,
                          const EPDRecordStep &step) {
  return epd_kit.walk_result = WalkOpenFiles(input_name, output_name, step);
}

EPDWalkResult EPDFetchWalkResult() { return epd_kit.walk_result; }

int EPDScoreFile(const char *name, EPDScoreStats *stats) {
  *stats = EPDScoreStats{};
  stats->acd_present = stats->acn_present = stats->acs_present = 1;
  return Walk(name, nullptr, [stats](EPDRecord *record, long) {
    const EOP *am = EPDLocateEOPCode(record, EPD_OP_AM);
    const EOP *bm = EPDLocateEOPCode(record, EPD_OP_BM);
    if (am == nullptr && bm == nullptr) return true;
    // The judged move: the first of pv, pm, sv, sm that has one.
    const char *judged = nullptr;
    for (int16_t code : {EPD_OP_PV, EPD_OP_PM, EPD_OP_SV, EPD_OP_SM})
      if (judged == nullptr) judged = FirstOperand(record, code);
    if (judged == nullptr) return true;
    const bool solved = (am == nullptr || EPDLocateEOV(am, judged) == nullptr) &&
                        (bm == nullptr || EPDLocateEOV(bm, judged) != nullptr);

    struct Figure {
      int16_t code;
      int16_t &present;
      int64_t &total, &solved, &unsolved;
    };
    Figure figures[3] = {
        {EPD_OP_ACD, stats->acd_present, stats->acd_total, stats->acd_solved, stats->acd_unsolved},
        {EPD_OP_ACN, stats->acn_present, stats->acn_total, stats->acn_solved, stats->acn_unsolved},
        {EPD_OP_ACS, stats->acs_present, stats->acs_total, stats->acs_solved, stats->acs_unsolved},
    };
    for (Figure &figure : figures)
      if (FirstOperand(record, figure.code) == nullptr) figure.present = 0;
    stats->total++;
    for (Figure &figure : figures) {
      if (!figure.present) continue;
      const int64_t value = EPDStringToInteger(FirstOperand(record, figure.code));
      figure.total += value;
      (solved ? figure.solved : figure.unsolved) += value;
    }
    (solved ? stats->solved : stats->unsolved)++;
    return true;
  });
}

int EPDPurgeOpFile(const char *mnemonic, const char *input, const char *output) {
  return Walk(input, output, [mnemonic](EPDRecord *record, long) {
    EOP *operation = EPDLocateEOP(record, mnemonic);
    if (operation != nullptr) {
      EPDUnthreadEOP(record, operation);
      EPDReleaseEOP(operation);
    }
    return true;
  });
}

int EPDRepairFile(const char *input, const char *output) {
  return Walk(input, output, [](EPDRecord *record, long) { return EPDRepairEPD(record) != 0; });
}

int16_t EPDRepairEPD(EPDRecord *record) {
  EPDRealize(record);
  if (!EPDIsLegal()) return 0;
  EPDGenMoves();
  EOP *operation;
  for (int16_t code : {EPD_OP_AM, EPD_OP_BM})
    if ((operation = EPDLocateEOPCode(record, code)) != nullptr) EPDRepairMoveset(operation);
  if ((operation = EPDLocateEOPCode(record, EPD_OP_PM)) != nullptr) EPDRepairMove(operation);
  if ((operation = EPDLocateEOPCode(record, EPD_OP_PV)) != nullptr) EPDRepairVariation(operation);
  if ((operation = EPDLocateEOPCode(record, EPD_OP_SM)) != nullptr) EPDRepairMove(operation);
  if ((operation = EPDLocateEOPCode(record, EPD_OP_SV)) != nullptr) EPDRepairVariation(operation);
  return 1;
}

void EPDRepairMoveset(EOP *operation) {
  for (EOV *operand = operation->first_operand; operand != nullptr; operand = operand->next)
    RepairOperand(operand);
}

void EPDRepairMove(EOP *operation) {
  if (operation->first_operand != nullptr) RepairOperand(operation->first_operand);
}

void EPDRepairVariation(EOP *operation) {
  for (EOV *operand = operation->first_operand; operand != nullptr; operand = operand->next) {
    // A variation longer than the kit's history keeps the rest verbatim.
    if (!EPDRoomForAnotherPly()) break;
    const EPDMove *found = EPDSANDecodeAux(operand->value == nullptr ? "" : operand->value, 0);
    if (found == nullptr) break;
    const EPDMove move = *found;
    RepairOperand(operand);
    if (EPDFindMove(&move) == nullptr) EPDFatal("EPDRepairVariation: can't find move");
    EPDExecuteUpdate(&move);
    EPDGenMoves();
  }
  EPDRetractAll();
}

int EPDNormalizeFile(const char *input, const char *output) {
  return Walk(input, output, [](EPDRecord *, long) { return true; });
}

int EPDEnumerateFile(int16_t depth, const char *input, const char *output, uint64_t *total) {
  *total = 0;
  if (depth < 0 || depth > EPD_ENUMERATE_MAX_DEPTH) {
    epd_kit.walk_result = EPD_WALK_FAILED;
    return 0;
  }
  return Walk(input, output, [depth, total](EPDRecord *record, long) {
    EPDRealize(record);
    if (!EPDIsLegal()) return false;
    const time_t start = time(nullptr);
    const uint64_t count = EPDEnumerate(depth);
    const time_t elapsed = time(nullptr) - start;
    *total += count;
    EPDAddOpInt(record, EPD_OP_ACD, depth);
    EPDAddOpInt(record, EPD_OP_ACN, static_cast<int64_t>(count));
    EPDAddOpInt(record, EPD_OP_ACS, static_cast<int64_t>(elapsed));
    EPDNormalize(record);
    return true;
  });
}

uint64_t EPDEnumerate(int16_t depth) {
  if (depth == 0) return 1;
  if (depth < 0 || depth > EPD_ENUMERATE_MAX_DEPTH) return 0;
  EPDGeneratePL();
  uint64_t sum = 0;
  EPDMove *const first = epd_kit.list_first;
  const int16_t count = epd_kit.list_count;
  for (int16_t i = 0; i < count; i++) {
    EPDMove *move = &first[i];
    epd_kit.list_current = move;
    EPDExecute(move);
    if (!(move->flags & EPD_FLAG_ILLEGAL)) sum += EPDEnumerate(static_cast<int16_t>(depth - 1));
    EPDRetract(move);
  }
  return sum;
}
