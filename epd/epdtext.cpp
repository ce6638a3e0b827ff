// EPD text: the strict decoder, the canonical encoder, and records to and
// from the current position.
#include <cctype>

#include "epd/epdkit.h"

namespace {

// isspace is undefined for negative values other than EOF, so a char above 127 has to become
// unsigned before the call.
bool IsSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }
bool IsMnemonicChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
const char *SkipSpace(const char *p) {
  while (*p != '\0' && IsSpace(*p)) p++;
  return p;
}

// Two squares share a byte: the even one takes the low four bits, the odd one the high four, so
// square 5 is the upper half of board[2]. The code must lie in 0 to 15, as the even case does not
// mask it.
void PutPacked(EPDRecord *record, int square, int16_t code) {
  uint8_t &cell = record->board[square / 2];
  if (square & 1)
    cell = static_cast<uint8_t>((cell & 0x0f) | (code << 4));
  else
    cell = static_cast<uint8_t>((cell & 0xf0) | code);
}

// The board field from p, up to whitespace or the end; null on a failure.
const char *DecodeBoard(const char *p, EPDRecord *record) {
  // Reading starts on the eighth rank at file 0. Digits store nothing, so vacant squares keep what
  // EPDNewEPD put there.
  int rank = 7, file = 0;
  for (; *p != '\0' && !IsSpace(*p); p++) {
    const char c = *p;
    if (c == '/') {
      // A slash must close a full rank, and one after the first rank would start a ninth.
      if (file != 8 || rank == 0) return nullptr;
      rank--;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      // Digits in a row are accepted while the sum fits: "44" fills a rank, "54" reaches 9 and
      // fails.
      if (file + (c - '0') > 8) return nullptr;
      file += c - '0';
    } else if (EPDCheckPiece(c)) {
      // Without this test a ninth man would land on the first file of the rank above.
      if (file >= 8) return nullptr;
      const int16_t colour = (c >= 'A' && c <= 'Z') ? EPD_WHITE : EPD_BLACK;
      PutPacked(record, rank * 8 + file, colour_piece_cp[colour][EPDEvaluatePiece(c)]);
      file++;
    } else {
      return nullptr;
    }
  }
  return (file == 8 && rank == 0) ? p : nullptr;
}

// The castling field: "-" or K, Q, k, q in that order, each at most once.
const char *DecodeCastling(const char *p, EPDRecord *record) {
  // The dash leaves the castling bits as the new record has them.
  if (*p == '-') return p + 1;
  static constexpr char letters[4] = {'K', 'Q', 'k', 'q'};
  static constexpr int16_t bits[4] = {EPD_CASTLE_WK, EPD_CASTLE_WQ, EPD_CASTLE_BK, EPD_CASTLE_BQ};
  // One pass over the letters enforces the order: "Kq" sets two bits, while "qK" stops at the K,
  // which DecodeLine then refuses because it is no space.
  for (int i = 0; i < 4; i++)
    if (*p == letters[i]) {
      record->castling |= bits[i];
      p++;
    }
  return p;
}

// The operations from p to the end; false on a failure.
bool DecodeOperations(const char *p, EPDRecord *record) {
  while (*p != '\0') {
    // Catches an empty mnemonic, such as a stray semicolon.
    if (!IsMnemonicChar(*p)) return false;
    char *mnemonic = EPDStringGrab("");
    // Each append returns the string to go on with, so the result has to replace the old pointer.
    for (; IsMnemonicChar(*p); p++) mnemonic = EPDStringAppendChar(mnemonic, *p);
    EOP *operation = EPDCreateEOP(mnemonic);
    EPDMemoryFree(mnemonic);
    // Every operation is appended at once, so that a failure releases it with the record.
    EPDAppendEOP(record, operation);
    p = SkipSpace(p);
    if (*p == '\0') return false;
    // An operation without operands is allowed, so this loop may not run. A turn takes at least
    // one character, because p stands on neither a space, a semicolon nor the end.
    while (*p != ';') {
      EOV *operand = EPDNewEOV();
      operand->value = EPDStringGrab("");
      // Attached before its text is read, so that an unfinished operand is released with the
      // record too.
      EPDAppendEOV(operation, operand);
      if (*p == '"') {
        operand->kind = EPD_EOV_QUOTED;
        // There is no escape: the next quote ends the operand, while semicolons and spaces inside
        // it are kept.
        for (p++; *p != '"'; p++) {
          if (*p == '\0') return false;
          operand->value = EPDStringAppendChar(operand->value, *p);
        }
        p++;
      } else {
        operand->kind = EPD_EOV_SYMBOL;
        // A quote after the first character of a symbol is taken as plain text.
        for (; *p != ';' && !IsSpace(*p); p++) {
          if (*p == '\0') return false;
          operand->value = EPDStringAppendChar(operand->value, *p);
        }
      }
      p = SkipSpace(p);
      if (*p == '\0') return false;
    }
    p = SkipSpace(p + 1);
  }
  return true;
}

// The whole line; false on a failure.
bool DecodeLine(const char *p, EPDRecord *record) {
  p = SkipSpace(p);
  if (*p == '\0') return false;
  p = DecodeBoard(p, record);
  // A board that ends the line is refused, since the colour, castling and en passant fields must
  // follow.
  if (p == nullptr || *p == '\0') return false;

  p = SkipSpace(p);
  if (*p == '\0' || !EPDCheckColor(*p)) return false;
  record->active_colour = EPDEvaluateColor(*p++);
  if (!IsSpace(*p)) return false;

  p = SkipSpace(p);
  if (*p == '\0') return false;
  p = DecodeCastling(p, record);
  // DecodeCastling does not move past an unknown letter, so this test is what refuses it.
  if (!IsSpace(*p)) return false;

  p = SkipSpace(p);
  if (*p == '\0') return false;
  if (*p == '-') {
    p++;
  } else {
    // p[1] is read only after p[0] proved to be a file letter, so the read cannot pass the
    // terminator.
    if (!EPDCheckFile(p[0]) || !EPDCheckRank(p[1])) return false;
    // Squares count from a1 as 0, so "e3" gives 2 * 8 + 4 = 20.
    record->ep_square = static_cast<int16_t>(EPDEvaluateRank(p[1]) * 8 + EPDEvaluateFile(p[0]));
    p += 2;
  }
  if (*p != '\0' && !IsSpace(*p)) return false;

  // With no operations left the loop there ends at once, and a bare position succeeds.
  return DecodeOperations(SkipSpace(p), record);
}

}  // namespace

// The caller owns the record and releases it with EPDReleaseEPD. Null means the text was refused,
// and the half-filled record with its operations is already released. The text itself must not be
// null, for it is read at once.
EPDRecord *EPDDecode(const char *text) {
  EPDRecord *record = EPDNewEPD();
  if (!DecodeLine(text, record)) {
    EPDReleaseEPD(record);
    return nullptr;
  }
  EPDNormalize(record);
  return record;
}

// The record is normalised in place, so its contents may change. The returned string belongs to
// the caller.
char *EPDEncode(EPDRecord *record) {
  EPDNormalize(record);
  if (record->active_colour != EPD_WHITE && record->active_colour != EPD_BLACK)
    EPDSwitchFault("EPDEncode");

  // The board, from the eighth rank down; a run of vacant squares as its length.
  char fields[128];
  // At worst 64 men, 7 slashes, 3 spaces, the colour, 4 castling letters, 2 for the square and the
  // terminator make 82 characters, which fits the buffer.
  int at = 0;
  for (int rank = 7; rank >= 0; rank--) {
    int run = 0;
    for (int file = 0; file < 8; file++) {
      const int16_t code = PackedSquare(record->board, rank * 8 + file);
      // A nibble that holds no man (12 and the unused codes) is vacant.
      if (code > EPD_BK) {
        run++;
        continue;
      }
      // The pending run is written ahead of the man that ends it: two vacant squares and a white
      // king give "2K".
      if (run > 0) fields[at++] = static_cast<char>('0' + run);
      run = 0;
      const char letter = piece_chars[cp_piece[code]];
      fields[at++] = cp_colour[code] == EPD_WHITE ? letter : static_cast<char>(tolower(letter));
    }
    if (run > 0) fields[at++] = static_cast<char>('0' + run);
    if (rank > 0) fields[at++] = '/';
  }
  fields[at++] = ' ';
  fields[at++] = colour_chars[record->active_colour];
  fields[at++] = ' ';
  // The mask keeps bits outside the four rights from suppressing the dash.
  if ((record->castling & EPD_CASTLE_ALL) == 0) fields[at++] = '-';
  if (record->castling & EPD_CASTLE_WK) fields[at++] = 'K';
  if (record->castling & EPD_CASTLE_WQ) fields[at++] = 'Q';
  if (record->castling & EPD_CASTLE_BK) fields[at++] = 'k';
  if (record->castling & EPD_CASTLE_BQ) fields[at++] = 'q';
  fields[at++] = ' ';
  const int16_t ep = record->ep_square;
  if (ep < 0 || ep > 63) {
    fields[at++] = '-';
  } else {
    // The reverse of DecodeLine: 20 gives 20 % 8 = 4 and 20 / 8 = 2, which is e3.
    fields[at++] = file_chars[ep % 8];
    fields[at++] = rank_chars[ep / 8];
  }
  fields[at] = '\0';

  char *text = EPDStringGrab(fields);
  for (const EOP *operation = record->first_operation; operation != nullptr;
       operation = operation->next) {
    text = EPDStringAppendChar(text, ' ');
    if (operation->mnemonic != nullptr) text = EPDStringAppendStr(text, operation->mnemonic);
    for (const EOV *operand = operation->first_operand; operand != nullptr;
         operand = operand->next) {
      // A null value is written as an empty one, so a quoted operand still gets its two quotes.
      const char *value = operand->value == nullptr ? "" : operand->value;
      text = EPDStringAppendChar(text, ' ');
      switch (operand->kind) {
        case EPD_EOV_QUOTED:
          text = EPDStringAppendChar(text, '"');
          text = EPDStringAppendStr(text, value);
          text = EPDStringAppendChar(text, '"');
          break;
        case EPD_EOV_SYMBOL:
          text = EPDStringAppendStr(text, value);
          break;
        default:
          EPDSwitchFault("EPDEncode");
      }
    }
    // The last operation needs its semicolon as well, since DecodeOperations refuses a line
    // without it.
    text = EPDStringAppendChar(text, ';');
  }
  return text;
}

// Nothing is tested here: the position goes in as given, and EPDEncode checks the colour later.
// The caller owns the record.
EPDRecord *EPDSet(const int16_t board[64], int16_t active_colour, int16_t castling,
                  int16_t ep_square) {
  EPDRecord *record = EPDNewEPD();
  EPDPackBoard(board, record->board);
  record->active_colour = active_colour;
  record->castling = castling;
  record->ep_square = ep_square;
  return record;
}

// The record lives just for this call and is given no operations, so the text holds the four
// position fields. The caller owns the text.
char *EPDGenBasic(const int16_t board[64], int16_t active_colour, int16_t castling,
                  int16_t ep_square) {
  EPDRecord *record = EPDSet(board, active_colour, castling, ep_square);
  char *text = EPDEncode(record);
  EPDReleaseEPD(record);
  return text;
}

char *EPDGenBasicCurrent() {
  const EPDEnvironment &env = epd_kit.kit_env;
  return EPDGenBasic(epd_kit.kit_board, env.active_colour, env.castling, env.ep_square);
}

// The first operand of operation code as a 16-bit number, or fallback.
static int16_t ClockOperand(const EPDRecord *record, int16_t code, int16_t fallback) {
  // The operation, its first operand and the text are tested in turn, so an operation without
  // operands also yields the fallback.
  const EOP *operation = EPDLocateEOPCode(record, code);
  if (operation == nullptr || operation->first_operand == nullptr ||
      operation->first_operand->value == nullptr)
    return fallback;
  return static_cast<int16_t>(EPDStringToInteger(operation->first_operand->value));
}

// The nibbles are widened to one code per square before the position is set. Without clock
// operations the half-move clock becomes 0 and the move number 1.
void EPDRealize(const EPDRecord *record) {
  int16_t board[64];
  for (int square = 0; square < 64; square++) board[square] = PackedSquare(record->board, square);
  EPDSetCurrentPosition(board, record->active_colour, record->castling, record->ep_square,
                        ClockOperand(record, EPD_OP_HMVC, 0), ClockOperand(record, EPD_OP_FMVN, 1));
}

// The reverse of EPDRealize except for the clocks: no operation is added for them, so realizing
// this record unchanged falls back to 0 and 1.
EPDRecord *EPDGetCurrentPosition() {
  EPDRecord *record = EPDNewEPD();
  EPDPackBoard(epd_kit.kit_board, record->board);
  record->active_colour = epd_kit.kit_env.active_colour;
  record->castling = epd_kit.kit_env.castling;
  record->ep_square = epd_kit.kit_env.ep_square;
  return record;
}
