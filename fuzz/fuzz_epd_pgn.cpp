// A game as the glue rebuilds one from move text: each whitespace-separated
// token that names a legal move is appended and played, any other becomes a
// roster value; the PGN text keeps its 79-column lines, its seven tag lines
// and its closing blank line.
#include <sstream>

#include "fuzz/fuzz_epd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStartKit();
  std::istringstream tokens(FuzzText(data, size, 1024));
  EPDReset();
  GAM *game = EPDGameOpen();
  std::string token;
  int16_t tag = 0;
  EPDGenMoves();
  // An unmatched token costs the decoder's whole style search: a few dozen
  // tokens keep the runs quick.
  for (int count = 0; count < 48 && tokens >> token; count++) {
    const EPDMove *move = EPDSANDecodeFlex(token.c_str());
    if (move == nullptr) {
      EPDPGNPutSTR(game, tag, token.c_str());
      tag = static_cast<int16_t>((tag + 1) % EPD_TAG_COUNT);
      EPDPutGTIM(game, static_cast<int16_t>(token.size() % 6));
      continue;
    }
    EPDGameAppendMove(game, move);
    EPDExecuteUpdate(move);
    EPDCollapse();
    EPDGenMoves();
  }
  char *pgn = EPDPGNHistory(game);
  const std::string text = pgn;
  EPDMemoryFree(pgn);
  EPDGameClose(game);

  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\n\n") != 0)
    FuzzFail("the game does not end with a blank line");
  // The movetext starts after the roster's seven lines and the blank line.
  size_t at = 0;
  for (int line = 0; line < EPD_TAG_COUNT + 1; line++) at = text.find('\n', at) + 1;
  std::istringstream movetext(text.substr(at, text.size() - at - 1));
  std::string line;
  while (std::getline(movetext, line)) {
    if (line.size() > 79) FuzzFail("a movetext line is longer than 79 characters");
    if (line.empty() || line.front() == ' ' || line.back() == ' ')
      FuzzFail("a movetext line starts or ends with a blank");
  }
  return 0;
}
