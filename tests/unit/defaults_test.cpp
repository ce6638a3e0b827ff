// SetStartupDefaults gives every module back the settings of a freshly
// started process. A script changes settings of every module, by their
// commands where they have one; then every plain setting is overwritten, so
// that a defaults routine that forgets one leaves it changed. Each must then
// hold what it held before the script, when the test's process had just
// started (every test runs in a process of its own).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/bookup.h"
#include "book/learn.h"
#include "evaluation/pawnhash.h"
#include "evaluation/preeval.h"
#include "interface/clockcmd.h"
#include "interface/game.h"
#include "interface/init.h"
#include "interface/memorycmd.h"
#include "interface/opponent.h"
#include "interface/option.h"
#include "interface/output.h"
#include "interface/pgn.h"
#include "interface/settings.h"
#include "interface/utility.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/numa.h"
#include "search/ponder.h"
#include "search/root.h"
#include "search/time.h"
#include "search/search.h"
#include "tables_fixture.h"
#include "tablebases/egtb.h"
#include "tablebases/tbdecode.h"

namespace {

// How the test changes a setting, and compares it.
enum Kind {
  OVERWRITE_BYTES,  // every byte overwritten and compared
  OVERWRITE_TEXT,   // a text: overwritten with another, compared up to its end
  BY_SCRIPT,        // pointers and atomics: only the script changes them
};

struct Setting {
  const char *name;
  void *at;
  size_t size;
  Kind kind;
};

#define PLAIN(name) \
  Setting { #name, &(name), sizeof(name), OVERWRITE_BYTES }
#define TEXT(name) \
  Setting { #name, &(name), sizeof(name), OVERWRITE_TEXT }
#define SCRIPTED(name) \
  Setting { #name, &(name), sizeof(name), BY_SCRIPT }

// Every module's settings and state that SetStartupDefaults sets.
std::vector<Setting> Settings() {
  return {
      // interface/init.cpp (the open files stay with whoever opened them)
      TEXT(bookpath),
      TEXT(logpath),
      TEXT(tbpath),
      TEXT(rcpath),
      TEXT(perspath),
      PLAIN(input_stream),
      PLAIN(initialized),
      PLAIN(game_started),
      PLAIN(feature_done_sent),
      PLAIN(log_id),
      // interface/utility.cpp
      PLAIN(xboard),
      PLAIN(ics),
      PLAIN(batch_mode),
      PLAIN(ansi),
      PLAIN(post),
      TEXT(channel_title),
      PLAIN(read_source),
      // interface/game.cpp
      PLAIN(wtm),
      PLAIN(ponder_move),
      PLAIN(ponder_value),
      PLAIN(input_status),
      PLAIN(new_game),
      PLAIN(force),
      PLAIN(game_over),
      PLAIN(pending_ping),
      PLAIN(position_refused),
      PLAIN(opponent_draw_offer),
      PLAIN(engine_draw_offer),
      PLAIN(predicted),
      PLAIN(book_move),
      TEXT(book_hint),
      PLAIN(last_opponent_move),
      PLAIN(engine_move_value),
      PLAIN(last_search_value),
      PLAIN(last_mate_score),
      PLAIN(opponent_time_used),
      PLAIN(engine_time_used),
      PLAIN(last_pv),
      PLAIN(display_position),
      PLAIN(resign_counter),
      PLAIN(draw_counter),
      PLAIN(history_recorded),
      PLAIN(drawscore),
      PLAIN(accept_draws),
      PLAIN(offer_draws),
      PLAIN(resign_score),
      PLAIN(resign_count),
      PLAIN(draw_count),
      PLAIN(alarm_bell),
      PLAIN(speech),
      PLAIN(kibitz_level),
      PLAIN(channel),
      // interface/pgn.cpp (and the reader's own state, below)
      TEXT(pgn_event),
      TEXT(pgn_site),
      TEXT(pgn_date),
      TEXT(pgn_round),
      TEXT(pgn_white),
      TEXT(pgn_white_elo),
      TEXT(pgn_black),
      TEXT(pgn_black_elo),
      TEXT(pgn_result),
      PLAIN(play_value),
      // interface/opponent.cpp
      SCRIPTED(player_lists),
      SCRIPTED(special_player_books),
      SCRIPTED(special_player_personalities),
      // interface/settings.cpp
      PLAIN(personality_loading),
      // interface/output.cpp
      PLAIN(output_long),
      // interface/clockcmd.cpp
      PLAIN(end_on_forfeit),
      // evaluation/preeval.cpp
      PLAIN(last_trojan_check),
      PLAIN(trojan_clear_move),
      // search/search.cpp
      SCRIPTED(incheck_extension),
      SCRIPTED(onerep_extension),
      SCRIPTED(mate_extension),
      SCRIPTED(null_depth_min),
      SCRIPTED(null_depth_max),
      SCRIPTED(reduce_mindepth),
      SCRIPTED(reduce_value),
      PLAIN(trace),
      PLAIN(swindle),
      PLAIN(search_depth),
      PLAIN(search_nodes),
      PLAIN(search_move),
      PLAIN(tb_piece_limit),
      PLAIN(tb_search_limit),
      PLAIN(ponder_enabled),
      PLAIN(analyze_mode),
      PLAIN(annotate_mode),
      PLAIN(tournament_mode),
      // search/hash.cpp (the tables the script made are freed before)
      SCRIPTED(hash_table),
      PLAIN(hash_table_size),
      PLAIN(hash_size_log2),
      PLAIN(hash_mask),
      PLAIN(hash_table_bytes),
      SCRIPTED(pawn_hash_table),
      PLAIN(pawn_hash_table_size),
      PLAIN(pawn_hash_size_log2),
      PLAIN(pawn_hash_mask),
      PLAIN(pawn_hash_table_bytes),
      // interface/memorycmd.cpp
      PLAIN(adaptive_nps),
      PLAIN(adaptive_hsize_min),
      PLAIN(adaptive_hsize_max),
      PLAIN(adaptive_psize_min),
      PLAIN(adaptive_psize_max),
      PLAIN(tb_cache_bytes),
      SCRIPTED(tb_cache_buffer),
      // search/iterate.cpp
      PLAIN(early_exit_count),
      PLAIN(solution_count),
      PLAIN(solutions),
      PLAIN(solutions_avoid),
      // search/ponder.cpp
      TEXT(hint),
      PLAIN(ponder_moves),
      PLAIN(ponder_move_count),
      // search/time.cpp
      PLAIN(time_usage_percent),
      // search/root.cpp
      PLAIN(root_tb_draw),
      PLAIN(root_tb_no_stop),
      // book/book.cpp
      PLAIN(book_random),
      PLAIN(book_weight_freq),
      PLAIN(book_weight_learn),
      PLAIN(book_weight_eval),
      PLAIN(book_accept_mask),
      PLAIN(book_reject_mask),
      PLAIN(book_width),
      PLAIN(book_trigger),
      PLAIN(show_book),
      PLAIN(last_book_cluster),
      PLAIN(last_book_key),
      PLAIN(last_book_choices),
      // book/bookup.cpp
      PLAIN(book_sort_capacity),
      // book/learn.cpp
      PLAIN(learning),
      PLAIN(out_of_book_values),
      PLAIN(out_of_book_depths),
      PLAIN(learn_position_count),
      PLAIN(learn_cluster_offset),
      PLAIN(learn_position_key),
      PLAIN(learn_book_choices),
      PLAIN(engine_rating),
      PLAIN(opponent_rating),
      // tablebases/egtb.cpp
      PLAIN(tb_discovery),
      PLAIN(tb_memory_bytes),
      PLAIN(tb_enabled),
  };
}

// Command lines that change settings of every module, as a user types them;
// the special player's files are in folder.
std::vector<std::string> Script(const std::string &folder) {
  return {
      // interface/init.cpp
      "bookpath " + folder,
      "perspath " + folder,
      // interface/utility.cpp
      "ansi off",
      "batch on",
      "post",
      "channel 7 chess",
      // interface/output.cpp, interface/clockcmd.cpp
      "output long",
      "flag off",
      // interface/game.cpp
      "alarm off",
      "speech on",
      "resign 4",
      "draw decline",
      "kibitz 3",
      // search/search.cpp
      "extensions check 0.5",
      "extensions onerep 0.5",
      "extensions mate 0.5",
      "selective 1 2",
      "reduce mindepth 2",
      "reduce value 2",
      "sd 7",
      "sn 100000",
      "swindle off",
      "trace 3",
      // search/time.cpp
      "usage 20",
      // search/hash.cpp
      "hash 96K",
      "hashp 32K",
      // interface/memorycmd.cpp
      "adaptive 100K 64K 1M 32K 256K",
      "cache 2M",
      // book/book.cpp
      "bookw freq 0.5",
      "bookw eval 0.5",
      "bookw learn 0.5",
      // book/learn.cpp
      "learn 1",
      "rating 2300 2400",
      // interface/opponent.cpp
      "list GM +master",
      "list SP +special book special personality special",
  };
}

// A folder of the test's own with a special player's book and personality.
struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/ostrel-defaults-XXXXXX";
    if (mkdtemp(name)) path = name;
    for (const char *file : {"/special.bin", "/special.cpf"}) {
      FILE *made = fopen((path + file).c_str(), "w");
      if (made) fclose(made);
    }
  }
  ~Folder() {
    for (const char *file : {"/special.bin", "/special.cpf"}) remove((path + file).c_str());
    rmdir(path.c_str());
  }
};

// Each setting's bytes, a text's only up to its end.
std::vector<std::string> Snapshot(const std::vector<Setting> &settings) {
  std::vector<std::string> copies;
  for (const Setting &setting : settings) {
    const char *at = static_cast<const char *>(setting.at);
    copies.push_back(setting.kind == OVERWRITE_TEXT ? std::string(at, strnlen(at, setting.size))
                                                    : std::string(at, setting.size));
  }
  return copies;
}

void Overwrite(const Setting &setting) {
  if (setting.kind == OVERWRITE_BYTES) memset(setting.at, 0xa5, setting.size);
  if (setting.kind == OVERWRITE_TEXT)
    snprintf(static_cast<char *>(setting.at), setting.size, "changed");
}

TEST(StartupDefaults, EveryModuleGetsItsStartUpSettingsBack) {
  TestProcess *process = CurrentTestProcess();
  InitializeSharedData();
  const std::vector<Setting> settings = Settings();
  const std::vector<std::string> before = Snapshot(settings);

  const Folder folder;
  ASSERT_FALSE(folder.path.empty());
  testing::internal::CaptureStdout();
  for (const std::string &line : Script(folder.path)) {
    snprintf(command_line, sizeof(command_line), "%s", line.c_str());
    Option(process->root);
  }
  testing::internal::GetCapturedStdout();
  // The PGN reader stops inside a game, on a line with more to come.
  FILE *game = tmpfile();
  ASSERT_NE(game, nullptr);
  fputs("[Event \"Final\"]\n[Result \"1-0\"]\n1. e4 e5 {play 3} 2. Nf3 Nc6\n", game);
  rewind(game);
  ReadPGN(nullptr, PGN_NEXT);
  for (int i = 0; i < 4; i++) ReadPGN(game, PGN_NEXT);
  ASSERT_STREQ(command_line, "e5");
  const std::vector<std::string> scripted = Snapshot(settings);
  for (size_t i = 0; i < settings.size(); i++) {
    if (settings[i].kind == BY_SCRIPT) {
      EXPECT_NE(scripted[i], before[i]) << settings[i].name << ": the script missed it";
    }
  }
  for (const Setting &setting : settings) Overwrite(setting);

  // The tables that the hash commands made are the test's to free
  // (SetHashDefaults only forgets them).
  SharedFree(hash_table);
  SharedFree(pawn_hash_table);
  SetStartupDefaults();
  const std::vector<std::string> after = Snapshot(settings);
  for (size_t i = 0; i < settings.size(); i++)
    EXPECT_EQ(after[i] == before[i], true) << settings[i].name << " keeps what the script left";

  // The PGN reader counts lines from 0 again, and has no rest of a line to go on with.
  FILE *next = tmpfile();
  ASSERT_NE(next, nullptr);
  fputs("d4 d5\n", next);
  rewind(next);
  EXPECT_EQ(ReadPGN(next, PGN_LINE_NUMBER), 0);
  EXPECT_EQ(ReadPGN(next, PGN_NEXT), PGN_MOVE);
  EXPECT_STREQ(command_line, "d4");
  fclose(game);
  fclose(next);
}

}  // namespace
