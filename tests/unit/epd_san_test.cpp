// The kit's SAN: canonical texts and legal lists against an independent
// move library's, the flexible decoder's notations, and the sort.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/unit/epd_fixture.h"

namespace {

using EPDSAN = EPDKitTest;

// Square name of a kit square.
std::string SquareName(int16_t square) {
  return std::string(1, static_cast<char>('a' + square % 8)) + static_cast<char>('1' + square / 8);
}

// Coordinates with a lower-case promotion letter, as the fixture writes them.
std::string Coordinates(const EPDMove &move) {
  std::string text = SquareName(move.from) + SquareName(move.to);
  if (move.special >= EPD_SPECIAL_PROMOTE_KNIGHT)
    text += "nbrq"[move.special - EPD_SPECIAL_PROMOTE_KNIGHT];
  return text;
}

// tests/data/san_cases.txt (made by tests/tools/make_san_cases.js): a FEN,
// then for every legal move a tab and "SAN coordinates".
TEST_F(EPDSAN, LegalListsAndCanonicalSANAgreeWithTheReference) {
  std::ifstream file(std::string(OSTREL_TEST_DATA) + "/san_cases.txt");
  ASSERT_TRUE(file.is_open());
  std::string line;
  int positions = 0;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string fen, item;
    std::getline(fields, fen, '\t');
    std::vector<std::string> expected;
    while (std::getline(fields, item, '\t')) expected.push_back(item);
    // EPD has no move counters: the FEN's last two fields go.
    const std::string epd = fen.substr(0, fen.rfind(' ', fen.rfind(' ') - 1));
    SetPosition(epd);
    std::vector<std::string> got;
    for (int16_t i = 0; i < EPDFetchMoveCount(); i++) {
      char san[EPD_SAN_SIZE];
      EPDSANEncode(EPDFetchMove(i), san);
      got.push_back(std::string(san) + " " + Coordinates(*EPDFetchMove(i)));
    }
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << epd;
    // Each reference text decodes to its own move.
    for (const std::string &entry : expected) {
      const std::string san = entry.substr(0, entry.find(' '));
      const EPDMove *move = EPDSANDecodeFlex(san.c_str());
      ASSERT_NE(move, nullptr) << epd << " " << san;
      EXPECT_EQ(san + " " + Coordinates(*move), entry) << epd;
    }
    positions++;
  }
  EXPECT_GT(positions, 400);
}

// The move that text decodes to, as canonical SAN, or "none".
std::string Decode(const char *text) {
  const EPDMove *move = EPDSANDecodeFlex(text);
  if (move == nullptr) return "none";
  char san[EPD_SAN_SIZE];
  EPDSANEncode(move, san);
  return san;
}

TEST_F(EPDSAN, FlexibleDecoding) {
  struct Case {
    const char *epd;
    const char *text;
    const char *move;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e4", "e4"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4", "e4"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2-e4", "e4"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "E4", "e4"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e-4", "e4"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Ng1f3", "Nf3"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Ng1-f3", "Nf3"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "ng1f3", "Nf3"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1f3", "none"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e5", "none"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "", "none"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e4e4e4e4e4e4e4e4e4", "none"},
      {"4k3/8/8/8/8/8/8/4K2R w K -", "0-0", "O-O"},
      {"4k3/8/8/8/8/8/8/4K2R w K -", "OO", "O-O"},
      {"4k3/8/8/8/8/8/8/4K2R w K -", "o-o", "O-O"},
      {"4k3/8/8/8/8/8/8/4K2R w K -", "Kg1", "O-O"},
      {"4k3/8/8/8/8/8/8/4K2R w K -", "Ke1g1", "O-O"},
      {"4k3/8/8/8/8/8/8/4K2R w K -", "e1g1", "none"},
      // A pawn and a bishop can both take on c3.
      {"4k3/8/8/B7/8/2p5/1P6/4K3 w - -", "bxc3", "bxc3"},
      {"4k3/8/8/B7/8/2p5/1P6/4K3 w - -", "Bxc3", "Bxc3"},
      {"4k3/8/8/8/8/2p5/8/B3K3 w - -", "bxc3", "Bxc3"},
      // A pawn capture named by files alone, and en passant.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "exd", "exd6"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "exd6ep", "exd6"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "exd6", "exd6"},
      {"4k3/8/2p1p3/3P4/8/8/8/4K3 w - -", "dxc", "dxc6"},
      // Promotions.
      {"8/4P3/8/8/8/8/8/k3K3 w - -", "e8Q", "e8=Q"},
      {"8/4P3/8/8/8/8/8/k3K3 w - -", "e8/Q", "e8=Q"},
      {"8/4P3/8/8/8/8/8/k3K3 w - -", "e8(Q)", "e8=Q"},
      {"8/4P3/8/8/8/8/8/k3K3 w - -", "e8=q", "e8=Q"},
      {"8/4P3/8/8/8/8/8/k3K3 w - -", "e8=N", "e8=N"},
      // Check and mate marks; a mark the move does not earn matches nothing.
      {"4k3/8/8/8/8/8/8/R3K3 w Q -", "Ra8+", "Ra8+"},
      {"4k3/8/8/8/8/8/8/R3K3 w Q -", "Ra8ch", "Ra8+"},
      {"4k3/8/8/8/8/8/8/R3K3 w Q -", "Ra8", "Ra8+"},
      {"4k3/8/8/8/8/8/8/R3K3 w Q -", "Ra7+", "none"},
      {"6k1/5ppp/8/8/8/8/8/R3K3 w Q -", "Ra8#", "Ra8#"},
      {"6k1/5ppp/8/8/8/8/8/R3K3 w Q -", "Ra8++", "Ra8#"},
      {"6k1/5ppp/8/8/8/8/8/R3K3 w Q -", "Ra8+", "Ra8#"},
      {"6k1/5ppp/8/8/8/8/8/R3K3 w Q -", "Ra8", "Ra8#"},
      // Two rooks reach d1: the from-square must say which.
      {"4k3/8/8/8/8/8/4K3/R6R w - -", "Rad1", "Rad1"},
      {"4k3/8/8/8/8/8/4K3/R6R w - -", "Rd1", "none"},
      {"4k3/8/8/8/8/8/4K3/R6R w - -", "Ra1d1", "Rad1"},
      {"4k3/8/8/8/8/8/4K3/R6R w - -", "Rhd1", "Rhd1"},
  };
  for (const Case &c : cases) {
    SetPosition(c.epd);
    EXPECT_EQ(Decode(c.text), c.move) << c.epd << " \"" << c.text << '"';
  }
}

TEST_F(EPDSAN, EncoderStyles) {
  SetPosition("4k3/8/8/3pP3/8/8/8/R3K2R w KQ d6");
  char san[EPD_SAN_SIZE];
  struct Case {
    const char *move;
    std::vector<int16_t> style;
    const char *text;
  };
  const Case cases[] = {
      {"exd6", {2}, "e:d6"},
      {"exd6", {1, 0, 0, 0, 0, 1, 0, 1}, "edep"},
      {"exd6", {4, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}, "e5-d6ep"},
      {"O-O-O", {0, 0, 0, 3}, "000"},
      {"O-O-O", {0, 1, 0, 4, 0, 0, 0, 0, 0, 1, 1, 1}, "ke1-c1"},
      {"Ra8+", {0, 0, 2, 0, 0, 0, 0, 0, 0, 1, 2, 2}, "R-a8ch"},
      {"e6", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "ee6"},
  };
  for (const Case &c : cases) {
    int16_t style[EPD_STYLE_SLOTS] = {};
    std::copy(c.style.begin(), c.style.end(), style);
    EPDSANEncodeAux(ListMove(c.move), san, style);
    EXPECT_STREQ(san, c.text) << c.move;
  }
  // The field is padded with NULs to its sixteen bytes.
  memset(san, 'z', sizeof(san));
  EPDSANEncode(ListMove("Ra8+"), san);
  for (int i = 4; i < EPD_SAN_SIZE; i++) EXPECT_EQ(san[i], '\0');
  // A move flagged illegal is written with a star.
  EPDMove illegal = *ListMove("Ke2");
  illegal.flags |= EPD_FLAG_ILLEGAL;
  EPDSANEncode(&illegal, san);
  EXPECT_STREQ(san, "*Ke2");
}

TEST_F(EPDSAN, OdometerWrapsSlotZeroFirst) {
  int16_t style[EPD_STYLE_SLOTS] = {}, limit[EPD_STYLE_SLOTS];
  std::fill(std::begin(limit), std::end(limit), 1);
  limit[0] = 2;
  limit[11] = 3;
  int steps = 1;
  while (!EPDSANDecodeBump(style, limit)) steps++;
  EXPECT_EQ(steps, 6);
  for (int16_t slot : style) EXPECT_EQ(slot, 0);
}

TEST_F(EPDSAN, SortByCanonicalText) {
  SetPosition("r3k3/8/8/3p4/4P3/8/8/R3K2R w KQq -");
  EPDSortSAN();
  std::vector<std::string> sorted = ListSAN();
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << ::testing::PrintToString(sorted);
  EXPECT_EQ(sorted.front(), "Kd1");
  EXPECT_EQ(sorted.back(), "exd5");
  // Each text stays with its move: decoding finds the entry at its new place.
  for (const std::string &san : sorted) EXPECT_EQ(Decode(san.c_str()), san);
  SetPosition("7k/5Q2/6K1/8/8/8/8/8 b - -");
  EXPECT_EQ(EPDFetchMoveCount(), 0);
  EPDSortSAN();
  EXPECT_EQ(Decode("Kg8"), "none");
}

}  // namespace
