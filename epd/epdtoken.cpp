// The token chain of the last command line, and the character classes of
// the EPD position fields.
#include <cctype>

#include "epd/epdkit.h"

static bool IsSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// The position in the line is a signed 16-bit counter: a line ends at the
// last character it can count.
static constexpr int TOKEN_LINE_LIMIT = INT16_MAX;

// The old chain is released first, so pointers from an earlier EPDTokenFetch die with this call.
void EPDTokenize(const char *line) {
  EPDReleaseTokenChain();
  // The limit is tested before the character, so nothing past it is read; a longer line is cut
  // there, even inside a word.
  auto ended = [line](int at) { return at >= TOKEN_LINE_LIMIT || line[at] == '\0'; };
  int at = 0;
  while (!ended(at)) {
    while (!ended(at) && IsSpace(line[at])) at++;
    if (ended(at)) break;
    char *word = EPDStringGrab("");
    for (; !ended(at) && !IsSpace(line[at]); at++) word = EPDStringAppendChar(word, line[at]);
    TKN *token = EPDNewTKN(word);
    EPDMemoryFree(word);
    EPDListAppend(epd_kit.token_head, epd_kit.token_tail, token);
  }
}

// Tokens need a space between them, so the 32767 characters EPDTokenize reads hold at most 16384
// and the count fits.
int16_t EPDTokenCount() {
  int16_t count = 0;
  for (TKN *token = epd_kit.token_head; token != nullptr; token = token->next) count++;
  return count;
}

// A negative index or one past the last token gives null. The text stays owned by the chain.
const char *EPDTokenFetch(int16_t index) {
  if (index < 0) return nullptr;
  TKN *token = epd_kit.token_head;
  for (int16_t i = 0; token != nullptr && i < index; i++) token = token->next;
  return token == nullptr ? nullptr : token->text;
}

// Works from the tail, unlinking a token while its links can still be read and freeing its text
// before the token itself.
void EPDReleaseTokenChain() {
  while (epd_kit.token_tail != nullptr) {
    TKN *token = epd_kit.token_tail;
    EPDListUnlink(epd_kit.token_head, epd_kit.token_tail, token);
    EPDMemoryFree(token->text);
    EPDMemoryFree(token);
  }
}

// The token keeps its own copy of the text, which is why EPDTokenize can free its word afterwards.
TKN *EPDNewTKN(const char *text) {
  TKN *token = static_cast<TKN *>(EPDMemoryGrab(sizeof(TKN)));
  token->text = EPDStringGrab(text);
  token->prev = token->next = nullptr;
  return token;
}

static char LowerLetter(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int16_t EPDCICharEqual(char a, char b) { return LowerLetter(a) == LowerLetter(b); }

// The position of c in table, ignoring case, or -1.
static int16_t ClassIndex(const char *table, int size, char c) {
  // size bounds the search, so a terminator passed as c is not matched by the end of the table.
  for (int16_t i = 0; i < size; i++)
    if (EPDCICharEqual(table[i], c)) return i;
  return -1;
}

// The table position is the value itself: DecodeLine stores the colour index as active_colour and
// multiplies the rank index by 8.
int16_t EPDEvaluatePiece(char c) { return ClassIndex(piece_chars, 6, c); }
int16_t EPDEvaluateColor(char c) { return ClassIndex(colour_chars, 2, c); }
int16_t EPDEvaluateFile(char c) { return ClassIndex(file_chars, 8, c); }
int16_t EPDEvaluateRank(char c) { return ClassIndex(rank_chars, 8, c); }
int16_t EPDCheckPiece(char c) { return EPDEvaluatePiece(c) >= 0; }
int16_t EPDCheckColor(char c) { return EPDEvaluateColor(c) >= 0; }
int16_t EPDCheckFile(char c) { return EPDEvaluateFile(c) >= 0; }
int16_t EPDCheckRank(char c) { return EPDEvaluateRank(c) >= 0; }
