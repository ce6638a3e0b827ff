// The kit's SAN: canonical texts and legal lists against an independent
// move library's, the flexible decoder's notations, and the sort.
#include <algorithm>
#include <cstring>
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

// The plain search: every style vector that the whole list opens, over the
// whole list. The decoder leaves out moves that cannot begin the text and
// must find exactly what this finds.
const EPDMove *PlainDecode(const char *text) {
  const int16_t count = epd_kit.list_count;
  if (count == 0 || strlen(text) >= EPD_SAN_SIZE) return nullptr;
  int16_t limit[EPD_STYLE_SLOTS] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (int16_t i = 0; i < count; i++) {
    const EPDMove &m = epd_kit.list_first[i];
    const bool ep = m.special == EPD_SPECIAL_EN_PASSANT;
    if (m.captured != EPD_VACANT || ep) limit[0] = 5;
    if (m.flags & EPD_FLAG_CHECK) limit[2] = 3;
    if (m.special == EPD_SPECIAL_CASTLE_KING || m.special == EPD_SPECIAL_CASTLE_QUEEN) limit[3] = 5;
    if (m.special >= EPD_SPECIAL_PROMOTE_KNIGHT) limit[4] = 4;
    if (cp_piece[m.moving] == EPD_PAWN) limit[5] = 2;
    if (m.flags & EPD_FLAG_MATE) limit[6] = 4;
    if (ep) limit[7] = 2;
    if (m.flags & EPD_FLAG_DRAW) limit[8] = 2;
    if (m.captured == EPD_VACANT && !ep) limit[9] = 2;
    if (!(m.flags & EPD_FLAG_NEED_FILE)) limit[10] = 3;
    if (!(m.flags & EPD_FLAG_NEED_RANK)) limit[11] = 3;
  }
  std::string lower = text;
  for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  int16_t style[EPD_STYLE_SLOTS] = {};
  char san[EPD_SAN_SIZE];
  do {
    for (int16_t i = 0; i < count; i++) {
      EPDSANEncodeAux(&epd_kit.list_first[i], san, style);
      if (strcmp(san, style[1] ? lower.c_str() : text) == 0) return &epd_kit.list_first[i];
    }
  } while (!EPDSANDecodeBump(style, limit));
  return nullptr;
}

TEST_F(EPDSAN, DecoderFindsWhatThePlainSearchFinds) {
  const char *positions[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
      "4k3/8/8/3pP3/8/8/8/R3K2R w KQ d6",
      "6k1/5ppp/8/8/8/8/1p6/R3K3 b Q -",
      "7k/5K2/8/6Q1/8/8/8/8 w - -",
  };
  const int16_t sizes[EPD_STYLE_SLOTS] = {5, 2, 3, 5, 4, 2, 4, 2, 2, 2, 3, 3};
  uint32_t seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int16_t>((seed >> 16) % n);
  };
  int compared = 0;
  for (const char *epd : positions) {
    SetPosition(epd);
    for (int16_t i = 0; i < epd_kit.list_count; i++) {
      // The move in a random style, and that text with one character changed.
      int16_t style[EPD_STYLE_SLOTS];
      for (int slot = 0; slot < EPD_STYLE_SLOTS; slot++) style[slot] = next(sizes[slot]);
      char text[EPD_SAN_SIZE];
      EPDSANEncodeAux(&epd_kit.list_first[i], text, style);
      std::string changed = text;
      if (!changed.empty())
        changed[next(static_cast<int>(changed.size()))] = "Nxe+=1-8oK"[next(10)];
      for (const std::string &input : {std::string(text), changed}) {
        EXPECT_EQ(EPDSANDecodeFlex(input.c_str()), PlainDecode(input.c_str()))
            << epd << " " << input;
        compared++;
      }
    }
  }
  EXPECT_GT(compared, 200);
}

}  // namespace
