/*
 * Handles the commands that tell the engine whom it plays and how it treats draws, resignation and
 * chat. The list command fills the opponent lists; the name command looks the opponent up in them
 * and adapts book, draw, resign and kibitz settings. Entries of the SP list can also carry a start
 * book and a personality, kept under the same slot number in two parallel arrays. A personality is
 * loaded by feeding a new line to Option, which replaces the shared command words. Other commands
 * here set many of the same settings directly.
 */
#include "interface/opponent.h"

#include <climits>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "book/learn.h"
#include "interface/game.h"
#include "interface/init.h"
#include "common/numbers.h"
#include "interface/option.h"
#include "platform/lock.h"
#include "interface/pgn.h"
#include "interface/utility.h"
#include "search/search.h"
#include "search/time.h"

// Removing a player leaves a null slot between used ones, so a scan has to run over the full row
// and not stop at the first null.
char *player_lists[PLAYER_LISTS][PLAYER_LIST_SIZE];
// Indexed by the slot of the SP row in player_lists. Null means that the player has no book, or no
// personality, of their own.
char *special_player_books[PLAYER_LIST_SIZE];
char *special_player_personalities[PLAYER_LIST_SIZE];

// The position of a name is the row in player_lists and must agree with the enum below.
static const char *const list_names[PLAYER_LISTS] = {"AK", "B", "C", "GM", "IM", "SP"};
enum { LIST_AK, LIST_B, LIST_C, LIST_GM, LIST_IM, LIST_SP };

// Cuts text to PGN_TAG_SIZE - 1 characters, so tag must be a buffer of at least PGN_TAG_SIZE
// bytes.
static void CopyTag(char *tag, const char *text) { snprintf(tag, PGN_TAG_SIZE, "%s", text); }

// Index of the first slot of list that holds exactly name, -1 when none.
static int FindPlayer(int list, const char *name) {
  for (int i = 0; i < PLAYER_LIST_SIZE; i++)
    if (player_lists[list][i] && !strcmp(player_lists[list][i], name)) return i;
  return -1;
}

// A special player's start book: the file of their slot replaces the active
// start book for this game.
static void OpenSpecialBook(int slot) {
  // Opened before the old book is closed, so a file that fails to open leaves the current start
  // book in use.
  FILE *book = fopen(special_player_books[slot], "rb");
  if (!book) {
    Print(DISPLAY_ALWAYS, "Error!  unable to open %s for player %s.\n", special_player_books[slot],
          player_lists[LIST_SP][slot]);
    return;
  }
  // books_file may be just another pointer to the normal or the computer book. Those handles are
  // used again later, for instance by OptionComputer, so only a book that is neither of them is
  // closed here.
  if (books_file && books_file != normal_books_file && books_file != computer_book_file)
    fclose(books_file);
  books_file = book;
}

// Records the opponent's name in the PGN tags, then applies the settings of each consulted list
// that holds it. In tournament mode 1 the lists are left out, and only the tags and the greeting
// remain.
int OptionName(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  name <name>\n");
    return OPTION_DONE;
  }
  // A copy, because loading a personality further down overwrites command_words.
  char name[WORD_SIZE];
  snprintf(name, sizeof(name), "%s", command_words[1]);
  // The lists hold names in lower case.
  char listed[WORD_SIZE];
  snprintf(listed, sizeof(listed), "%s", name);
  for (char *c = listed; *c; c++) *c = char(tolower(static_cast<unsigned char>(*c)));
  // A special player's personality loads only between searches: the whole
  // command is refused rather than that load, unseen.
  const int special = tournament_mode != 1 ? FindPlayer(LIST_SP, listed) : -1;
  // This stands before the first change, so a refused command leaves tags and settings as they
  // were.
  if (special >= 0 && special_player_personalities[special] && OptionBusy()) return OPTION_BUSY;
  char engine[PGN_TAG_SIZE];
  snprintf(engine, sizeof(engine), "Ostrel %s", version);
  // The side to move is taken to be the opponent's.
  if (wtm) {
    CopyTag(pgn_white, name);
    CopyTag(pgn_black, engine);
  } else {
    CopyTag(pgn_black, name);
    CopyTag(pgn_white, engine);
  }
  Print(DISPLAY_GENERAL, "Ostrel %s vs %s\n", version, name);
  if (tournament_mode != 1) {
    // The lists are tested one after the other, not as alternatives, so a name in several gets the
    // settings of each and the later test wins. A player in both GM and IM ends with book_width 4
    // and resign_count 5, but keeps the lower resign_score limit of 6.
    if (FindPlayer(LIST_AK, listed) >= 0) kibitz_level = 4;
    if (FindPlayer(LIST_C, listed) >= 0) {
      Print(DISPLAY_GENERAL, "playing a computer!\n");
      time_usage_percent = 0;
      shared->computer_opponent = 1;
      book_width = 1;
    }
    if (FindPlayer(LIST_GM, listed) >= 0) {
      Print(DISPLAY_GENERAL, "playing a GM!\n");
      book_width = 3;
      accept_draws = 1;
      // Only lowers the limit: 9 becomes 6, 4 stays 4, and 0, which turns resigning off, stays 0.
      if (resign_score > 6) resign_score = 6;
      resign_count = 4;
      draw_count = 4;
      kibitz_level = 0;
    }
    if (FindPlayer(LIST_IM, listed) >= 0) {
      Print(DISPLAY_GENERAL, "playing an IM!\n");
      resign_count = 5;
      book_width = 4;
      draw_count = 4;
      if (resign_score > 9) resign_score = 9;
      accept_draws = 1;
      kibitz_level = 0;
    }
    if (special >= 0) {
      Print(DISPLAY_GENERAL, "playing a special player!\n");
      if (special_player_books[special]) OpenSpecialBook(special);
      if (special_player_personalities[special]) {
        // Runs as an ordinary command after the list settings, so whatever the personality changes
        // replaces them. From here on command_line and command_words belong to that inner command.
        snprintf(command_line, COMMAND_LINE_SIZE, "personality load %s",
                 special_player_personalities[special]);
        Option(tree);
      }
    }
  }
  PrintDirect("tellicsnoalias kibitz Hello from Ostrel v%s! (%d cpus)\n", version,
              shared->max_threads > 1 ? shared->max_threads : 1);
  return OPTION_DONE;
}

static void ShowList(int list) {
  Print(DISPLAY_GENERAL, "%s List:\n", list_names[list]);
  for (int i = 0; i < PLAYER_LIST_SIZE; i++) {
    if (!player_lists[list][i]) continue;
    Print(DISPLAY_GENERAL, "%s", player_lists[list][i]);
    if (list == LIST_SP) {
      if (special_player_books[i]) Print(DISPLAY_GENERAL, "  book=%s", special_player_books[i]);
      if (special_player_personalities[i])
        Print(DISPLAY_GENERAL, "  personality=%s", special_player_personalities[i]);
    }
    Print(DISPLAY_GENERAL, "\n");
  }
}

// Frees what the slot owns and sets it to null, which marks it free for reuse. An empty slot may
// be cleared again, since free ignores null.
static void ClearSlot(int list, int slot) {
  free(player_lists[list][slot]);
  player_lists[list][slot] = nullptr;
  if (list == LIST_SP) {
    free(special_player_books[slot]);
    free(special_player_personalities[slot]);
    special_player_books[slot] = nullptr;
    special_player_personalities[slot] = nullptr;
  }
}

void SetOpponentDefaults() {
  for (int list = 0; list < PLAYER_LISTS; list++)
    for (int slot = 0; slot < PLAYER_LIST_SIZE; slot++) ClearSlot(list, slot);
}

// The path of a special player's file: directory, "/", name and, unless
// the name has it already, the suffix; cut to SPECIAL_PATH_SIZE. 1 when
// the file opens for reading.
static int SpecialPlayerPath(char *path, const char *directory, const char *name,
                             const char *suffix) {
  // With suffix ".bin", both "solid" and "solid.bin" give "directory/solid.bin". The suffix is
  // looked for anywhere in the name, not just at its end.
  snprintf(path, SPECIAL_PATH_SIZE, "%s/%s%s", directory, name, strstr(name, suffix) ? "" : suffix);
  // The file is opened just to test it. The path stays filled in on failure, so the caller can
  // show it.
  FILE *file = fopen(path, "r");
  if (!file) return 0;
  fclose(file);
  return 1;
}

// Works through the words from left to right, so "book" and "personality" belong to the player
// added before them, as in "list SP +rival book solid personality sharp". With no words after the
// list name it prints the list.
int OptionList(SearchTree *tree) {
  int list = -1;
  for (int i = 0; i < PLAYER_LISTS; i++)
    if (!strcmp(command_words[1], list_names[i])) list = i;
  if (list < 0) {
    PrintDirect("usage:  list AK|B|C|GM|IM|SP +name1 -name2 etc\n");
    return OPTION_DONE;
  }
  if (command_word_count < 3) {
    ShowList(list);
    return OPTION_DONE;
  }
  int special = -1;  // the special player added last in this command
  char path[SPECIAL_PATH_SIZE];
  for (int w = 2; w < command_word_count; w++) {
    const char *word = command_words[w];
    if (word[0] == '-') {
      int slot = FindPlayer(list, word + 1);
      if (slot >= 0) {
        ClearSlot(list, slot);
        Print(DISPLAY_GENERAL, "%s removed from %s list.\n", word + 1, list_names[list]);
      }
    } else if (word[0] == '+') {
      if (FindPlayer(list, word + 1) >= 0)
        Print(DISPLAY_GENERAL, "Warning: %s is already in %s list.\n", word + 1, list_names[list]);
      // The first free slot is taken, so a new name may land ahead of older ones.
      int slot = 0;
      while (slot < PLAYER_LIST_SIZE && player_lists[list][slot]) slot++;
      if (slot == PLAYER_LIST_SIZE) {
        Print(DISPLAY_GENERAL, "ERROR!  %s list is full at %d entries\n", list_names[list],
              PLAYER_LIST_SIZE);
        continue;
      }
      // The list needs its own copy, because command_words is overwritten by the next command.
      // ClearSlot frees it.
      player_lists[list][slot] = strdup(word + 1);
      Print(DISPLAY_GENERAL, "%s added to %s list.\n", word + 1, list_names[list]);
      // Stays -1 for the other lists, so "book" and "personality" end up at the error message
      // there.
      if (list == LIST_SP) special = slot;
    } else if (!strcmp(word, "clear")) {
      for (int i = 0; i < PLAYER_LIST_SIZE; i++) ClearSlot(list, i);
    } else if (!strcmp(word, "book") && special >= 0) {
      // The file name is the next word, and ++w also keeps the loop from reading it as a player.
      if (!SpecialPlayerPath(path, bookpath, command_words[++w], ".bin")) {
        Print(DISPLAY_ALWAYS, "ERROR  book file %s can not be opened\n", path);
        // Ends the command here; changes made by earlier words stay.
        break;
      }
      // Frees the path of an earlier "book" word for this player, so the last one counts.
      free(special_player_books[special]);
      special_player_books[special] = strdup(path);
    } else if (!strcmp(word, "personality") && special >= 0) {
      if (!SpecialPlayerPath(path, perspath, command_words[++w], ".cpf")) {
        Print(DISPLAY_ALWAYS, "ERROR  personality file %s can not be opened\n", path);
        break;
      }
      free(special_player_personalities[special]);
      special_player_personalities[special] = strdup(path);
    } else {
      Print(DISPLAY_ALWAYS, "error, name must be preceeded by +/- flag.\n");
    }
  }
  return OPTION_DONE;
}

int OptionComputer(SearchTree *tree) {
  Print(DISPLAY_GENERAL, "playing a computer!\n");
  resign_score = 5;
  shared->computer_opponent = 1;
  accept_draws = 1;
  resign_counter = 4;
  book_width = 1;
  time_usage_percent = 0;
  // Without an open computer book the normal start book is used.
  books_file = computer_book_file ? computer_book_file : normal_books_file;
  return OPTION_DONE;
}

// Stores both ratings and derives drawscore from their difference, so a value set earlier by
// "drawscore" is replaced.
int OptionRating(SearchTree *tree) {
  if (command_word_count < 3) {
    PrintDirect("usage:  rating <ostrel> <opponent>\n");
    return OPTION_DONE;
  }
  // Any two ratings an int holds: their difference is taken in 64 bits.
  int engine, opponent;
  if (!ReadIntArgument("rating <ostrel>", command_words[1], 0, INT_MAX, &engine) ||
      !ReadIntArgument("rating <opponent>", command_words[2], 0, INT_MAX, &opponent))
    return OPTION_DONE;
  engine_rating = engine;
  // Two zeros stand for unknown ratings and select the defaults 2500 and 2300. A single zero is
  // stored as given.
  if (engine || opponent) {
    opponent_rating = opponent;
  } else {
    engine_rating = 2500;
    opponent_rating = 2300;
  }
  if (shared->computer_opponent) {
    drawscore = 1;
  } else {
    // The further the engine is rated above the opponent, the lower a draw is scored. The default
    // ratings differ by 200 and give -20; an engine rated 1 point lower gets 20.
    int64_t d = int64_t(engine_rating) - opponent_rating;
    if (d < 0)
      drawscore = 20;
    else if (d <= 99)
      drawscore = 1;
    else if (d <= 299)
      drawscore = -20;
    else if (d <= 499)
      drawscore = -30;
    else
      drawscore = -50;
  }
  PrintLog("Ostrel's rating: %d.\n", engine_rating);
  PrintLog("opponent's rating: %d.\n", opponent_rating);
  return OPTION_DONE;
}

// With numbers it sets when the engine resigns; without any it records that the opponent has
// resigned.
int OptionResign(SearchTree *tree) {
  if (command_word_count > 1) {
    // A score in pawns beyond the non-mate range would wrap in centipawns.
    int score, count = resign_count;
    // Both numbers are read into locals first, so a bad second one leaves the first unused as
    // well. With one number, count keeps the current resign_count.
    if (!ReadIntArgument("resign <pawns>", command_words[1], 0, MATE_BOUND / 100, &score) ||
        (command_word_count == 3 &&
         !ReadIntArgument("resign <moves>", command_words[2], 0, INT_MAX, &count)))
      return OPTION_DONE;
    resign_score = score;
    resign_count = count;
    if (resign_score)
      Print(DISPLAY_GENERAL, "resign after %d consecutive moves with score < %d.\n", resign_count,
            -resign_score);
    else
      Print(DISPLAY_GENERAL, "disabled resignations.\n");
    return OPTION_DONE;
  }
  // The opponent gives up, so the engine's colour wins: 1 is white.
  if (shared->engine_color == 1) {
    Print(DISPLAY_ALWAYS, "result 1-0\n");
    CopyTag(pgn_result, "1-0");
  } else {
    Print(DISPLAY_ALWAYS, "result 0-1\n");
    CopyTag(pgn_result, "0-1");
  }
  return OPTION_DONE;
}

// A bare "draw" is an offer from the opponent. It is noted, and the game is recorded as drawn if
// the engine has an offer standing too. The words after "draw" just switch settings.
int OptionDraw(SearchTree *tree) {
  if (command_word_count < 2) {
    opponent_draw_offer = 1;
    if (engine_draw_offer) {
      // Under xboard an offer back ends the game; the interface would judge
      // a claim of agreement false.
      Print(DISPLAY_ALWAYS, xboard && !ics ? "offer draw\n" : "1/2-1/2 {Draw agreed}\n");
      CopyTag(pgn_result, "1/2-1/2");
    }
    return OPTION_DONE;
  }
  const char *word = command_words[1];
  if (!strcmp(word, "accept")) {
    accept_draws = 1;
    Print(DISPLAY_GENERAL, "accept draw offers\n");
  } else if (!strcmp(word, "decline")) {
    accept_draws = 0;
    Print(DISPLAY_GENERAL, "decline draw offers\n");
  } else if (!strcmp(word, "offer")) {
    offer_draws = 1;
    Print(DISPLAY_GENERAL, "offer draws\n");
  } else if (!strcmp(word, "nooffer")) {
    offer_draws = 0;
    Print(DISPLAY_GENERAL, "do not offer draws\n");
  } else {
    Print(DISPLAY_GENERAL, "usage: draw accept|decline|offer|nooffer\n");
  }
  return OPTION_DONE;
}

int OptionDrawscore(SearchTree *tree) {
  if (command_word_count > 2) {
    PrintDirect("usage:  drawscore <n>\n");
    return OPTION_DONE;
  }
  // Without a number the command shows the current value. The number is in hundredths of a pawn:
  // -20 is shown as -0.20.
  if (command_word_count == 2 &&
      !ReadIntArgument("drawscore", command_words[1], -MATE_BOUND, MATE_BOUND, &drawscore))
    return OPTION_DONE;
  PrintDirect("draw score set to %7.2f pawns.\n", drawscore / 100.0);
  return OPTION_DONE;
}

int OptionKibitz(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  kibitz <level>\n");
    return OPTION_DONE;
  }
  // Levels 0 to 15: the bit above them is whispering.
  int level;
  if (ReadIntArgument("kibitz", command_words[1], 0, 15, &level)) kibitz_level = level;
  return OPTION_DONE;
}

int OptionWhisper(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  whisper <level>\n");
    return OPTION_DONE;
  }
  int level;
  if (!ReadIntArgument("whisper", command_words[1], 0, 15, &level)) return OPTION_DONE;
  // Adding 16 sets the whisper bit and leaves the level in the low four bits: level 3 is stored as
  // 19.
  kibitz_level = level + 16;
  return OPTION_DONE;
}

int OptionChannel(SearchTree *tree) {
  // Option may also have split the line at "=" and "/". Splitting it again without these keeps a
  // title such as "a/b" in one word.
  command_word_count = ReadParse(command_line, command_words, " \t;");
  if (command_word_count < 2) {
    PrintDirect("usage:  channel <n> [title]\n");
    return OPTION_DONE;
  }
  int number;
  if (!ReadIntArgument("channel", command_words[1], 0, INT_MAX, &number)) return OPTION_DONE;
  // The title is shown in kibitz lines; at most 31 characters.
  char title[32];
  int length = 0;
  // Dropped "*" characters do not count towards the 31, which leaves room for the terminating
  // zero.
  for (const char *c = command_words[2]; *c && length < 31; c++)
    if (*c != '*') title[length++] = *c;
  title[length] = 0;
  // Search threads showing a new best move kibitz under the output lock.
  if (shared) Lock(shared->output_lock);
  // 0 keeps the channel number and changes just the title.
  if (number) channel = number;
  // The extra byte copies the terminating zero.
  memcpy(channel_title, title, size_t(length) + 1);
  if (shared) Unlock(shared->output_lock);
  return OPTION_DONE;
}
