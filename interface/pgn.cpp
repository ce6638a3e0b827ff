#include "interface/pgn.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/init.h"
#include "board/setboard.h"
#include "interface/gamecmd.h"
#include "interface/input.h"
#include "interface/option.h"
#include "interface/utility.h"

char pgn_event[PGN_TAG_SIZE];
char pgn_site[PGN_TAG_SIZE];
char pgn_date[PGN_TAG_SIZE];
char pgn_round[PGN_TAG_SIZE];
char pgn_white[PGN_TAG_SIZE];
char pgn_white_elo[PGN_TAG_SIZE];
char pgn_black[PGN_TAG_SIZE];
char pgn_black_elo[PGN_TAG_SIZE];
char pgn_result[PGN_TAG_SIZE] = "*";
int play_value = 0;

static constexpr int PGN_LINE_SIZE = 512;
static char pgn_line[PGN_LINE_SIZE];
static char *pgn_next;  // the text of pgn_line behind the last token taken
static int pgn_line_number = 0;
static int pgn_line_pending = 0;
// The word that the edge of a piece of a long line would have cut in two:
// it is held back and begins the next piece, so that it is read whole.
static char pgn_held[PGN_LINE_SIZE];
static size_t pgn_held_length = 0;
// A move token was delivered since the last tag line: the next tag line
// begins another game, whose header must not inherit a FEN position.
static int pgn_in_movetext = 0;

void SetPGNDefaults() {
  for (char *tag : {pgn_event, pgn_site, pgn_date, pgn_round, pgn_white, pgn_white_elo, pgn_black,
                    pgn_black_elo})
    tag[0] = 0;
  snprintf(pgn_result, sizeof(pgn_result), "*");
  play_value = 0;
  pgn_line[0] = 0;
  pgn_next = nullptr;
  pgn_line_number = 0;
  pgn_line_pending = 0;
  pgn_held_length = 0;
  pgn_in_movetext = 0;
}

static void CopyBounded(char *destination, size_t size, const char *source, size_t length) {
  if (length >= size) length = size - 1;
  memcpy(destination, source, length);
  destination[length] = 0;
}

static int IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

int PGNIsCastling(const char *word) {
  if (strncmp(word, "0-0", 3)) return 0;
  const char *marks = word + (strncmp(word + 3, "-0", 2) ? 3 : 5);
  return !marks[strspn(marks, "+#!?")];
}

// Reads the next line, a longer physical line in pieces of at most 511
// characters; 0 at end of file.
static int PGNReadLine(FILE *input) {
  const size_t held = pgn_held_length;
  memcpy(pgn_line, pgn_held, held);
  pgn_held_length = 0;
  if (!fgets(pgn_line + held, int(PGN_LINE_SIZE - held), input)) {
    if (!held) return 0;
    pgn_line[held] = 0;
  }
  const size_t length = strlen(pgn_line);
  if (length == PGN_LINE_SIZE - 1 && !strchr(pgn_line, '\n')) {
    // The line goes on behind the piece. A word longer than a piece is
    // still cut: it is no move.
    size_t start = length;
    while (start > 0 && !isspace(static_cast<unsigned char>(pgn_line[start - 1]))) start--;
    if (start > 0) {
      pgn_held_length = length - start;
      memcpy(pgn_held, pgn_line + start, pgn_held_length);
      pgn_line[start] = 0;
    }
  }
  char *end = strchr(pgn_line, '\n');
  if (end) *end = 0;
  char *cr = strchr(pgn_line, '\r');
  if (cr) *cr = ' ';
  pgn_next = pgn_line;
  pgn_line_number++;
  return 1;
}

// The next blank-delimited word of the line in [*start, *start + *length);
// 0 when the line has none left.
static int PGNNextWord(char **start, size_t *length) {
  char *p = pgn_next;
  while (*p && isspace(static_cast<unsigned char>(*p))) p++;
  if (!*p) {
    pgn_next = p;
    return 0;
  }
  char *q = p;
  while (*q && !isspace(static_cast<unsigned char>(*q))) q++;
  *start = p;
  *length = static_cast<size_t>(q - p);
  pgn_next = q;
  return 1;
}

static int PGNIsCount(const char *word) {
  return word[0] && strspn(word, "0123456789") == strlen(word);
}

// A FEN tag sets up its position directly, as "setboard" does (move 1, a
// black start recorded as white's pass, the position the game's start);
// its text never becomes a command line.
static void PGNSetBoard(const char *value, size_t length) {
  char fen[INITIAL_POSITION_SIZE];
  CopyBounded(fen, sizeof(fen), value, length);
  char fields[6][WORD_SIZE] = {};
  int count = 0;
  for (const char *p = fen; *p && count < 6;) {
    while (*p == ' ' || *p == '\t') p++;
    if (!*p) break;
    size_t n = strcspn(p, " \t");
    CopyBounded(fields[count++], WORD_SIZE, p, n);
    p += n;
  }
  if (count == 0) return;
  // The game's start is the position set up, in full FEN: a refused tag
  // leaves the start array, and a game written out again must not carry
  // the refused text. The tag's move counters are kept, so that the same
  // FEN comes back out.
  if (!SetUpPosition(shared->block[0], count, fields) || count < 6) return;
  if (!PGNIsCount(fields[4]) || !PGNIsCount(fields[5])) return;
  char counters[2 * WORD_SIZE + 1];
  snprintf(counters, sizeof(counters), "%s %s", fields[4], fields[5]);
  SetStartCounters(counters);
}

struct PGNTag {
  const char *name;
  char *value;
};

// Stores a tag value. The tag name must match exactly, so that WhiteTitle
// or EventDate do not overwrite White or Event.
static void PGNStoreTag(const char *name, const char *value, size_t value_length) {
  static const PGNTag tags[] = {
      {"Event", pgn_event},        {"Site", pgn_site},          {"Round", pgn_round},
      {"Date", pgn_date},          {"WhiteElo", pgn_white_elo}, {"White", pgn_white},
      {"BlackElo", pgn_black_elo}, {"Black", pgn_black},        {"Result", pgn_result}};
  for (const PGNTag &tag : tags)
    if (!strcmp(name, tag.name)) {
      CopyBounded(tag.value, PGN_TAG_SIZE, value, value_length);
      return;
    }
}

// The play check: a brace comment right behind the move that holds "play"
// gives the number after it.
static void PGNPlayCheck() {
  const char *rest = pgn_next;
  while (*rest == ' ' || *rest == '\t') rest++;
  if (*rest != '{' || !strchr(rest, '}')) return;
  const char *play = strstr(rest, "play");
  if (!play) return;
  play += 4;
  while (*play == ' ' || *play == '\t') play++;
  play_value = atoi(play);
}

// A tag line: 1 when it is a result, 0 when it was a FEN tag and reading goes on.
static int PGNTagLine() {
  CopyBounded(command_line, sizeof(command_line), pgn_line, strlen(pgn_line));
  if (pgn_in_movetext) {
    // The first tag of the next game: a FEN of the game before ends here.
    initial_position[0] = 0;
    pgn_in_movetext = 0;
  }
  char *first = strchr(pgn_line, '"');
  char *second = first ? strchr(first + 1, '"') : nullptr;
  if (!second) return 1;
  char tag_name[PGN_TAG_SIZE];
  PGNTagName(pgn_line, tag_name, sizeof(tag_name));
  if (strcmp(tag_name, "FEN")) {
    PGNStoreTag(tag_name, first + 1, static_cast<size_t>(second - first - 1));
    return 1;
  }
  PGNSetBoard(first + 1, static_cast<size_t>(second - first - 1));
  // As after any token, the rest of the line is read on; it holds nothing
  // but the value and the bracket, which are passed over.
  pgn_next = second + 1;
  pgn_line_pending = 1;
  return 0;
}

// A comment or variation with everything nested in it, begun by the word
// at [word, word + length). Returns 1 with the first word captured in
// capture, 0 when nothing was captured, -1 at end of file.
static int PGNGroup(FILE *input, char *word, size_t length, char *capture, size_t capture_size) {
  int variation_depth = 0, comment_depth = 0, bracket_depth = 0, captured = 0;
  const int start_line = pgn_line_number;
  char token[PGN_LINE_SIZE];
  for (;;) {
    CopyBounded(token, sizeof(token), word, length);
    for (char *c = token; *c; c++) {
      switch (*c) {
        case '{':
          comment_depth++;
          break;
        case '}':
          comment_depth--;
          break;
        case '(':
          if (!comment_depth) variation_depth++;
          break;
        case ')':
          if (!comment_depth) variation_depth--;
          break;
        case '[':
          if (!comment_depth) bracket_depth++;
          break;
        case ']':
          if (!comment_depth) bracket_depth--;
          break;
        default:
          continue;
      }
      *c = ' ';
    }
    if (!captured) {
      const char *first = token;
      while (*first == ' ') first++;
      if (*first) {
        char examined[65];
        size_t n = 0;
        while (first[n] && first[n] != ' ' && n < 64) n++;
        CopyBounded(examined, sizeof(examined), first, n);
        const char *rest = examined;
        if (!PGNIsCastling(examined))
          while (IsNumberChar(*rest)) rest++;
        if (isalpha(static_cast<unsigned char>(*rest)) || PGNIsCastling(rest)) {
          CopyBounded(capture, capture_size, examined, strlen(examined));
          captured = 1;
        }
      }
    }
    if (!variation_depth && !comment_depth && !bracket_depth) return captured;
    if (pgn_line_number - start_line >= 100) {
      Print(DISPLAY_ALWAYS, "ERROR.  comment spans over 100 lines, starting at line %d\n",
            start_line);
      return captured;
    }
    while (!PGNNextWord(&word, &length))
      if (!PGNReadLine(input)) return -1;
  }
}

int PGNTagName(const char *line, char *name, size_t size) {
  name[0] = 0;
  const char *p = line;
  while (isspace(static_cast<unsigned char>(*p))) p++;
  if (*p != '[') return 0;
  p++;
  while (isspace(static_cast<unsigned char>(*p))) p++;
  size_t n = 0;
  while (p[n] && !isspace(static_cast<unsigned char>(p[n])) && p[n] != '"' && p[n] != ']') n++;
  CopyBounded(name, size, p, n);
  return n > 0;
}

int ReadPGN(FILE *input, int mode) {
  play_value = 0;
  if (!input) {
    pgn_line_number = 0;
    pgn_line_pending = 0;
    pgn_held_length = 0;
    pgn_in_movetext = 0;
    return 0;
  }
  if (mode == PGN_LINE_NUMBER) return pgn_line_number;
  if (mode == PGN_SKIP_LINE) pgn_line_pending = 0;
  for (;;) {
    if (!pgn_line_pending) {
      if (!PGNReadLine(input)) return PGN_END;
      char *word;
      size_t length;
      if (PGNNextWord(&word, &length) && word[0] == '[') {
        // Taken in, the next game's header would replace this game's tags
        // and its FEN start.
        if (mode == PGN_ONE_GAME && pgn_in_movetext) return PGN_END;
        if (PGNTagLine()) return PGN_TAG;
        continue;
      }
      pgn_next = pgn_line;
      pgn_line_pending = 1;
    }
    char *word;
    size_t length;
    if (!PGNNextWord(&word, &length)) {
      pgn_line_pending = 0;
      continue;
    }
    if (memchr(word, '{', length) || memchr(word, '(', length)) {
      char capture[PGN_LINE_SIZE];
      const int captured = PGNGroup(input, word, length, capture, sizeof(capture));
      if (captured < 0) return PGN_END;
      if (captured && mode == PGN_WITH_GROUPS) {
        CopyBounded(command_line, sizeof(command_line), capture, strlen(capture));
        return PGN_GROUP_WORD;
      }
      continue;
    }
    char token[PGN_LINE_SIZE];
    CopyBounded(token, sizeof(token), word, length);
    const char *rest = token;
    if (!PGNIsCastling(token))
      while (IsNumberChar(*rest)) rest++;
    if (isalpha(static_cast<unsigned char>(*rest)) || strchr(token, '-')) {
      CopyBounded(command_line, sizeof(command_line), rest, strlen(rest));
      pgn_in_movetext = 1;
      PGNPlayCheck();
      return PGN_MOVE;
    }
  }
}

int ReadNextMove(SearchTree *tree, char *text, int ply, int wtm) {
  const int castling = PGNIsCastling(text);
  const char *rest = text;
  if (!castling)
    while (*rest && strchr("0123456789./-", *rest)) rest++;
  if (!castling && !isalpha(static_cast<unsigned char>(*rest))) return 0;
  if (!strcmp(rest, "exit")) return -1;
  // InputMove cuts its text at the glyphs; the caller's text stays whole.
  char move_text[PGN_LINE_SIZE];
  CopyBounded(move_text, sizeof(move_text), rest, strlen(rest));
  return InputMove(tree, move_text, ply, wtm, 1, 0);
}
