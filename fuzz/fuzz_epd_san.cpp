// A position (first line, EPD) and a move text (second line): the flexible
// decoder finds a listed move or none; a found move's canonical SAN decodes
// to the same move; every style the decoder tries fits the SAN field.
#include "fuzz/fuzz_epd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStartKit();
  const std::string input = FuzzText(data, size, 256);
  const size_t end = input.find('\n');
  const std::string epd = end == std::string::npos ? "" : input.substr(0, end);
  const std::string text = end == std::string::npos ? input : input.substr(end + 1);

  EPDRecord *record = EPDDecode(epd.c_str());
  if (record != nullptr) EPDRealize(record);
  if (record == nullptr || !EPDIsLegal()) EPDInitArray();
  EPDReleaseEPD(record);
  EPDGenMoves();

  const EPDMove *move = EPDSANDecodeFlex(text.c_str());
  if (move != nullptr) {
    if (move < epd_kit.list_first || move >= epd_kit.list_first + epd_kit.list_count)
      FuzzFail("the decoder returned a move outside the list");
    char san[EPD_SAN_SIZE];
    EPDSANEncode(move, san);
    const EPDMove *back = EPDSANDecodeFlex(san);
    if (back == nullptr || !EPDSameMoveRef(back, move))
      FuzzFail("canonical SAN does not decode back");
  }
  // A style picked by the input's bytes: every one within the slots' ranges fits.
  static constexpr int16_t sizes[EPD_STYLE_SLOTS] = {5, 2, 3, 5, 4, 2, 4, 2, 2, 2, 3, 3};
  int16_t style[EPD_STYLE_SLOTS];
  for (int slot = 0; slot < EPD_STYLE_SLOTS; slot++)
    style[slot] =
        static_cast<int16_t>((size > static_cast<size_t>(slot) ? data[slot] : 0) % sizes[slot]);
  for (int16_t i = 0; i < epd_kit.list_count; i++) {
    char san[EPD_SAN_SIZE];
    EPDSANEncodeAux(&epd_kit.list_first[i], san, style);
  }
  return 0;
}
