// SAN: one encoder driven by a style vector (all zeros is canonical SAN),
// and a decoder that encodes every listed move under every style that can
// matter and takes the first text equal to the input.
#include <cctype>
#include <cstring>

#include "epd/epdkit.h"

// Style vector slots.
enum SANStyleSlot {
  STYLE_CAPTURE,      // 0 "x", 1 nothing, 2 ":", 3 "*", 4 "-"
  STYLE_LOWER_CASE,   // 1 the whole text lower-cased
  STYLE_CHECK,        // 0 "+", 1 nothing, 2 "ch"
  STYLE_CASTLING,     // 0 O-O, 1 0-0, 2 OO, 3 00, 4 as a king move
  STYLE_PROMOTION,    // 0 "=Q", 1 "Q", 2 "/Q", 3 "(Q)"
  STYLE_PAWN_TARGET,  // 1 a pawn capture names the to-file alone
  STYLE_MATE,         // 0 "#", 1 nothing, 2 "+", 3 "++"
  STYLE_EN_PASSANT,   // 1 "ep" after an en passant capture
  STYLE_DRAW,         // 1 "=" after a move flagged draw
  STYLE_HYPHEN,       // 1 "-" before the destination of a non-capture
  STYLE_FROM_FILE,    // 0 when needed, 1 always, 2 also when the rank is needed
  STYLE_FROM_RANK,    // 0 when needed, 1 always, 2 also when the file is needed
};

void EPDSANEncodeChar(EPDSANText &out, char c) {
  // Fifteen characters, and a NUL as the sixteenth byte.
  if (out.length < EPD_SAN_SIZE - 1 || (out.length == EPD_SAN_SIZE - 1 && c == '\0'))
    out.text[out.length++] = c;
  else
    EPDFatal("EPDSANEncodeChar: overflow");
}

void EPDSANEncodeStr(EPDSANText &out, const char *text) {
  for (; *text != '\0'; text++) EPDSANEncodeChar(out, *text);
}

void EPDSANEncodeFile(EPDSANText &out, int16_t square) {
  EPDSANEncodeChar(out, file_chars[square % 8]);
}
void EPDSANEncodeRank(EPDSANText &out, int16_t square) {
  EPDSANEncodeChar(out, rank_chars[square / 8]);
}

void EPDSANEncodeSq(EPDSANText &out, int16_t square) {
  EPDSANEncodeFile(out, square);
  EPDSANEncodeRank(out, square);
}

void EPDSANEncodeCI(EPDSANText &out, int16_t index) {
  static constexpr const char *marks[5] = {"x", "", ":", "*", "-"};
  if (index >= 0 && index < 5) EPDSANEncodeStr(out, marks[index]);
}

void EPDSANEncodeAux(const EPDMove *move, char san[EPD_SAN_SIZE],
                     const int16_t style[EPD_STYLE_SLOTS]) {
  EPDSANText out{san, 0};
  if (move->flags & EPD_FLAG_ILLEGAL) EPDSANEncodeChar(out, '*');
  const int16_t flags = move->flags, special = move->special;
  const bool need_file = flags & EPD_FLAG_NEED_FILE, need_rank = flags & EPD_FLAG_NEED_RANK;
  const bool capture = move->captured != EPD_VACANT || special == EPD_SPECIAL_EN_PASSANT;
  const bool promotion =
      special >= EPD_SPECIAL_PROMOTE_KNIGHT && special <= EPD_SPECIAL_PROMOTE_QUEEN;
  const bool castling = special == EPD_SPECIAL_CASTLE_KING || special == EPD_SPECIAL_CASTLE_QUEEN;
  const int16_t kind = (move->moving >= EPD_WP && move->moving <= EPD_BK) ? cp_piece[move->moving]
                                                                          : EPD_VACANT_PIECE;
  auto capture_or_hyphen = [&]() {
    if (capture)
      EPDSANEncodeCI(out, style[STYLE_CAPTURE]);
    else if (style[STYLE_HYPHEN] == 1)
      EPDSANEncodeChar(out, '-');
  };

  // The move itself, by the kind of the man that moves.
  if (kind >= EPD_KNIGHT && kind <= EPD_QUEEN) {
    EPDSANEncodeChar(out, piece_chars[kind]);
    const int16_t file_style = style[STYLE_FROM_FILE], rank_style = style[STYLE_FROM_RANK];
    if (need_file || file_style == 1 || (file_style == 2 && need_rank))
      EPDSANEncodeFile(out, move->from);
    if (need_rank || rank_style == 1 || (rank_style == 2 && need_file))
      EPDSANEncodeRank(out, move->from);
    capture_or_hyphen();
    EPDSANEncodeSq(out, move->to);
  } else if (kind == EPD_KING && castling && style[STYLE_CASTLING] >= 0 &&
             style[STYLE_CASTLING] < 4) {
    static constexpr const char *king_side[4] = {"O-O", "0-0", "OO", "00"};
    static constexpr const char *queen_side[4] = {"O-O-O", "0-0-0", "OOO", "000"};
    const int16_t form = style[STYLE_CASTLING];
    EPDSANEncodeStr(out, special == EPD_SPECIAL_CASTLE_KING ? king_side[form] : queen_side[form]);
  } else if (kind == EPD_KING && (special == EPD_SPECIAL_NONE || castling)) {
    // An ordinary king move, or castling written as the king's move.
    EPDSANEncodeChar(out, piece_chars[EPD_KING]);
    if (style[STYLE_FROM_FILE] == 1) EPDSANEncodeFile(out, move->from);
    if (style[STYLE_FROM_RANK] == 1) EPDSANEncodeRank(out, move->from);
    if (castling) {
      if (style[STYLE_HYPHEN] == 1) EPDSANEncodeChar(out, '-');
    } else {
      capture_or_hyphen();
    }
    EPDSANEncodeSq(out, move->to);
  } else if (kind == EPD_PAWN && !castling) {
    EPDSANEncodeFile(out, move->from);
    if (style[STYLE_FROM_RANK] == 1) EPDSANEncodeRank(out, move->from);
    if (!capture) {
      if (style[STYLE_HYPHEN] == 1) EPDSANEncodeChar(out, '-');
      if (style[STYLE_FROM_FILE] == 1) EPDSANEncodeFile(out, move->to);
      EPDSANEncodeRank(out, move->to);
    } else {
      EPDSANEncodeCI(out, style[STYLE_CAPTURE]);
      if (style[STYLE_PAWN_TARGET] == 1)
        EPDSANEncodeFile(out, move->to);
      else
        EPDSANEncodeSq(out, move->to);
      if (special == EPD_SPECIAL_EN_PASSANT && style[STYLE_EN_PASSANT] == 1)
        EPDSANEncodeStr(out, "ep");
    }
    if (promotion) {
      const char letter = piece_chars[promotion_piece[special]];
      switch (style[STYLE_PROMOTION]) {
        case 0:
          EPDSANEncodeChar(out, '=');
          EPDSANEncodeChar(out, letter);
          break;
        case 1:
          EPDSANEncodeChar(out, letter);
          break;
        case 2:
          EPDSANEncodeChar(out, '/');
          EPDSANEncodeChar(out, letter);
          break;
        case 3:
          EPDSANEncodeChar(out, '(');
          EPDSANEncodeChar(out, letter);
          EPDSANEncodeChar(out, ')');
          break;
      }
    }
  }

  // Marks for check, mate and draw.
  if (flags & EPD_FLAG_MATE) {
    static constexpr const char *mate_marks[4] = {"#", "", "+", "++"};
    if (style[STYLE_MATE] >= 0 && style[STYLE_MATE] < 4)
      EPDSANEncodeStr(out, mate_marks[style[STYLE_MATE]]);
  } else if (flags & EPD_FLAG_CHECK) {
    static constexpr const char *check_marks[3] = {"+", "", "ch"};
    if (style[STYLE_CHECK] >= 0 && style[STYLE_CHECK] < 3)
      EPDSANEncodeStr(out, check_marks[style[STYLE_CHECK]]);
  }
  if ((flags & EPD_FLAG_DRAW) && style[STYLE_DRAW] == 1) EPDSANEncodeChar(out, '=');

  if (style[STYLE_LOWER_CASE] == 1)
    for (int16_t i = 0; i < out.length; i++)
      san[i] = static_cast<char>(tolower(static_cast<unsigned char>(san[i])));
  while (out.length < EPD_SAN_SIZE) EPDSANEncodeChar(out, '\0');
}

void EPDSANEncode(const EPDMove *move, char san[EPD_SAN_SIZE]) {
  static constexpr int16_t canonical[EPD_STYLE_SLOTS] = {};
  EPDSANEncodeAux(move, san, canonical);
}

int16_t EPDSANDecodeBump(int16_t style[EPD_STYLE_SLOTS], const int16_t limit[EPD_STYLE_SLOTS]) {
  for (int slot = 0; slot < EPD_STYLE_SLOTS; slot++) {
    if (++style[slot] < limit[slot]) return 0;
    style[slot] = 0;
  }
  return 1;
}

// Whether some style can write a text for move that begins with c (lower
// case): the piece letter, the pawn's file, or a castling form. A move that
// cannot is left out of the search, and the slots that only it could open
// stay closed: every style vector that the full list would add then writes
// the remaining moves exactly as a vector tried before it, so the first
// match is the same.
static bool CanBeginWith(const EPDMove &move, char c) {
  auto is = [c](char letter) { return tolower(static_cast<unsigned char>(letter)) == c; };
  const bool legal = !(move.flags & EPD_FLAG_ILLEGAL);
  if (!legal) return c == '*';
  const int16_t kind =
      (move.moving >= EPD_WP && move.moving <= EPD_BK) ? cp_piece[move.moving] : EPD_VACANT_PIECE;
  const bool castling =
      move.special == EPD_SPECIAL_CASTLE_KING || move.special == EPD_SPECIAL_CASTLE_QUEEN;
  if (kind >= EPD_KNIGHT && kind <= EPD_QUEEN) return is(piece_chars[kind]);
  if (kind == EPD_KING && (castling || move.special == EPD_SPECIAL_NONE))
    return is('K') || (castling && (is('O') || is('0')));
  if (kind == EPD_PAWN && !castling) return is(file_chars[move.from % 8]);
  return true;  // a move of no known form: always tried
}

EPDMove *EPDSANDecodeFlex(const char *text) {
  EPDMove *const list = epd_kit.list_first;
  const int16_t count = epd_kit.list_count;
  // No style writes more than fifteen characters.
  if (count == 0 || strlen(text) >= EPD_SAN_SIZE) return nullptr;

  char lower[EPD_SAN_SIZE];
  size_t at = 0;
  for (; text[at] != '\0'; at++)
    lower[at] = static_cast<char>(tolower(static_cast<unsigned char>(text[at])));
  lower[at] = '\0';

  // The moves that some style could write as text, in list order.
  int16_t *candidates = static_cast<int16_t *>(EPDMemoryGrab(count * sizeof(int16_t)));
  int16_t candidate_count = 0;
  for (int16_t i = 0; i < count; i++)
    if (CanBeginWith(list[i], lower[0])) candidates[candidate_count++] = i;

  // Open each slot that some candidate can show.
  int16_t limit[EPD_STYLE_SLOTS];
  for (int16_t &l : limit) l = 1;
  limit[STYLE_LOWER_CASE] = 2;
  for (int16_t c = 0; c < candidate_count; c++) {
    const EPDMove &m = list[candidates[c]];
    const bool ep = m.special == EPD_SPECIAL_EN_PASSANT;
    if (m.captured != EPD_VACANT || ep) limit[STYLE_CAPTURE] = 5;
    if (m.flags & EPD_FLAG_CHECK) limit[STYLE_CHECK] = 3;
    if (m.special == EPD_SPECIAL_CASTLE_KING || m.special == EPD_SPECIAL_CASTLE_QUEEN)
      limit[STYLE_CASTLING] = 5;
    if (m.special >= EPD_SPECIAL_PROMOTE_KNIGHT) limit[STYLE_PROMOTION] = 4;
    if (m.moving == EPD_WP || m.moving == EPD_BP) limit[STYLE_PAWN_TARGET] = 2;
    if (m.flags & EPD_FLAG_MATE) limit[STYLE_MATE] = 4;
    if (ep) limit[STYLE_EN_PASSANT] = 2;
    if (m.flags & EPD_FLAG_DRAW) limit[STYLE_DRAW] = 2;
    if (m.captured == EPD_VACANT && !ep) limit[STYLE_HYPHEN] = 2;
    if (!(m.flags & EPD_FLAG_NEED_FILE)) limit[STYLE_FROM_FILE] = 3;
    if (!(m.flags & EPD_FLAG_NEED_RANK)) limit[STYLE_FROM_RANK] = 3;
  }

  EPDMove *result = nullptr;
  int16_t style[EPD_STYLE_SLOTS] = {};
  char san[EPD_SAN_SIZE];
  if (candidate_count > 0) do {
      const char *target = style[STYLE_LOWER_CASE] == 0 ? text : lower;
      for (int16_t c = 0; c < candidate_count && result == nullptr; c++) {
        EPDSANEncodeAux(&list[candidates[c]], san, style);
        if (strcmp(san, target) == 0) result = &list[candidates[c]];
      }
    } while (result == nullptr && !EPDSANDecodeBump(style, limit));
  EPDMemoryFree(candidates);
  return result;
}

EPDMove *EPDSANDecodeAux(const char *text, int16_t flag) { return EPDSANDecodeFlex(text); }

void EPDSortSAN() {
  const int16_t count = epd_kit.list_count;
  EPDMove *list = epd_kit.list_first;
  char(*texts)[EPD_SAN_SIZE] =
      static_cast<char(*)[EPD_SAN_SIZE]>(EPDMemoryGrab(static_cast<size_t>(count) * EPD_SAN_SIZE));
  for (int16_t i = 0; i < count; i++) EPDSANEncode(&list[i], texts[i]);
  for (int pass = 0; pass < count - 1; pass++) {
    bool swapped = false;
    for (int i = 0; i < count - pass - 1; i++) {
      if (strcmp(texts[i], texts[i + 1]) <= 0) continue;
      char text[EPD_SAN_SIZE];
      memcpy(text, texts[i], EPD_SAN_SIZE);
      memcpy(texts[i], texts[i + 1], EPD_SAN_SIZE);
      memcpy(texts[i + 1], text, EPD_SAN_SIZE);
      const EPDMove move = list[i];
      list[i] = list[i + 1];
      list[i + 1] = move;
      swapped = true;
    }
    if (!swapped) break;
  }
  EPDMemoryFree(texts);
}
