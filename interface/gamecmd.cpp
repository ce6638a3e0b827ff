#include "interface/gamecmd.h"

#include <climits>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/init.h"
#include "board/make.h"
#include "board/setboard.h"
#include "interface/edit.h"
#include "interface/game.h"
#include "interface/init.h"
#include "common/numbers.h"
#include "interface/input.h"
#include "interface/option.h"
#include "interface/output.h"
#include "interface/pgn.h"
#include "interface/utility.h"
#include "platform/files.h"
#include "search/search.h"

// The history file has a slot for each half-move of MAX_GAME_MOVES moves.
static constexpr int HISTORY_SLOTS = 2 * MAX_GAME_MOVES;

int HistoryPlies() {
  int plies = HistorySlot(shared->move_number, wtm);
  if (plies > HISTORY_SLOTS) plies = HISTORY_SLOTS;
  return plies > 0 ? plies : 0;
}

int ReadHistorySlot(int index, char *text) {
  text[0] = 0;
  if (!history_file || index < 0 || index >= HISTORY_SLOTS) return 0;
  char slot[HISTORY_SLOT_SIZE + 1] = {};
  // Past the recorded game a slot may be missing; within it, that is a
  // move lost.
  const int recorded = index < history_recorded;
  errno = 0;
  fflush(history_file);
  if (fseek(history_file, long(index) * HISTORY_SLOT_SIZE, SEEK_SET) ||
      fread(slot, 1, HISTORY_SLOT_SIZE, history_file) != size_t(HISTORY_SLOT_SIZE)) {
    if (recorded) HistoryFailed(index, "read", ferror(history_file) ? errno : 0);
    clearerr(history_file);
    return 0;
  }
  // A hole left in the file (never written) reads as zero bytes.
  int length = 0;
  for (int i = 0; i < HISTORY_SLOT_SIZE && length < 15; i++) {
    if (slot[i] == '\n') break;
    if (slot[i] == 0) {
      if (recorded) HistoryFailed(index, "read", 0);
      return 0;
    }
    if (slot[i] != ' ') text[length++] = slot[i];
  }
  text[length] = 0;
  return length > 0;
}

void Pass() {
  int slot = HistorySlot(shared->move_number, wtm);
  char previous[16];
  if (slot > 0 && ReadHistorySlot(slot - 1, previous) && !strcmp(previous, "pass")) {
    history_recorded = slot - 1;
    if (wtm) shared->move_number--;
  } else {
    WriteHistoryMove("pass", shared->move_number, wtm);
    if (!wtm) shared->move_number++;
  }
  wtm = Flip(wtm);
}

void DropEnPassant(SearchTree *tree) {
  PlyStatus &status = tree->status[0];
  if (!status.ep_square) return;
  tree->position.hash_key ^= enpassant_random[status.ep_square];
  status.ep_square = 0;
}

void ResetMovesRemaining() {
  shared->tc_moves_remaining = shared->tc_moves - shared->move_number + 1;
  while (shared->tc_moves_remaining < 1 && shared->tc_secondary_moves)
    shared->tc_moves_remaining += shared->tc_secondary_moves;
  Print(DISPLAY_GENERAL, "NOTICE: %d moves to next time control\n", shared->tc_moves_remaining);
}

void WritePGNTagValue(FILE *file, const char *value) {
  for (const char *c = value; *c; c++) {
    if (*c == '"' || *c == '\\') fputc('\\', file);
    fputc(*c, file);
  }
}

int GameMoveNumber(int move_number) {
  // The sixth field of the start's FEN; 1 when there is none or it is no
  // number a game can have reached.
  const char *field = initial_position;
  for (int blanks = 0; *field && blanks < 5; field++) blanks += *field == ' ';
  long first = 1;
  if (*field && strspn(field, "0123456789") == strlen(field) && strlen(field) <= 6)
    first = strtol(field, nullptr, 10);
  if (first < 1) first = 1;
  return move_number + int(first) - 1;
}

// The position as FEN text. The "savepos" form has board, side, castling
// (" -" behind two blanks when there is none) and an en passant square only
// when there is one; the full form, kept as the game's start for the PGN
// tag, has all six fields, with the fifty-move count and the move number.
enum PositionForm { POSITION_SAVEPOS, POSITION_FULL };

static void PositionText(const Position &position, const PlyStatus &status, PositionForm form,
                         char *text, size_t size) {
  static const char letters[] = " PNBRQK";
  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < size) text[n++] = c;
  };
  for (int rank = 7; rank >= 0; rank--) {
    int empty_run = 0;
    for (int file = 0; file < 8; file++) {
      int code = position.board[SquareAt(rank, file)];
      if (!code) {
        empty_run++;
        continue;
      }
      if (empty_run) put(char('0' + empty_run));
      empty_run = 0;
      char letter = letters[code > 0 ? code : -code];
      put(code > 0 ? letter : char(tolower(letter)));
    }
    if (empty_run) put(char('0' + empty_run));
    if (rank) put('/');
  }
  put(' ');
  put(wtm ? 'w' : 'b');
  put(' ');
  int any = 0;
  if (status.castle[white] > 0 && (status.castle[white] & 1)) put('K'), any = 1;
  if (status.castle[white] > 0 && (status.castle[white] & 2)) put('Q'), any = 1;
  if (status.castle[black] > 0 && (status.castle[black] & 1)) put('k'), any = 1;
  if (status.castle[black] > 0 && (status.castle[black] & 2)) put('q'), any = 1;
  if (!any) {
    if (form == POSITION_SAVEPOS) put(' ');
    put('-');
  }
  if (status.ep_square) {
    put(' ');
    put(char('a' + File(status.ep_square)));
    put(char('1' + Rank(status.ep_square)));
  } else if (form == POSITION_FULL) {
    put(' ');
    put('-');
  }
  if (form == POSITION_FULL) {
    char counters[32];
    snprintf(counters, sizeof(counters), " %d %d", status.fifty_moves, shared->move_number.load());
    for (const char *c = counters; *c; c++) put(*c);
  }
  text[n] = 0;
}

void StartFromPosition(SearchTree *tree) {
  shared->move_number = 1;
  history_recorded = 0;
  if (!wtm) {
    wtm = 1;
    Pass();
  }
  ForgetPreviousLine();
  PositionText(tree->position, tree->status[0], POSITION_FULL, initial_position,
               sizeof(initial_position));
}

void SetStartCounters(const char *counters) {
  char *field = initial_position;
  for (int blanks = 0; *field && blanks < 4; field++) blanks += *field == ' ';
  snprintf(field, sizeof(initial_position) - size_t(field - initial_position), "%s", counters);
}

int SetUpPosition(SearchTree *tree, int count, char words[][WORD_SIZE]) {
  int accepted = SetBoard(&tree->status[0], count, words, 0);
  StartFromPosition(tree);
  game_over = 0;
  return accepted;
}

// Under xboard a refused set-up is told to the interface, which still shows
// its own board.
static void NoteSetUp(int accepted) {
  position_refused = xboard && !accepted;
  if (position_refused) Print(DISPLAY_ALWAYS, "tellusererror Illegal position\n");
}

static int SetUpFromWords(SearchTree *tree, int first) {
  NoteSetUp(SetUpPosition(tree, command_word_count - first, command_words + first));
  return 1;
}

int OptionSetboard(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  command_word_count = ReadParse(command_line, command_words, " \t;=");
  return SetUpFromWords(tree, 1);
}

int OptionFEN(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  command_word_count = ReadParse(command_line, command_words, " \t;=");
  return SetUpFromWords(tree, 0);
}

int OptionWild(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  wild <value>\n");
    return OPTION_DONE;
  }
  int64_t variant;
  if (ReadNumber(command_words[1], 7, 7, &variant)) {
    // The set-up below would be refused unseen: the caller refuses "wild".
    if (OptionBusy()) return OPTION_BUSY;
    snprintf(command_line, COMMAND_LINE_SIZE, "setboard 4k/5ppp/////PPP/3K/ w");
    Option(tree);
  } else {
    Print(DISPLAY_ALWAYS, "sorry, only wild7 implemented at present\n");
  }
  return OPTION_DONE;
}

int OptionEdit(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  const int accepted = Edit();
  StartFromPosition(tree);
  NoteSetUp(accepted);
  return OPTION_DONE;
}

// Rights whose king and rook are not on their home squares are dropped, so
// that a mirrored board never offers a castling move it cannot make.
static void DropImpossibleRights(SearchTree *tree) {
  const int8_t *board = tree->position.board;
  PlyStatus &status = tree->status[0];
  for (int colour = black; colour <= white; colour++) {
    if (status.castle[colour] <= 0) continue;
    int sign = colour == white ? 1 : -1;
    int base = colour == white ? 0 : 56;
    if (board[base + 4] != sign * king) status.castle[colour] = 0;
    if (board[base + 7] != sign * rook) status.castle[colour] &= ~1;
    if (board[base + 0] != sign * rook) status.castle[colour] &= ~2;
  }
}

int OptionFlip(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  int8_t *board = tree->position.board;
  for (int sq = 0; sq < 32; sq++) {
    int8_t low = board[sq];
    board[sq] = int8_t(-board[sq ^ 56]);
    board[sq ^ 56] = int8_t(-low);
  }
  PlyStatus &status = tree->status[0];
  int8_t castle = status.castle[white];
  status.castle[white] = status.castle[black];
  status.castle[black] = castle;
  // The pawn that may be taken en passant moves with the board.
  if (status.ep_square) status.ep_square ^= 56;
  wtm = Flip(wtm);
  SetChessBitBoards(&status);
  StartFromPosition(tree);
  return OPTION_DONE;
}

int OptionFlop(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  int8_t *board = tree->position.board;
  for (int rank = 0; rank < 8; rank++) {
    for (int file = 0; file < 4; file++) {
      int8_t left = board[SquareAt(rank, file)];
      board[SquareAt(rank, file)] = board[SquareAt(rank, 7 - file)];
      board[SquareAt(rank, 7 - file)] = left;
    }
  }
  PlyStatus &status = tree->status[0];
  if (status.ep_square) status.ep_square ^= 7;
  DropImpossibleRights(tree);
  SetChessBitBoards(&status);
  StartFromPosition(tree);
  return OPTION_DONE;
}

// A game that black began has white's pass in its first slot. No take-back
// goes behind it: with white to move there, the board would not be the
// position the game's start says.
static int BlackBegan() {
  char first[16];
  return history_recorded > 0 && ReadHistorySlot(0, first) && !strcmp(first, "pass");
}

// Replays the recorded game to move_number n with the current side to move.
static void ResetTo(SearchTree *tree, int n) {
  last_mate_score = 0;
  ForgetPreviousLine();
  game_over = 0;
  // Moves taken back are still the game's and may be replayed; the slots
  // past the last one recorded are not. A number below 1 is the start.
  int plies = n > 0 ? 2 * n - wtm - 1 : 0;
  if (plies > history_recorded) plies = history_recorded;
  const int least = BlackBegan();
  if (plies < least) plies = least;
  shared->root_wtm = Flip(wtm);
  InitializeChessBoard(&tree->status[0]);
  int side = 1;
  shared->move_number = 1;
  char text[16];
  for (int i = 0; i < plies; i++) {
    if (!ReadHistorySlot(i, text)) {
      if (!HistoryWhole()) {
        history_replay_lost = 1;
        Print(DISPLAY_ALWAYS, "ERROR!  move %d of the game is lost, replay stopped\n", i / 2 + 1);
      } else {
        Print(DISPLAY_ALWAYS, "ERROR!  move %s is illegal\n", text);
      }
      break;
    }
    if (strcmp(text, "pass")) {
      int move = InputMove(tree, text, 0, side, 0, 0);
      if (!move) {
        Print(DISPLAY_ALWAYS, "ERROR!  move %s is illegal\n", text);
        break;
      }
      MakeMoveRoot(tree, move, side);
    }
    side = Flip(side);
    if (side) shared->move_number++;
  }
  wtm = side;
  shared->moves_out_of_book = 0;
  ResetMovesRemaining();
}

int OptionReset(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  if (command_word_count < 2) {
    PrintDirect("usage:  reset <movenumber>\n");
    return OPTION_DONE;
  }
  int64_t n;
  // A number below 1 goes back to the start.
  if (!ReadNumber(command_words[1], INT_MIN, MAX_GAME_MOVES, &n)) {
    PrintRangeError("reset", 1, MAX_GAME_MOVES);
    return OPTION_DONE;
  }
  ResetTo(tree, int(n));
  return OPTION_DONE;
}

int OptionUndo(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  if (shared->move_number == 1 && (wtm || BlackBegan())) return OPTION_DONE;
  wtm = Flip(wtm);
  if (!wtm) shared->move_number--;
  ResetTo(tree, shared->move_number);
  return OPTION_DONE;
}

int OptionRemove(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  shared->move_number--;
  ResetTo(tree, shared->move_number);
  return OPTION_DONE;
}

// One move read into the game: recorded in its slot, made, sides changed.
// 1 when it was legal.
static int ReadOneMove(SearchTree *tree, char *text, int from_file) {
  int move = ReadNextMove(tree, text, 0, wtm);
  if (move <= 0) return move;
  // A move past the history file's slots would be on the board and not in
  // the record: the reading stops there, as play does.
  if (!GameHasRoom()) return -1;
  const char *san = OutputMove(tree, move, 0, wtm);
  char recorded[16];
  snprintf(recorded, sizeof(recorded), "%s", san);
  if (from_file) {
    Print(DISPLAY_ALWAYS, "%s ", recorded);
    if (!wtm && shared->move_number % 8 == 0) Print(DISPLAY_ALWAYS, "\n");
  }
  WriteHistoryMove(recorded, shared->move_number, wtm);
  MakeMoveRoot(tree, move, wtm);
  wtm = Flip(wtm);
  if (wtm) shared->move_number++;
  return 1;
}

// What the PGN reader leaves of a result ("1-0" comes as "-0", "1/2-1/2" as
// "/2-1/2"); castling written with zeros is a move.
static int IsResultText(const char *text) {
  return !PGNIsCastling(text) && !text[strspn(text, "0123456789/-.*")];
}

int OptionRead(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  int append = !strcmp(command_words[0], "reada");
  command_word_count = ReadParse(command_line, command_words, " \t=");
  ForgetPreviousLine();
  FILE *file = nullptr;
  if (command_word_count < 2) {
    Print(DISPLAY_ALWAYS, "type \"exit\" to terminate.\n");
  } else {
    file = fopen(command_words[1], "r");
    if (!file) {
      Print(DISPLAY_ALWAYS, "file %s does not exist.\n", command_words[1]);
      return OPTION_DONE;
    }
  }
  if (!append) {
    // A game read from a file starts at its own FEN tag or, without one, at
    // the standard array, as PGN has it, not at a position set up before.
    // Moves typed go on from the game's own start.
    if (file) initial_position[0] = 0;
    InitializeChessBoard(&tree->status[0]);
    wtm = 1;
    shared->move_number = 1;
    history_recorded = 0;
  }
  ReadPGN(nullptr, PGN_NEXT);
  if (file) {
    while (1) {
      // A file of several games: the first is the game read.
      int kind = ReadPGN(file, PGN_ONE_GAME);
      if (kind == PGN_END) break;
      if (kind == PGN_TAG) continue;
      char text[COMMAND_LINE_SIZE];
      snprintf(text, sizeof(text), "%s", command_line);
      if (!strcmp(text, "exit")) break;
      const int result = ReadOneMove(tree, text, 1);
      if (result < 0) break;
      // A result ("1-0" comes as "-0") is no move; anything else that
      // cannot be played is said, and the moves after it, which would be
      // played for the wrong side, are not read.
      if (result == 0 && !IsResultText(text)) {
        Print(DISPLAY_ALWAYS, "\nERROR!  move %d: %s is illegal (line %d)\n",
              GameMoveNumber(shared->move_number), text, ReadPGN(file, PGN_LINE_NUMBER));
        break;
      }
    }
  } else {
    // Moves typed at the console come through the line reader, never
    // around it, so that input already waiting stays in order.
    char line[COMMAND_LINE_SIZE];
    static char words[MAX_WORDS][WORD_SIZE];
    int done = 0;
    while (!done) {
      PrintDirect("read.%s(%d): ", wtm ? "White" : "Black", shared->move_number.load());
      if (Read(1, line) < 0) break;
      int count = ReadParse(line, words, " \t;");
      for (int i = 0; i < count && !done; i++) {
        if (!strcmp(words[i], "exit")) {
          done = 1;
          break;
        }
        int length = int(strlen(words[i]));
        if (length && words[i][length - 1] == '.' &&
            isdigit(static_cast<unsigned char>(words[i][0])))
          continue;  // a move number
        int result = ReadOneMove(tree, words[i], 0);
        if (result < 0) done = 1;
        if (result == 0) Print(DISPLAY_ALWAYS, "illegal move.\n");
      }
    }
  }
  shared->moves_out_of_book = 0;
  ResetMovesRemaining();
  shared->root_wtm = Flip(wtm);
  if (file) {
    Print(DISPLAY_ALWAYS, "\n");
    fclose(file);
  }
  return OPTION_DONE;
}

int OptionLoad(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  command_word_count = ReadParse(command_line, command_words, " \t=");
  if (command_word_count < 3) {
    PrintDirect("usage:  load <filename> <title>\n");
    return OPTION_DONE;
  }
  FILE *file = fopen(command_words[1], "r");
  if (!file) {
    Print(DISPLAY_ALWAYS, "file does not exist.\n");
    return OPTION_DONE;
  }
  char title[WORD_SIZE];
  snprintf(title, sizeof(title), "%s", command_words[2]);
  static char words[MAX_WORDS][WORD_SIZE];
  int found_title = 0;
  // Only the position's "setboard" line is obeyed; nothing else in the
  // file is ever run as a command.
  while (fgets(command_line, 128, file)) {
    command_line[strcspn(command_line, "\n")] = 0;
    for (char *c = command_line; *c; c++)
      if (*c == '\r') *c = ' ';
    int count = ReadParse(command_line, words, " \t;\n");
    if (!count) continue;
    if (!found_title) {
      if (!strcmp(words[0], "title") && strstr(command_line, title)) found_title = 1;
      continue;
    }
    if (!strcmp(words[0], "setboard")) {
      Option(tree);
      break;
    }
  }
  fclose(file);
  return OPTION_DONE;
}

int OptionHistory(SearchTree *tree) {
  PrintDirect("    white       black\n");
  int plies = HistoryPlies();
  char text[16];
  for (int i = 0; i < plies; i++) {
    ReadHistorySlot(i, text);
    if (i % 2 == 0) PrintDirect("%3d", i / 2 + 1);
    PrintDirect("  %-10s", text);
    if (i % 2 == 1) PrintDirect("\n");
  }
  if (!wtm) PrintDirect("  ...\n");
  return OPTION_DONE;
}

int OptionMn(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  mn <number>\n");
    return OPTION_DONE;
  }
  int64_t n;
  if (!ReadNumber(command_words[1], 1, MAX_GAME_MOVES, &n)) {
    PrintRangeError("mn", 1, MAX_GAME_MOVES);
    return OPTION_DONE;
  }
  shared->move_number = int(n);
  Print(DISPLAY_GENERAL, "move number set to %d\n", shared->move_number.load());
  return OPTION_DONE;
}

int OptionSearch(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  if (command_word_count < 2) {
    PrintDirect("usage:  search <move>\n");
    return OPTION_DONE;
  }
  char text[WORD_SIZE];
  snprintf(text, sizeof(text), "%s", command_words[1]);
  search_move = InputMove(tree, text, 0, wtm, 1, 0);
  if (!search_move) {
    snprintf(text, sizeof(text), "%s", command_words[1]);
    search_move = InputMove(tree, text, 0, Flip(wtm), 1, 0);
  }
  if (!search_move) Print(DISPLAY_ALWAYS, "illegal move.\n");
  return OPTION_DONE;
}

static void WriteTag(FILE *file, const char *name, const char *value) {
  fprintf(file, "[%s \"", name);
  WritePGNTagValue(file, value);
  fprintf(file, "\"]\n");
}

static void WriteTags(FILE *file) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  WriteTag(file, "Event", pgn_event);
  WriteTag(file, "Site", pgn_site);
  fprintf(file, "[Date \"%4d.%02d.%02d\"]\n", local.tm_year + 1900, local.tm_mon + 1,
          local.tm_mday);
  WriteTag(file, "Round", pgn_round);
  WriteTag(file, "White", pgn_white);
  WriteTag(file, "WhiteElo", pgn_white_elo);
  WriteTag(file, "Black", pgn_black);
  WriteTag(file, "BlackElo", pgn_black_elo);
  WriteTag(file, "Result", pgn_result);
}

// The save of the file word 1 names, or of standard output without one;
// false, with the message, when it cannot be opened.
static bool OpenOutputFile(SaveFile *save) {
  const char *name = command_word_count < 2 ? nullptr : command_words[1];
  if (OpenSaveFile(save, name)) return true;
  Print(DISPLAY_ALWAYS, "unable to open %s for write (%s).\n", name, strerror(save->error));
  return false;
}

// false, with the message, when the game-history file has lost moves of the
// game, which a save would then leave out or replace by stale ones.
static bool HistoryReadBack(const char *what) {
  char text[16];
  for (int i = 0; i < HistoryPlies() && HistoryWhole(); i++) ReadHistorySlot(i, text);
  if (HistoryWhole()) return true;
  Print(DISPLAY_ALWAYS, "ERROR, game history file %s lost moves of this game, %s save failed.\n",
        history_file_name, what);
  return false;
}

int OptionSavegame(SearchTree *tree) {
  OptionParseFileWords();
  if (!HistoryReadBack("PGN")) return OPTION_DONE;
  SaveFile save;
  if (!OpenOutputFile(&save)) return OPTION_DONE;
  FILE *file = save.file;
  WriteTags(file);
  char text[16];
  int plies = HistoryPlies();
  int black_began =
      !(shared->move_number == 1 && wtm) && ReadHistorySlot(0, text) && !strcmp(text, "pass");
  if (initial_position[0]) {
    fprintf(file, "[FEN \"%s\"]\n[SetUp \"1\"]\n", initial_position);
  } else if (black_began) {
    fprintf(file,
            "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\"]\n"
            "[SetUp \"1\"]\n");
  }
  fprintf(file, "\n");
  char line[128] = "";
  size_t length = 0;
  auto add = [&](const char *piece) {
    length += size_t(snprintf(line + length, sizeof(line) - length, "%s", piece));
    if (length >= 60) {
      fprintf(file, "%s\n", line);
      line[0] = 0;
      length = 0;
    }
  };
  int first = 0;
  char piece[32];
  if (black_began) {
    // A number with no move behind it is no movetext a reader takes.
    snprintf(piece, sizeof(piece), "%d... ", GameMoveNumber(1));
    if (plies > 1) add(piece);
    first = 1;
  }
  for (int i = first; i < plies; i++) {
    if (!ReadHistorySlot(i, text)) break;
    if (i % 2 == 0) {
      snprintf(piece, sizeof(piece), "%d. ", GameMoveNumber(i / 2 + 1));
      add(piece);
    }
    snprintf(piece, sizeof(piece), "%s ", text);
    add(piece);
  }
  fprintf(file, "%s", line);
  fprintf(file, "%s\n", pgn_result);
  if (!HistoryWhole()) {
    AbandonSaveFile(&save);
    HistoryReadBack("PGN");
    return OPTION_DONE;
  }
  if (FinishSaveReporting(&save, "PGN")) Print(DISPLAY_ALWAYS, "PGN save complete.\n");
  return OPTION_DONE;
}

int OptionSavepos(SearchTree *tree) {
  OptionParseFileWords();
  // The game starts afresh at the position, which a running search must
  // not see change under it.
  if (command_word_count > 1 && !strcmp(command_words[1], "*")) {
    if (OptionBusy()) return OPTION_BUSY;
    StartFromPosition(tree);
    return OPTION_DONE;
  }
  // A running search moves pieces on the root board: the game's position
  // is the copy taken before it began (the root's status stays in place).
  const Position &root = OptionBusy() ? display_position : tree->position;
  // A replay that lost moves left a position that is not the game's.
  if (history_replay_lost && !HistoryReadBack("FEN")) return OPTION_DONE;
  char text[INITIAL_POSITION_SIZE];
  PositionText(root, tree->status[0], POSITION_SAVEPOS, text, sizeof(text));
  SaveFile save;
  if (!OpenOutputFile(&save)) return OPTION_DONE;
  fprintf(save.file, "setboard %s\n", text);
  if (save.file != stdout) fprintf(save.file, "exit\n");
  if (FinishSaveReporting(&save, "FEN")) Print(DISPLAY_ALWAYS, "FEN save complete.\n");
  return OPTION_DONE;
}

int OptionPgn(SearchTree *tree) {
  // A value such as "1/2" or "Wijk aan Zee/NED" keeps its "/".
  OptionParseFileWords();
  if (command_word_count < 3) {
    PrintDirect("usage:  pgn <tag> <value>\n");
    return OPTION_DONE;
  }
  const char *tag = command_words[1];
  char *value = nullptr;
  int all_words = 1;
  if (!strcmp(tag, "Event"))
    value = pgn_event;
  else if (!strcmp(tag, "Site"))
    value = pgn_site;
  else if (!strcmp(tag, "White"))
    value = pgn_white;
  else if (!strcmp(tag, "Black"))
    value = pgn_black;
  else if (!strcmp(tag, "Round"))
    value = pgn_round, all_words = 0;
  else if (!strcmp(tag, "WhiteElo"))
    value = pgn_white_elo, all_words = 0;
  else if (!strcmp(tag, "BlackElo"))
    value = pgn_black_elo, all_words = 0;
  if (!value) return OPTION_DONE;
  if (!all_words) {
    snprintf(value, PGN_TAG_SIZE, "%s", command_words[2]);
    return OPTION_DONE;
  }
  // The words are joined by one blank each, with none behind the last.
  size_t length = 0;
  value[0] = 0;
  for (int i = 2; i < command_word_count && length < PGN_TAG_SIZE - 1; i++)
    length += size_t(snprintf(value + length, PGN_TAG_SIZE - length, "%s%s", i > 2 ? " " : "",
                              command_words[i]));
  if (length > PGN_TAG_SIZE - 1) length = PGN_TAG_SIZE - 1;
  value[length] = 0;
  return OPTION_DONE;
}

int OptionTags(SearchTree *tree) {
  WriteTags(stdout);
  fflush(stdout);
  return OPTION_DONE;
}
