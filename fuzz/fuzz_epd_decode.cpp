// One EPD line, as a file operation reads it (at most 4094 characters):
// a decoded line encodes to a canonical line that decodes to itself; its
// position, when legal, gets its flagged moves, SAN that decodes back, a
// repair and a short enumeration; an illegal one is still generated for.
#include "fuzz/fuzz_epd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStartKit();
  const std::string line = FuzzText(data, size, EPD_LINE_LIMIT - 1);
  EPDRecord *record = EPDDecode(line.c_str());
  if (record == nullptr) return 0;

  char *text = EPDEncode(record);
  EPDRecord *again = EPDDecode(text);
  if (again == nullptr) FuzzFail("an encoded line does not decode");
  char *text_again = EPDEncode(again);
  if (strcmp(text, text_again) != 0) FuzzFail("encoding is not canonical");
  EPDMemoryFree(text);
  EPDMemoryFree(text_again);
  EPDReleaseEPD(again);

  EPDRealize(record);
  if (EPDIsLegal()) {
    EPDGenMoves();
    FuzzCheckSANRoundTrip();
    if (EPDRepairEPD(record) != 1) FuzzFail("a legal record does not repair");
    if (epd_kit.kit_ply != 0) FuzzFail("repair leaves moves executed");
    EPDEnumerate(2);
  } else {
    // Outside the kit's contract, but it must stay in bounds.
    EPDGeneratePL();
    EPDMLExec();
  }
  EPDReleaseEPD(record);
  return 0;
}
