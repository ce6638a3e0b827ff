// PGN games: the game list, played moves with their snapshots, the Seven
// Tag Roster, and the PGN text of a game in lines of at most 79 characters.
#include <cstdio>
#include <cstring>

#include "epd/epdkit.h"

// Keeps games on a list headed in epd_kit and turns a game into PGN text. Opening allocates a game
// and links it; appending a move stores a copy of that move with the kit's current environment and
// board. EPDPGNHistory joins the tag lines to the movetext, whose first move number and side to
// move come from the first stored snapshot. A game owns its tag strings and its move chain, so
// closing it unlinks it and then frees them with it.
GAM *EPDGameOpen() {
  GAM *game = EPDNewGAM();
  EPDAppendGAM(game);
  return game;
}

// The game comes back unlinked. Each tag slot gets a string of its own, so EPDPGNPutSTR and
// EPDReleaseGAM can free a slot without knowing whether it was ever set.
GAM *EPDNewGAM() {
  GAM *game = static_cast<GAM *>(EPDMemoryGrab(sizeof(GAM)));
  for (char *&tag : game->tags) tag = EPDStringGrab("");
  game->termination = EPD_GTIM_UNKNOWN;
  game->first_move = game->last_move = nullptr;
  game->prev = game->next = nullptr;
  return game;
}

void EPDAppendGAM(GAM *game) { EPDListAppend(epd_kit.game_head, epd_kit.game_tail, game); }

void EPDGameClose(GAM *game) {
  if (game == nullptr) return;
  EPDUnthreadGAM(game);
  EPDReleaseGAM(game);
}

void EPDUnthreadGAM(GAM *game) { EPDListUnlink(epd_kit.game_head, epd_kit.game_tail, game); }

// Leaves the kit's list alone, so a linked game must go through EPDGameClose; released directly,
// it would stay on the list as a dangling pointer.
void EPDReleaseGAM(GAM *game) {
  if (game == nullptr) return;
  for (char *tag : game->tags) EPDMemoryFree(tag);
  EPDReleaseGPMoveChain(game);
  EPDMemoryFree(game);
}

void EPDReleaseGPMoveChain(GAM *game) {
  while (game->last_move != nullptr) {
    GPM *played = game->last_move;
    EPDUnthreadGPM(game, played);
    EPDReleaseGPM(played);
  }
}

void EPDUnthreadGPM(GAM *game, GPM *played) {
  EPDListUnlink(game->first_move, game->last_move, played);
}

void EPDReleaseGPM(GPM *played) { EPDMemoryFree(played); }

void EPDGameAppendMove(GAM *game, const EPDMove *move) { EPDAppendGPM(game, EPDNewGPM(move)); }

// The snapshot is of the kit at the time of the call, so a move is appended before it is played on
// the kit board: EPDMoveList reads the first snapshot's active colour as the side making that
// move.
GPM *EPDNewGPM(const EPDMove *move) {
  GPM *played = static_cast<GPM *>(EPDMemoryGrab(sizeof(GPM)));
  played->move = *move;
  played->env = epd_kit.kit_env;
  EPDPackBoard(epd_kit.kit_board, played->board);
  played->prev = played->next = nullptr;
  return played;
}

void EPDAppendGPM(GAM *game, GPM *played) {
  EPDListAppend(game->first_move, game->last_move, played);
}

int16_t EPDGamePlyCount(const GAM *game) {
  int16_t count = 0;
  for (const GPM *played = game->first_move; played != nullptr; played = played->next) count++;
  return count;
}

// The match is exact, case included. The -1 for an unknown name can be passed on: the tag getters
// answer it with an empty text and EPDPGNPutSTR ignores it.
int16_t EPDPGNFetchTagIndex(const char *name) {
  for (int16_t i = 0; i < EPD_TAG_COUNT; i++)
    if (strcmp(tag_names[i], name) == 0) return i;
  return -1;
}

static bool IsTagIndex(int16_t index) { return index >= 0 && index < EPD_TAG_COUNT; }

const char *EPDPGNFetchTagName(int16_t index) { return IsTagIndex(index) ? tag_names[index] : ""; }

// The game keeps ownership of the text, which lasts until the tag is next put or the game is
// released.
const char *EPDPGNGetSTR(const GAM *game, int16_t index) {
  return IsTagIndex(index) ? game->tags[index] : "";
}

void EPDPGNPutSTR(GAM *game, int16_t index, const char *text) {
  if (!IsTagIndex(index)) return;
  EPDMemoryFree(game->tags[index]);
  game->tags[index] = EPDStringGrab(text);
}

int16_t EPDGetGTIM(const GAM *game) { return game->termination; }

// An out-of-range marker leaves the old one in place, since EPDMoveList indexes gtim_strings with
// this field unchecked.
void EPDPutGTIM(GAM *game, int16_t marker) {
  // Only the four markers have a text to write.
  if (marker >= 0 && marker < EPD_GTIM_COUNT) game->termination = marker;
}

char *EPDPGNGenSTR(const GAM *game) {
  // Each line grows as a string of its own, so no value is ever cut.
  char *text = EPDStringGrab("");
  for (int16_t i = 0; i < EPD_TAG_COUNT; i++) {
    text = EPDStringAppendChar(text, '[');
    text = EPDStringAppendStr(text, tag_names[i]);
    text = EPDStringAppendStr(text, " \"");
    text = EPDStringAppendStr(text, game->tags[i]);
    text = EPDStringAppendStr(text, "\"]\n");
  }
  return text;
}

namespace {

// Longest texts of the movetext tokens, a separator included.
constexpr size_t MOVE_NUMBER_ROOM = 8;  // "-32768." and a blank
constexpr size_t MOVE_ROOM = EPD_SAN_SIZE;
constexpr size_t TAIL_ROOM = 4 + 8 + 2;  // "... ", the marker and a blank, the newline and NUL
// A token goes on the current line while it stays within 78 characters.
constexpr int MOVETEXT_BREAK = 78;

// While tokens are added, text has no closing NUL, and column counts the characters since the last
// newline.
struct Movetext {
  char *text;
  size_t length;
  int column;
};

void PutToken(Movetext &out, const char *token) {
  const int length = static_cast<int>(strlen(token));
  // The test leaves out the blank, which is the 79th character at most: at column 75 a token of 3
  // still fits and ends the line at 79, while one of 4 starts a new line.
  if (out.column + length > MOVETEXT_BREAK) {
    out.text[out.length++] = '\n';
    out.column = 0;
  }
  if (out.column > 0) {
    out.text[out.length++] = ' ';
    out.column++;
  }
  memcpy(out.text + out.length, token, length);
  out.length += length;
  out.column += length;
}

}  // namespace

char *EPDMoveList(const GAM *game) {
  size_t plies = 0;
  for (const GPM *played = game->first_move; played != nullptr; played = played->next) plies++;
  // Room for the longest text every token can have, so the buffer never overflows.
  Movetext out{
      static_cast<char *>(EPDMemoryGrab(plies * (MOVE_ROOM + MOVE_NUMBER_ROOM) + TAIL_ROOM)), 0, 0};
  int16_t number = 1;
  int16_t mover = EPD_WHITE;
  if (game->first_move != nullptr) {
    number = game->first_move->env.fullmove_number;
    mover = game->first_move->env.active_colour == EPD_BLACK ? EPD_BLACK : EPD_WHITE;
  }
  bool first = true;
  for (const GPM *played = game->first_move; played != nullptr; played = played->next) {
    // White's moves carry a number, and so does a first move by Black, which also gets dots: a
    // game starting with Black at move 5 reads "5. ... Nf6 6. Nc3".
    if (mover == EPD_WHITE || first) {
      char token[MOVE_NUMBER_ROOM];
      snprintf(token, sizeof(token), "%hd.", number);
      PutToken(out, token);
      number++;
      if (mover == EPD_BLACK) PutToken(out, "...");
    }
    char san[EPD_SAN_SIZE];
    EPDSANEncode(&played->move, san);
    PutToken(out, san);
    mover = other_colour[mover];
    first = false;
  }
  PutToken(out, gtim_strings[game->termination]);
  out.text[out.length++] = '\n';
  out.text[out.length] = '\0';
  // The work buffer is sized for the worst case, so the caller gets a copy of just the text and
  // owns it.
  char *text = EPDStringGrab(out.text);
  EPDMemoryFree(out.text);
  return text;
}

char *EPDPGNHistory(const GAM *game) {
  char *text = EPDPGNGenSTR(game);
  // The last tag line already ends in a newline, so this one makes the blank line between tags and
  // moves; the one appended at the end likewise leaves a blank line after the game.
  text = EPDStringAppendChar(text, '\n');
  char *moves = EPDMoveList(game);
  text = EPDStringAppendStr(text, moves);
  EPDMemoryFree(moves);
  return EPDStringAppendChar(text, '\n');
}
