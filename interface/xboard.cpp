#include "interface/xboard.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/numbers.h"
#include "board/attacks.h"
#include "board/init.h"
#include "board/make.h"
#include "book/learn.h"
#include "interface/game.h"
#include "interface/gamecmd.h"
#include "interface/init.h"
#include "interface/input.h"
#include "interface/option.h"
#include "interface/output.h"
#include "interface/pgn.h"
#include "interface/utility.h"
#include "search/ponder.h"
#include "search/search.h"
#include "search/thread.h"

static int CpuCount() { return shared->max_threads > 1 ? shared->max_threads : 1; }

int OptionStatusLine(SearchTree *tree) {
  if (!xboard) return OPTION_NOT_COMMAND;
  PrintDirect("stat01: 0 0 0 0 0\n");
  return OPTION_DONE;
}

int OptionAccepted(SearchTree *tree) { return 1; }

int OptionXboardIgnored(SearchTree *tree) { return xboard; }

int OptionBk(SearchTree *tree) {
  PrintDirect("\t%s\n\n", book_hint);
  return xboard;
}

// "white" and "black": side is to move next; a pass by the other side
// makes it so.
static int SetSideToMove(int side) {
  if (OptionBusy()) return OPTION_BUSY;
  // A side in check cannot pass: the other side could take its king.
  SearchTree *tree = shared->block[0];
  if (wtm != side && Attacked(tree, tree->position.king_square[wtm], Flip(wtm))) {
    Print(DISPLAY_ALWAYS, "ERROR %s is in check, %s cannot be on move\n", wtm ? "white" : "black",
          side ? "white" : "black");
    return OPTION_DONE;
  }
  ForgetPreviousLine();
  if (wtm != side) {
    // The move passed is no move of the game: the game starts here, with
    // the side given to move.
    DropEnPassant(tree);
    wtm = side;
    StartFromPosition(tree);
  }
  force = 0;
  return 1;
}

int OptionWhite(SearchTree *tree) { return SetSideToMove(white); }
int OptionBlack(SearchTree *tree) { return SetSideToMove(black); }

int OptionEasy(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  ponder_enabled = 0;
  Print(DISPLAY_GENERAL, "pondering disabled.\n");
  return OPTION_DONE;
}

int OptionHard(SearchTree *tree) {
  ponder_enabled = 1;
  Print(DISPLAY_GENERAL, "pondering enabled.\n");
  return OPTION_DONE;
}

// The console form: the last move played is replaced by the one given.
static int ReplaceLastMove(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  force <move>\n");
    return OPTION_DONE;
  }
  ForgetPreviousLine();
  int saved_move_number = shared->move_number;
  int number = wtm ? shared->move_number - 1 : shared->move_number.load();
  char text[WORD_SIZE];
  snprintf(text, sizeof(text), "%s", command_words[1]);
  wtm = Flip(wtm);
  snprintf(command_line, COMMAND_LINE_SIZE, "reset %d", number);
  Option(tree);
  int move = InputMove(tree, text, 0, wtm, 0, 0);
  if (move) {
    char san[16];
    snprintf(san, sizeof(san), "%s", OutputMove(tree, move, 0, wtm));
    if (input_stream != stdin) Print(DISPLAY_ALWAYS, "%s\n", san);
    WriteHistoryMove(san, shared->move_number, wtm);
    MakeMoveRoot(tree, move, wtm);
    ForgetPreviousLine();
    wtm = Flip(wtm);
    shared->move_number = saved_move_number;
    return OPTION_DONE;
  }
  if (input_stream == stdin) Print(DISPLAY_ALWAYS, "illegal move.\n");
  // The replaced move stands: the game is replayed to where it was, so
  // that the board agrees with the side to move and the move number.
  wtm = Flip(wtm);
  shared->move_number = saved_move_number;
  snprintf(command_line, COMMAND_LINE_SIZE, "reset %d", saved_move_number);
  Option(tree);
  return OPTION_DONE;
}

int OptionForce(SearchTree *tree) {
  if (OptionBusy()) return OPTION_STOP_SEARCH;
  if (xboard) {
    force = 1;
    return OPTION_STOP_SEARCH;
  }
  return ReplaceLastMove(tree);
}

int OptionGo(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  const char *name = wtm ? pgn_white : pgn_black;
  if (strncmp(name, "Ostrel", 6)) {
    char swap[PGN_TAG_SIZE];
    memcpy(swap, pgn_white, PGN_TAG_SIZE);
    memcpy(pgn_white, pgn_black, PGN_TAG_SIZE);
    memcpy(pgn_black, swap, PGN_TAG_SIZE);
  }
  force = 0;
  return OPTION_MOVE_NOW;
}

int OptionHint(SearchTree *tree) {
  if (hint[0]) {
    PrintDirect("Hint: %s\n", hint);
  }
  return OPTION_DONE;
}

int OptionIcs(SearchTree *tree) {
  ics = 1;
  shared->display_options &= ~DISPLAY_MOVES;
  return OPTION_DONE;
}

int OptionNew(SearchTree *tree) {
  new_game = 1;
  if (OptionBusy()) return OPTION_STOP_SEARCH;
  if (shared->max_threads) {
    Print(DISPLAY_GENERAL, "parallel threads terminated.\n");
    // The helpers are gone before the new game opens its files.
    EndHelperThreads(1);
  }
  NewGame(0);
  return OPTION_STOP_SEARCH;
}

int OptionPing(SearchTree *tree) {
  AnswerPing(command_words[1]);
  return OPTION_DONE;
}

int OptionPlayother(SearchTree *tree) {
  force = 0;
  return OPTION_DONE;
}

int OptionPonder(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  if (command_word_count < 2) {
    PrintDirect("usage:  ponder off|on|<move>\n");
    return OPTION_DONE;
  }
  if (!strcmp(command_words[1], "on")) {
    ponder_enabled = 1;
    Print(DISPLAY_GENERAL, "pondering enabled.\n");
  } else if (!strcmp(command_words[1], "off")) {
    ponder_enabled = 0;
    Print(DISPLAY_GENERAL, "pondering disabled.\n");
  } else {
    char text[WORD_SIZE];
    snprintf(text, sizeof(text), "%s", command_words[1]);
    ForgetPreviousLine();
    ponder_move = InputMove(tree, text, 0, wtm, 0, 0);
  }
  return OPTION_DONE;
}

int OptionPost(SearchTree *tree) {
  post = 1;
  return OPTION_DONE;
}

int OptionNopost(SearchTree *tree) {
  post = 0;
  return OPTION_DONE;
}

int OptionProtover(SearchTree *tree) {
  int64_t version_number;
  if (!ReadNumber(command_words[1], 1, 3, &version_number)) {
    Print(DISPLAY_ALWAYS, "ERROR, bogus xboard protocol version received.\n");
    return OPTION_DONE;
  }
  if (version_number == 1) return OPTION_DONE;
  Print(DISPLAY_ALWAYS, "feature ping=1 setboard=1 san=1 time=1 draw=1\n");
  Print(DISPLAY_ALWAYS, "feature sigint=0 sigterm=0 reuse=1 analyze=1\n");
  Print(DISPLAY_ALWAYS, "feature myname=\"Ostrel-%s\" name=1\n", version);
  Print(DISPLAY_ALWAYS, "feature playother=1 colors=0\n");
  Print(DISPLAY_ALWAYS, "feature variants=\"normal,nocastle\"\n");
  Print(DISPLAY_ALWAYS, "feature done=1\n");
  feature_done_sent = 1;
  return OPTION_DONE;
}

int OptionRejected(SearchTree *tree) {
  Print(DISPLAY_ALWAYS, "ERROR.  feature %s rejected by xboard\n", command_words[1]);
  return OPTION_DONE;
}

int OptionResult(SearchTree *tree) {
  // "1/2-1/2" must stay one word: split again without "/".
  command_word_count = ReadParse(command_line, command_words, " \t;=");
  if (command_word_count < 2) return OPTION_DONE;
  const char *word = command_words[1];
  int value;
  if (!strcmp(word, "1-0"))
    value = 300;
  else if (!strcmp(word, "0-1"))
    value = -300;
  else if (!strcmp(word, "1/2-1/2"))
    value = 0;
  else
    return OPTION_DONE;
  snprintf(pgn_result, PGN_TAG_SIZE, "%s", word);
  LearnBook(tree, wtm, value, 0, 1, 2);
  return OPTION_DONE;
}

int OptionVariant(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  PrintDirect("command=[%s]\n", command_line);
  // The game goes on with the other side to move (no move now), and a
  // game without castling really has none; at the start of a game the
  // position becomes the game's start so that take-backs keep it so.
  if (!strcmp(command_words[1], "nocastle")) {
    tree->status[0].castle[white] = 0;
    tree->status[0].castle[black] = 0;
    SetChessBitBoards(&tree->status[0]);
    if (HistoryPlies() == 0) {
      snprintf(command_line, COMMAND_LINE_SIZE, "savepos *");
      Option(tree);
    }
  }
  return OPTION_DONE;
}

int OptionXboard(SearchTree *tree) {
  if (xboard) return OPTION_DONE;
  signal(SIGINT, SIG_IGN);
  xboard = 1;
  shared->display_options &= DISPLAY_XBOARD_KEPT;
  ansi = 0;
  PrintDirect("\n");
  PrintDirect("tellicsnoalias set 1 Ostrel v%s (%d cpus)\n", version, CpuCount());
  PrintDirect("tellicsnoalias kibitz Hello from Ostrel v%s! (%d cpus)\n", version, CpuCount());
  return OPTION_DONE;
}

int OptionMoveNow(SearchTree *tree) { return 1; }
