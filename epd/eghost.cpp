#include "epd/eghost.h"

#include <cstdio>
#include <cstring>

#include "board/init.h"
#include "common/console.h"
#include "common/gamestate.h"
#include "common/programfiles.h"
#include "epd/epdglue.h"
#include "interface/gamecmd.h"
#include "search/iterate.h"

// The engine's castling value of one side: bit 1 king side, bit 2 queen side.
static constexpr int HOST_CASTLE_KING = 1;
static constexpr int HOST_CASTLE_QUEEN = 2;
// Scores inside this bound pass unchanged; beyond it they are mate scores.
static constexpr int32_t EPD_SCORE_PLAIN = 32702;
static constexpr int32_t EPD_SCORE_MAX = 32766;   // even: the side to move mates
static constexpr int32_t EPD_SCORE_MIN = -32767;  // odd: the side to move is mated

void EGPrint(const char *text) { PrintDirect("%s", text); }

void EGPL(const char *text) { PrintDirect("%s\n", text); }

void EGPrintTB() { EGPrint(eg_state.glue_text_buffer); }

int16_t EGMapToHostSq(int16_t square) { return square; }

int16_t EGMapFromHostSq(int16_t square) { return square; }

int EGMapToHostCP(int16_t cp) {
  if (cp >= EPD_WP && cp <= EPD_WK) return cp - EPD_WP + pawn;
  if (cp >= EPD_BP && cp <= EPD_BK) return -(cp - EPD_BP + pawn);
  return empty;
}

int16_t EGMapFromHostCP(int piece) {
  if (piece >= pawn && piece <= king) return int16_t(EPD_WP + piece - pawn);
  if (piece <= -pawn && piece >= -king) return int16_t(EPD_BP - piece - pawn);
  return EPD_VACANT;
}

int EGMapToHostColor(int16_t colour) { return colour == EPD_WHITE ? white : black; }

int16_t EGMapFromHostColor(int side) { return side == white ? EPD_WHITE : EPD_BLACK; }

int16_t EGMapFromHostScore(int32_t score) {
  if (score >= -EPD_SCORE_PLAIN && score <= EPD_SCORE_PLAIN) return int16_t(score);
  if (score > EPD_SCORE_PLAIN) {
    int32_t even = score + (score & 1);
    return int16_t(even < EPD_SCORE_MAX ? even : EPD_SCORE_MAX);
  }
  int32_t odd = (score & 1) ? score : score + 1;
  return int16_t(odd > EPD_SCORE_MIN ? odd : EPD_SCORE_MIN);
}

EPDMove EGMapFromHostMove(int32_t move) {
  EPDMove m;
  m.flags = 0;
  m.from = EGMapFromHostSq(int16_t(From(move)));
  m.to = EGMapFromHostSq(int16_t(To(move)));
  m.moving = EPDFetchCP(m.from);
  m.captured = EPDFetchCP(m.to);
  const int promote = Promote(move);
  if ((m.moving == EPD_WK && m.from == E1 && m.to == G1) ||
      (m.moving == EPD_BK && m.from == E8 && m.to == G8))
    m.special = EPD_SPECIAL_CASTLE_KING;
  else if ((m.moving == EPD_WK && m.from == E1 && m.to == C1) ||
           (m.moving == EPD_BK && m.from == E8 && m.to == C8))
    m.special = EPD_SPECIAL_CASTLE_QUEEN;
  else if ((m.moving == EPD_WP || m.moving == EPD_BP) && m.to == EPDFetchEPSQ())
    m.special = EPD_SPECIAL_EN_PASSANT;
  else if (promote >= knight && promote <= queen)
    m.special = int16_t(EPD_SPECIAL_PROMOTE_KNIGHT + promote - knight);
  else
    m.special = EPD_SPECIAL_NONE;
  return m;
}

void EGGetIndexedHostPosition(SearchTree *tree, int side) {
  // Board, side to move.
  int16_t board[64];
  for (int sq = 0; sq < 64; sq++)
    board[EGMapFromHostSq(int16_t(sq))] = EGMapFromHostCP(tree->position.board[sq]);
  const PlyStatus &status = tree->status[0];
  // Castling: a negative value (castled during a search) gives no rights.
  int16_t castling = 0;
  const int white_castle = status.castle[white], black_castle = status.castle[black];
  if (white_castle > 0) {
    if (white_castle & HOST_CASTLE_KING) castling |= EPD_CASTLE_WK;
    if (white_castle & HOST_CASTLE_QUEEN) castling |= EPD_CASTLE_WQ;
  }
  if (black_castle > 0) {
    if (black_castle & HOST_CASTLE_KING) castling |= EPD_CASTLE_BK;
    if (black_castle & HOST_CASTLE_QUEEN) castling |= EPD_CASTLE_BQ;
  }
  // En passant, clocks.
  int16_t ep = status.ep_square == 0 || status.ep_square > H8 ? EPD_NO_SQUARE
                                                              : EGMapFromHostSq(status.ep_square);
  EPDSetCurrentPosition(board, EGMapFromHostColor(side), castling, ep, status.fifty_moves,
                        int16_t(shared->move_number));
}

void EGGetHostPosition() { EGGetIndexedHostPosition(shared->block[0], wtm); }

void EGPutHostPosition() {
  SearchTree *tree = shared->block[0];
  PlyStatus &status = tree->status[0];
  // Board, side to move, castling, en passant and clocks.
  const int16_t *board = EPDFetchBoard();
  for (int sq = 0; sq < 64; sq++)
    tree->position.board[EGMapToHostSq(int16_t(sq))] = int8_t(EGMapToHostCP(board[sq]));
  wtm = EGMapToHostColor(EPDFetchACTC());
  const int16_t castling = EPDFetchCAST();
  status.castle[white] = int8_t(((castling & EPD_CASTLE_WK) ? HOST_CASTLE_KING : 0) |
                                ((castling & EPD_CASTLE_WQ) ? HOST_CASTLE_QUEEN : 0));
  status.castle[black] = int8_t(((castling & EPD_CASTLE_BK) ? HOST_CASTLE_KING : 0) |
                                ((castling & EPD_CASTLE_BQ) ? HOST_CASTLE_QUEEN : 0));
  const int16_t ep = EPDFetchEPSQ();
  status.ep_square = ep >= A1 && ep <= H8 ? uint8_t(EGMapToHostSq(ep)) : 0;
  // The engine's clock is 8 bits: an EPD record's counters can hold anything.
  const int16_t halfmoves = EPDFetchHMVC(), fullmoves = EPDFetchFMVN();
  status.fifty_moves = uint8_t(halfmoves < 0 ? 0 : halfmoves > 255 ? 255 : halfmoves);
  SetChessBitBoards(&status);
  // The engine's memory of the game before.
  tree->repetition_index[black] = tree->repetition_index[white] = 0;
  shared->moves_out_of_book = 0;
  last_mate_score = 0;
  for (int ply = 0; ply < MAXPLY; ply++) tree->killers[ply].move1 = tree->killers[ply].move2 = 0;
  game_over = 0;
  // The game's record starts here, as at a set-up: its history counts from
  // move 1, so that a saved game carries this start and replays. The
  // record's move number stays in the start's FEN, which numbers the moves.
  StartFromPosition(tree);
  if (fullmoves > 1) {
    char counters[16];
    snprintf(counters, sizeof(counters), "%d %d", status.fifty_moves, fullmoves);
    SetStartCounters(counters);
  }
}

int EGIterate(int side) {
  // Keep the kit's position: the search's output goes through the engine only.
  EPDGenMoves();
  EPDRecord *saved = EPDGetCurrentPosition();
  // The engine is busy while it searches, so that lines typed meanwhile
  // are refused or answered as during its own move search.
  shared->thinking = 1;
  const int value = Iterate(side, SEARCH_NORMAL, 0);
  shared->thinking = 0;
  EPDRealize(saved);
  EPDReleaseEPD(saved);
  EPDGenMoves();
  last_pv = shared->block[0]->pv[0];
  last_search_value = value;
  return value;
}

char *EGEscapeTagValue(const char *value) {
  char *text = EPDStringGrab("");
  for (const char *c = value; *c; c++) {
    if (*c == '"' || *c == '\\') text = EPDStringAppendChar(text, '\\');
    text = EPDStringAppendChar(text, (unsigned char)*c < ' ' || *c == 127 ? ' ' : *c);
  }
  return text;
}

void EGEscapeRoster(GAM *game) {
  for (int16_t tag = 0; tag < EPD_TAG_COUNT; tag++) {
    char *escaped = EGEscapeTagValue(EPDPGNGetSTR(game, tag));
    EPDPGNPutSTR(game, tag, escaped);
    EPDMemoryFree(escaped);
  }
}

// Plays one history slot's move in the kit and appends it to game; 0 when
// the text names no legal move.
static int ReplayHistoryMove(GAM *game, const char *text) {
  EPDGenMoves();
  const EPDMove *found = EPDSANDecodeAux(text, 0);
  if (!found) return 0;
  const EPDMove move = *found;
  EPDGameAppendMove(game, &move);
  EPDExecuteUpdate(&move);
  EPDCollapse();
  return 1;
}

// True when the engine's game began at the initial position: no set-up
// position is recorded, or the recorded one is the initial position. The
// kit's movetext always starts there (it has no FEN tag), so a game from
// anywhere else would be written as another game.
static bool StartsAtInitialPosition() {
  if (!initial_position[0]) return true;
  // Its four position fields, read as a set-up reads them: castling and
  // en passant left out are none; the counters do not matter here.
  static char words[MAX_WORDS][WORD_SIZE];
  const int count = ReadParse(initial_position, words, " \t;");
  if (count < 2) return false;
  char fields[4 * WORD_SIZE];
  snprintf(fields, sizeof(fields), "%s %s %s %s", words[0], words[1], count > 2 ? words[2] : "-",
           count > 3 ? words[3] : "-");
  EPDRecord *start = EPDDecode(fields);
  if (!start) return false;
  EPDInitArray();
  EPDRecord *initial = EPDGetCurrentPosition();
  const bool same = memcmp(start->board, initial->board, sizeof(start->board)) == 0 &&
                    start->active_colour == initial->active_colour &&
                    start->castling == initial->castling && start->ep_square == initial->ep_square;
  EPDReleaseEPD(start);
  EPDReleaseEPD(initial);
  return same;
}

char *EGEncodeHostHistory() {
  const bool from_initial_position = StartsAtInitialPosition();
  // The initial position, and a game with the glue game's roster.
  EPDReset();
  GAM *game = EPDGameOpen();
  if (eg_state.glue_game) {
    for (int16_t tag = 0; tag < EPD_TAG_COUNT; tag++)
      EPDPGNPutSTR(game, tag, EPDPGNGetSTR(eg_state.glue_game, tag));
    EPDPutGTIM(game, EPDGetGTIM(eg_state.glue_game));
  }
  EGEscapeRoster(game);
  // Only the slots that lead to the current position: those after it are
  // left over from moves taken back.
  char *text = nullptr;
  int replayed = history_file != nullptr && from_initial_position;
  const int plies = replayed ? HistoryPlies() : 0;
  // A pass has no movetext: white's in the first slot means a game that
  // began with black to move, which is no game from the initial position.
  for (int i = 0; i < plies && replayed; i++) {
    char slot[16];
    replayed =
        ReadHistorySlot(i, slot) && strcmp(slot, "pass") != 0 && ReplayHistoryMove(game, slot);
  }
  if (replayed) text = EPDPGNHistory(game);
  EPDGameClose(game);
  return text;
}
