// EPD text: the strict decoder's valid and failing lines, the canonical
// encoder, records and their normal form, the packed board, and the kit's
// strings and tokens.
#include <cstring>

#include "tests/unit/epd_fixture.h"

namespace {

using EPDText = EPDKitTest;

const char kStart[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Decodes and re-encodes text; "FAIL" when it does not decode.
std::string RoundTrip(const char *text) {
  // The record and the encoded text are separate allocations, so both are released once the text
  // is copied. No encoded position can equal "FAIL", because a board field contains slashes.
  EPDRecord *record = EPDDecode(text);
  if (record == nullptr) return "FAIL";
  char *encoded = EPDEncode(record);
  std::string result = encoded;
  EPDMemoryFree(encoded);
  EPDReleaseEPD(record);
  return result;
}

TEST_F(EPDText, DecodeAndEncode) {
  struct Case {
    const char *text;
    const char *encoded;  // "FAIL" when the line must not decode
  };
  // Castling letters must keep the order K, Q, k, q without repeats: Kq decodes, but kQ, KK and
  // kqKQ fail. Digits in the board count vacant squares from 1 to 8, so 9 and 08 fail.
  const Case cases[] = {
      // Canonical form: single blanks, no line end.
      {"  rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n", kStart},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\r\n", kStart},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - id \"x\";\r\n",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - id \"x\";"},
      // Normal form: operations by mnemonic, am and bm operands sorted, pv kept.
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 pv e5 Nf3; bm e5 Nf6; acd 12;",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 acd 12; bm Nf6 e5; pv e5 Nf3;"},
      {"8/8/8/8/8/8/8/K6k w - - id \"a\";bm e4 d4;", "8/8/8/8/8/8/8/K6k w - - bm d4 e4; id \"a\";"},
      {"8/8/8/8/8/8/8/K6k w - - c0 \"a;b\"; noop;", "8/8/8/8/8/8/8/K6k w - - c0 \"a;b\"; noop;"},
      {"8/8/8/8/8/8/8/K6k w - - c0 \"\" x\"y ;", "8/8/8/8/8/8/8/K6k w - - c0 \"\" x\"y;"},
      {"8/8/8/8/8/8/8/K6k w - - c0\"a\"\"b\";", "8/8/8/8/8/8/8/K6k w - - c0 \"a\" \"b\";"},
      // Letter cases the fields accept.
      {"8/8/8/8/8/8/8/K6k W Kq E3", "8/8/8/8/8/8/8/K6k w Kq e3"},
      {"8/8/8/8/8/8/8/K6k B - -", "8/8/8/8/8/8/8/K6k b - -"},
      // Board failures.
      {"", "FAIL"},
      {" \t\n", "FAIL"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -", "FAIL"},            // seven ranks
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq -", "FAIL"},  // nine squares
      {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "FAIL"},
      {"rnbqkbnr/pppppppp/08/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "FAIL"},
      {"rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "FAIL"},    // "/" too early
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/ w KQkq -", "FAIL"},  // after the first rank
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1x w KQkq -", "FAIL"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN", "FAIL"},
      // Colour, castling and en passant failures; the text ending too early.
      {"8/8/8/8/8/8/8/K6k", "FAIL"},
      {"8/8/8/8/8/8/8/K6k x - -", "FAIL"},
      {"8/8/8/8/8/8/8/K6k wb - -", "FAIL"},
      {"8/8/8/8/8/8/8/K6k w", "FAIL"},
      {"8/8/8/8/8/8/8/K6k w kqKQ -", "FAIL"},
      {"8/8/8/8/8/8/8/K6k w KK -", "FAIL"},
      {"8/8/8/8/8/8/8/K6k w kQ -", "FAIL"},
      {"8/8/8/8/8/8/8/K6k w -", "FAIL"},
      {"8/8/8/8/8/8/8/K6k w - e9", "FAIL"},
      {"8/8/8/8/8/8/8/K6k w - e ", "FAIL"},
      {"8/8/8/8/8/8/8/K6k w - e3x", "FAIL"},
      // A FEN's move counters read as an operation named 0 that never closes.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "FAIL"},
      // Operation failures.
      {"8/8/8/8/8/8/8/K6k w - - bm e4", "FAIL"},
      {"8/8/8/8/8/8/8/K6k w - - bm", "FAIL"},
      {"8/8/8/8/8/8/8/K6k w - - c0 \"open;", "FAIL"},
      {"8/8/8/8/8/8/8/K6k w - - ;", "FAIL"},
      {"8/8/8/8/8/8/8/K6k w - - -x 1;", "FAIL"},
      {"8/8/8/8/8/8/8/K6k w - - bm e4; id", "FAIL"},
  };
  for (const Case &c : cases) EXPECT_EQ(RoundTrip(c.text), c.encoded) << '"' << c.text << '"';
}

TEST_F(EPDText, DecodedFields) {
  EPDRecord *record = EPDDecode("8/8/8/8/8/8/8/K6k w Kq E3 noop; c0 \"\"; c1 \"a;b\" sym;");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->castling, EPD_CASTLE_WK | EPD_CASTLE_BQ);
  // Squares count from a1 = 0 along each rank, so e3 is 2 * 8 + 4 = 20.
  EXPECT_EQ(record->ep_square, 20);
  EXPECT_EQ(record->active_colour, EPD_WHITE);
  const EOP *c0 = EPDLocateEOP(record, "c0");
  ASSERT_NE(c0, nullptr);
  // An empty quoted string is still an operand, with its own kind and an empty value, unlike noop
  // below, which has no operands.
  EXPECT_EQ(c0->first_operand->kind, EPD_EOV_QUOTED);
  EXPECT_STREQ(c0->first_operand->value, "");
  const EOP *c1 = EPDLocateEOP(record, "c1");
  ASSERT_EQ(EPDCountOperands(c1), 2);
  // A semicolon inside quotes belongs to the value and does not close the operation.
  EXPECT_STREQ(c1->first_operand->value, "a;b");
  EXPECT_EQ(c1->last_operand->kind, EPD_EOV_SYMBOL);
  EXPECT_EQ(EPDCountOperands(EPDLocateEOP(record, "noop")), 0);
  EXPECT_EQ(EPDCountOperations(record), 3);
  EPDReleaseEPD(record);
}

TEST_F(EPDText, PackedBoardOfTheStartPosition) {
  EPDRecord *record = EPDGetCurrentPosition();
  // Each byte holds two squares, the lower file in the low four bits. On a1 and b1 stand a rook,
  // 3, and a knight, 1, which gives 0x13.
  const uint8_t first_rank[4] = {0x13, 0x42, 0x25, 0x31}, last_rank[4] = {0x79, 0xa8, 0x8b, 0x97};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(record->board[i], first_rank[i]) << i;
    // A rank takes four bytes, so the eighth rank starts at byte 28 of 32.
    EXPECT_EQ(record->board[28 + i], last_rank[i]) << i;
    EXPECT_EQ(record->board[4 + i], 0x00) << i;
    EXPECT_EQ(record->board[24 + i], 0x66) << i;
  }
  // Ranks three to six are empty; a vacant square is 0xc, so a vacant pair is 0xcc.
  for (int i = 8; i < 24; i++) EXPECT_EQ(record->board[i], 0xcc) << i;
  EXPECT_EQ(record->active_colour, EPD_WHITE);
  EXPECT_EQ(record->castling, 15);
  EXPECT_EQ(record->ep_square, -1);
  EPDReleaseEPD(record);
  EXPECT_EQ(Current(), kStart);

  // A new record is an empty board with no side to move, not the start position, so a caller has
  // to fill in both.
  EPDRecord *fresh = EPDNewEPD();
  for (uint8_t byte : fresh->board) EXPECT_EQ(byte, 0xcc);
  EXPECT_EQ(fresh->active_colour, EPD_NO_COLOUR);
  EXPECT_EQ(fresh->ep_square, -1);
  EPDReleaseEPD(fresh);
}

TEST_F(EPDText, RealizeTakesTheClocks) {
  struct Case {
    const char *text;
    int16_t halfmove, fullmove;
  };
  // Missing clocks, or an fmvn without an operand, give 0 and 1. An operand that is not a number
  // reads as 0, and a negative move number is taken as it stands.
  const Case cases[] = {
      {"8/8/8/8/8/8/8/K6k w - -", 0, 1},
      {"8/8/8/8/8/8/8/K6k w - - hmvc 12; fmvn 40;", 12, 40},
      {"8/8/8/8/8/8/8/K6k w - - fmvn;", 0, 1},
      {"8/8/8/8/8/8/8/K6k w - - hmvc x; fmvn -3;", 0, -3},
  };
  for (const Case &c : cases) {
    EPDRecord *record = EPDDecode(c.text);
    ASSERT_NE(record, nullptr) << c.text;
    EPDRealize(record);
    // The record is released before the clocks are read, which shows that EPDRealize leaves the
    // kit with its own copy of the position.
    EPDReleaseEPD(record);
    EXPECT_EQ(EPDFetchHMVC(), c.halfmove) << c.text;
    EXPECT_EQ(EPDFetchFMVN(), c.fullmove) << c.text;
    EXPECT_EQ(epd_kit.kit_env.white_king, 0);
    EXPECT_EQ(epd_kit.kit_env.black_king, 7);
  }
}

TEST_F(EPDText, BoardFetchAndCensus) {
  // The first eight codes are rank one and the last eight are rank eight. A black piece is its
  // white counterpart plus 6, so the rook is 3 or 9 and the king 5 or 11.
  const int16_t expected[16] = {3, 1, 2, 4, 5, 2, 1, 3, 9, 7, 8, 10, 11, 8, 7, 9};
  const int16_t *board = EPDFetchBoard();
  for (int f = 0; f < 8; f++) {
    EXPECT_EQ(board[f], expected[f]);
    EXPECT_EQ(board[56 + f], expected[8 + f]);
  }
  EPDCensus();
  // The kinds run pawn, knight, bishop, rook, queen, king, and the counts add up to the 16 men of
  // a colour.
  const int16_t per_kind[6] = {8, 2, 2, 2, 1, 1};
  for (int colour = 0; colour < 2; colour++) {
    EXPECT_EQ(epd_kit.census_colour[colour], 16);
    for (int kind = 0; kind < 6; kind++)
      EXPECT_EQ(epd_kit.census_piece[colour][kind], per_kind[kind]);
  }
  // Several kings of a colour: the highest square wins; a missing one is -1.
  SetPosition("8/8/5K2/8/8/2K5/8/8 w - -");
  // The kings stand on c3, 2 * 8 + 2 = 18, and f6, 5 * 8 + 5 = 45, so the latter is kept.
  EXPECT_EQ(epd_kit.kit_env.white_king, 45);
  EXPECT_EQ(epd_kit.kit_env.black_king, -1);
}

TEST_F(EPDText, RecordOperations) {
  EPDRecord *record = EPDDecode("8/8/8/8/8/8/8/K6k w - - acd 9; c0 \"1\"; c0 \"2\"; bm e4 Nf3 d4;");
  ASSERT_NE(record, nullptr);
  // Mnemonics are matched with their letter case, so BM does not find bm.
  EXPECT_EQ(EPDLocateEOP(record, "BM"), nullptr);
  ASSERT_NE(EPDLocateEOPCode(record, EPD_OP_BM), nullptr);
  // Decoding has already sorted the bm operands by character code. Capitals come before small
  // letters, which puts Nf3 ahead of d4 and e4.
  EXPECT_STREQ(EPDLocateEOPCode(record, EPD_OP_BM)->first_operand->value, "Nf3");
  EXPECT_NE(EPDLocateEOV(EPDLocateEOPCode(record, EPD_OP_BM), "e4"), nullptr);

  // Replacing acd leaves one, with the new value, at the tail.
  EPDAddOpInt(record, EPD_OP_ACD, 12);
  EXPECT_STREQ(record->last_operation->mnemonic, "acd");
  EXPECT_STREQ(record->last_operation->first_operand->value, "12");
  EXPECT_EQ(EPDCountOperations(record), 4);
  EPDAddOpInt(record, EPD_OP_ACN, -5);
  EXPECT_STREQ(record->last_operation->first_operand->value, "-5");
  // This value does not fit in 32 bits, so it shows that the integer is carried in 64 bits all the
  // way to its text.
  EPDAddOpInt(record, EPD_OP_ACN, 5000000000LL);
  EXPECT_STREQ(record->last_operation->first_operand->value, "5000000000");

  // Two operations of one name: only the first is dropped; equal names keep their order.
  EPDAddOpSym(record, EPD_OP_C0, "3");
  // Although acd was moved to the tail, it is written first: encoding puts the operations in
  // normal order. The surviving c0 keeps its quotes, while the added symbol has none.
  char *text = EPDEncode(record);
  EXPECT_STREQ(text,
               "8/8/8/8/8/8/8/K6k w - - acd 12; acn 5000000000; bm Nf3 d4 e4; c0 \"2\"; c0 3;");
  EPDMemoryFree(text);

  EPDRecord *base = EPDCloneEPDBase(record);
  EXPECT_EQ(memcmp(base->board, record->board, 32), 0);
  EXPECT_EQ(base->first_operation, nullptr);
  // The clone shares nothing with its source, because the record is released before the clone is
  // encoded.
  EOP *clone = EPDCloneEOP(EPDLocateEOPCode(record, EPD_OP_BM));
  EPDReleaseEPD(record);
  // Appending links in the clone itself rather than a copy. It now belongs to base and goes with
  // it, so it is not released separately.
  EPDAppendEOP(base, clone);
  text = EPDEncode(base);
  EXPECT_STREQ(text, "8/8/8/8/8/8/8/K6k w - - bm Nf3 d4 e4;");
  EPDMemoryFree(text);

  // A null string clears the value, and releasing the record afterwards must cope with an operand
  // that has none.
  EPDReplaceEOVStr(clone->first_operand, nullptr);
  EXPECT_EQ(clone->first_operand->value, nullptr);
  EPDReleaseEPD(base);
}

TEST_F(EPDText, SortKeepsEqualMnemonicsInOrder) {
  EPDRecord *record = EPDNewEPD();
  for (const char *name : {"id", "c0", "acd", "bm", "c0", "am", "Z", "_x"}) {
    EOP *operation = EPDCreateEOP(name);
    // The operand is the number of operations already in the record, so it marks each one's place
    // before sorting: id gets 0, the two c0 get 1 and 4.
    EPDAppendEOV(operation, EPDCreateEOVInt(EPDCountOperations(record)));
    EPDAppendEOP(record, operation);
  }
  EPDSortOperations(record);
  std::string order;
  for (const EOP *op = record->first_operation; op != nullptr; op = op->next)
    order += std::string(op->mnemonic) + op->first_operand->value + " ";
  // The order is by character code: capitals, then the underscore, then small letters. The equal
  // names stay as c01 before c04.
  EXPECT_EQ(order, "Z6 _x7 acd2 am5 bm3 c01 c04 id0 ");
  // The list is linked both ways after the swaps.
  std::string backwards;
  // Walking from the tail and prepending gives the same string only if the prev links mirror the
  // next links.
  for (const EOP *op = record->last_operation; op != nullptr; op = op->prev)
    backwards = std::string(op->mnemonic) + op->first_operand->value + " " + backwards;
  EXPECT_EQ(backwards, order);
  EPDReleaseEPD(record);
}

TEST_F(EPDText, OpcodeAndWordTables) {
  EXPECT_STREQ(EPDFetchOpsym(0), "acd");
  EXPECT_STREQ(EPDFetchOpsym(50), "v9");
  // Strictly ascending names also rule out duplicates in the table.
  for (int16_t code = 1; code < EPD_OPCODE_COUNT; code++)
    EXPECT_LT(strcmp(EPDFetchOpsym(code - 1), EPDFetchOpsym(code)), 0) << code;
  EXPECT_STREQ(refcom_words[EPD_REFCOM_FAULT], "fault");
  EXPECT_STREQ(refreq_words[EPD_REFREQ_FAULT], "fault");
  EXPECT_EQ(bordered_board[68], EPD_VACANT);
  EXPECT_EQ(bordered_board[187], EPD_VACANT);
  // Cells 67 and 188 lie just outside 68 and 187, so the two checks together pin both ends of the
  // vacant area.
  for (int cell : {0, 67, 188}) EXPECT_EQ(bordered_board[cell], EPD_BORDER);
}

TEST_F(EPDText, Tokens) {
  struct Case {
    const char *line;
    std::vector<std::string> tokens;
  };
  // Tokens split at white space alone. Quotes do not group words, so "two words" gives two tokens
  // that keep their quote marks, and bytes above 127 are ordinary characters.
  const Case cases[] = {
      {"", {}},
      {" \t\r\n", {}},
      {"epdlrec  test.epd\t3\n", {"epdlrec", "test.epd", "3"}},
      {"epdstpv Event \"two words\"", {"epdstpv", "Event", "\"two", "words\""}},
      {"a;b \xe9t\xe9", {"a;b", "\xe9t\xe9"}},
  };
  for (const Case &c : cases) {
    // Three tokens are left behind first, so a tokenizer that kept old ones would show a wrong
    // count for the next line.
    EPDTokenize("old words here");
    EPDTokenize(c.line);
    ASSERT_EQ(EPDTokenCount(), static_cast<int16_t>(c.tokens.size())) << c.line;
    for (size_t i = 0; i < c.tokens.size(); i++)
      EXPECT_STREQ(EPDTokenFetch(static_cast<int16_t>(i)), c.tokens[i].c_str());
    // The index just past the last token gives null, and for an empty line that is index 0.
    EXPECT_EQ(EPDTokenFetch(static_cast<int16_t>(c.tokens.size())), nullptr);
  }
}

TEST_F(EPDText, CharacterClasses) {
  EXPECT_EQ(EPDEvaluatePiece('n'), 1);
  EXPECT_EQ(EPDEvaluatePiece('N'), 1);
  EXPECT_EQ(EPDEvaluatePiece('x'), -1);
  EXPECT_EQ(EPDEvaluateColor('B'), 1);
  EXPECT_EQ(EPDEvaluateFile('E'), 4);
  EXPECT_EQ(EPDEvaluateRank('9'), -1);
  // The check functions answer 0 or 1, whereas the evaluate functions give an index, or -1 for a
  // character outside the class.
  EXPECT_EQ(EPDCheckRank('9'), 0);
  EXPECT_EQ(EPDCheckRank('1'), 1);
  // These two characters differ by the same single bit as a capital and its small letter in ASCII,
  // so folding by that bit alone would wrongly match them.
  EXPECT_EQ(EPDCICharEqual('[', '{'), 0);  // only letters fold
}

TEST_F(EPDText, KitStrings) {
  // A request for zero bytes still gives a pointer of its own, which has to be freed like any
  // other.
  void *a = EPDMemoryGrab(0), *b = EPDMemoryGrab(0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EPDMemoryFree(a);
  EPDMemoryFree(b);
  EPDMemoryFree(nullptr);
  // The string from EPDStringGrab is held nowhere else, so the append must take it over. Callers
  // continue with the returned pointer and free that one.
  char *text = EPDStringAppendChar(EPDStringGrab(""), 'x');
  EXPECT_STREQ(text, "x");
  EPDMemoryFree(text);
  const char cd[] = "cd";
  // The first string is taken over by the append; the second is only read and stays with the
  // caller.
  text = EPDStringAppendStr(EPDStringGrab("ab"), cd);
  EXPECT_STREQ(text, "abcd");
  EXPECT_STREQ(cd, "cd");
  EPDMemoryFree(text);
  // Leading blanks and a sign are accepted, and reading stops at the first character that is not a
  // digit. Without any digits the result is 0.
  EXPECT_EQ(EPDStringToInteger("  -42x"), -42);
  EXPECT_EQ(EPDStringToInteger("+7"), 7);
  EXPECT_EQ(EPDStringToInteger("x7"), 0);
  // A number too large for 64 bits is held at the maximum instead of wrapping.
  EXPECT_EQ(EPDStringToInteger("99999999999999999999999"), INT64_MAX);
}

using EPDTextDeathTest = EPDKitTest;

TEST_F(EPDTextDeathTest, FatalErrors) {
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. The
  // pattern is anchored at both ends and so covers the whole error output.
  EXPECT_EXIT(EPDFatal("EPDMemoryGrab"), testing::ExitedWithCode(1),
              "^EPD Fatal error: EPDMemoryGrab\\.\n$");
  // A switch fault prints its own line first and then ends through the same fatal message.
  EXPECT_EXIT(EPDSwitchFault("EPDEncode"), testing::ExitedWithCode(1),
              "^Switch fault detected\\.\nEPD Fatal error: EPDEncode\\.\n$");
  // An operand of no kind cannot be written.
  EPDRecord *record = EPDGetCurrentPosition();
  EOP *operation = EPDCreateEOP("c0");
  EPDAppendEOV(operation, EPDNewEOV());
  EPDAppendEOP(record, operation);
  // The encoder exits in the child process alone, so the parent still owns the record and releases
  // it below.
  EXPECT_EXIT(EPDEncode(record), testing::ExitedWithCode(1), "EPD Fatal error: EPDEncode\\.");
  EPDReleaseEPD(record);
#if !defined(__SANITIZE_ADDRESS__)
  // Half the address range cannot be allocated, which forces the failure path. AddressSanitizer by
  // default stops the program itself on such a request, so the check is left out of those builds.
  EXPECT_EXIT(EPDMemoryGrab(SIZE_MAX / 2), testing::ExitedWithCode(1),
              "^EPD Fatal error: EPDMemoryGrab\\.\n$");
#endif
}

}  // namespace
