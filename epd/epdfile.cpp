// The EPD file operations: score, purge, repair, normalise and enumerate,
// each one record a line from an input file to an output file.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "epd/epdkit.h"

namespace {

// Decodes each line of input and hands the record to work, which writes
// nothing (output null) or the text of the record it keeps. A line that
// does not decode, or work's false, ends the walk with 0. Records are
// released after each line.
template <typename Work>
int EachRecord(FILE *input, FILE *output, Work work) {
  char line[EPD_LINE_BUFFER];
  // A longer line arrives in pieces of 4094 characters, each decoded alone.
  while (fgets(line, EPD_LINE_LIMIT, input) != nullptr) {
    EPDRecord *record = EPDDecode(line);
    if (record == nullptr) return 0;
    const bool done = work(record);
    if (done && output != nullptr) {
      char *text = EPDEncode(record);
      fprintf(output, "%s\n", text);
      EPDMemoryFree(text);
    }
    EPDReleaseEPD(record);
    if (!done) return 0;
  }
  return 1;
}

// Opens input ("r") and output ("w"), runs EachRecord, closes both.
template <typename Work>
int ProcessFile(const char *input_name, const char *output_name, Work work) {
  FILE *input = fopen(input_name, "r");
  if (input == nullptr) return 0;
  FILE *output = fopen(output_name, "w");
  if (output == nullptr) {
    fclose(input);
    return 0;
  }
  const int result = EachRecord(input, output, work);
  fclose(input);
  fclose(output);
  return result;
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

}  // namespace

int EPDScoreFile(const char *name, EPDScoreStats *stats) {
  *stats = EPDScoreStats{};
  stats->acd_present = stats->acn_present = stats->acs_present = 1;
  FILE *input = fopen(name, "r");
  if (input == nullptr) return 0;
  const int result = EachRecord(input, nullptr, [stats](EPDRecord *record) {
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
  fclose(input);
  return result;
}

int EPDPurgeOpFile(const char *mnemonic, const char *input, const char *output) {
  return ProcessFile(input, output, [mnemonic](EPDRecord *record) {
    EOP *operation = EPDLocateEOP(record, mnemonic);
    if (operation != nullptr) {
      EPDUnthreadEOP(record, operation);
      EPDReleaseEOP(operation);
    }
    return true;
  });
}

int EPDRepairFile(const char *input, const char *output) {
  return ProcessFile(input, output, [](EPDRecord *record) { return EPDRepairEPD(record) != 0; });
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
  return ProcessFile(input, output, [](EPDRecord *) { return true; });
}

int EPDEnumerateFile(int16_t depth, const char *input, const char *output, uint64_t *total) {
  *total = 0;
  if (depth < 0 || depth > EPD_ENUMERATE_MAX_DEPTH) return 0;
  return ProcessFile(input, output, [depth, total](EPDRecord *record) {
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
