// The settings commands, run through the parser on a test root block: time
// controls and their times, hash sizes, opponent settings, display switches.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "board_fixture.h"
#include "book/book.h"
#include "book/learn.h"
#include "evaluation/pawnhash.h"
#include "evaluation/terms.h"
#include "interface/init.h"
#include "interface/clockcmd.h"
#include "interface/consolecmd.h"
#include "interface/game.h"
#include "interface/gamecmd.h"
#include "interface/memorycmd.h"
#include "interface/opponent.h"
#include "interface/option.h"
#include "interface/pgn.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/numa.h"
#include "search/search.h"
#include "search/time.h"
#include "tablebases/egtb.h"

namespace {

// The time controls and every other shared setting as at start-up.
class CommandTest : public BoardTest {
 protected:
  // Runs before every test, so limits and time controls that one test leaves in the shared block
  // do not reach the next.
  void SetUp() override {
    BoardTest::SetUp();
    InitializeSharedData();
  }
  // Option() reads the global command_line, not an argument, and a line longer than that buffer is
  // cut. The tests expect 1 for a known command, even one refused for its numbers.
  int Run(const std::string &line) {
    snprintf(command_line, sizeof(command_line), "%s", line.c_str());
    return Option(tree_);
  }
};

// Each colon multiplies what stands before it by 60: 1:02:03 is (1 x 60 + 2) x 60 + 3 = 3723. A
// number without a colon is seconds. In "1:x5" the x is skipped, leaving 60 + 5 = 65, so a command
// that must refuse such text has to check it separately.
TEST(ParseTime, FieldsAreMinutesAndSeconds) {
  const std::pair<const char *, int> cases[] = {{"90", 90}, {"1:30", 90}, {"1:02:03", 3723},
                                                {"", 0},    {"0:30", 30}, {"1:x5", 65}};
  for (auto [text, value] : cases) EXPECT_EQ(ParseTime(text), value) << text;
}

// One command line and the settings it must leave. Times are in hundredths of a second, so five
// minutes are 30000.
struct TimeControlCase {
  const char *lines;  // ';' is not a separator here: each case is run line by line
  // engine is checked against both clocks, since a new time control gives the two sides the same
  // time. sudden_death is 0 for none, 1 when the primary control is sudden death and 2 when the
  // secondary one is.
  int moves, time, increment, sudden_death, remaining, engine, secondary_moves, secondary_time;
};

// A move count of 0 and "sd" both store 1000 moves. "level 0 2 12" thus becomes 1000 moves in 2 x
// 60 x 100 = 12000 with an increment of 12 x 100 = 1200. "level" repeats the primary control as
// the secondary one; "time 40 120 20 60 5" gives it values of its own, 20 moves in 60 x 6000 =
// 360000.
const TimeControlCase time_controls[] = {
    {"level 40 5 0", 40, 30000, 0, 0, 40, 30000, 40, 30000},
    {"level 0 2 12", 1000, 12000, 1200, 1, 1000, 12000, 1000, 12000},
    // xboard gives short bases as minutes:seconds.
    {"level 40 0:30 0", 40, 3000, 0, 0, 40, 3000, 40, 3000},
    {"level 0 1:30 2", 1000, 9000, 200, 1, 1000, 9000, 1000, 9000},
    // The increment is seconds with a fraction, as xboard sends it.
    {"level 0 0:40 0.4", 1000, 4000, 40, 1, 1000, 4000, 1000, 4000},
    {"level 40 5 2.25", 40, 30000, 225, 0, 40, 30000, 40, 30000},
    {"time sd 30", 1000, 180000, 0, 1, 1000, 180000, 1000, 180000},
    {"time 40 120 20 60 5", 40, 720000, 500, 0, 40, 720000, 20, 360000},
    {"time 40 120 20 60 0.5", 40, 720000, 50, 0, 40, 720000, 20, 360000},
    {"time 40 120 sd 30", 40, 720000, 0, 2, 40, 720000, 1000, 180000},
    {"time", 60, 180000, 0, 0, 60, 180000, 60, 180000},
};

TEST_F(CommandTest, TimeControlsSetEveryField) {
  // Settings are not reset between the cases. The bare "time" at the end follows a control with
  // sudden death, so it shows that the command starts from its own defaults, 60 moves in 30
  // minutes, and not from the control before it.
  for (const auto &c : time_controls) {
    EXPECT_EQ(Run(c.lines), 1) << c.lines;
    EXPECT_EQ(shared->tc_moves, c.moves) << c.lines;
    EXPECT_EQ(shared->tc_time, c.time) << c.lines;
    EXPECT_EQ(shared->tc_increment, c.increment) << c.lines;
    EXPECT_EQ(shared->tc_sudden_death, c.sudden_death) << c.lines;
    EXPECT_EQ(shared->tc_moves_remaining, c.remaining) << c.lines;
    EXPECT_EQ(shared->engine_time_remaining, c.engine) << c.lines;
    EXPECT_EQ(shared->opponent_time_remaining, c.engine) << c.lines;
    EXPECT_EQ(shared->tc_secondary_moves, c.secondary_moves) << c.lines;
    EXPECT_EQ(shared->tc_secondary_time, c.secondary_time) << c.lines;
  }
}

TEST_F(CommandTest, TimeControlMessagesSayWhatTheClockUses) {
  // The whole output is compared, so an added or missing line fails. A control by moves also
  // prints its secondary control, a game control does not, and an increment of 0 is left out.
  const std::pair<const char *, const char *> cases[] = {
      {"level 40 5 0",
       "40 moves/5 minutes primary time control\n40 moves/5 minutes secondary time control\n"},
      {"level 0 2 12", " game/2 minutes primary time control\nincrement 12 seconds.\n"},
      // Once "game/0 minutes" and "increment 0 seconds".
      {"level 0 0:30 0.5",
       " game/0 minutes 30 seconds primary time control\nincrement 0.5 seconds.\n"},
      {"level 40 1:30 2.25",
       "40 moves/1 minutes 30 seconds primary time control\n"
       "40 moves/1 minutes 30 seconds secondary time control\nincrement 2.25 seconds.\n"},
      {"time 40 120 20 60 0.5",
       "40 moves/120 minutes primary time control\n20 moves/60 minutes secondary time control\n"
       "increment 0.5 seconds.\n"},
  };
  for (auto [line, printed] : cases) {
    testing::internal::CaptureStdout();
    Run(line);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), printed) << line;
  }
}

TEST_F(CommandTest, ClockCommandsChangeOnlyTheClocks) {
  Run("level 40 5 0");
  // The meaning of "time" depends on xboard: when it is set, the number is the engine's clock in
  // hundredths of a second and the time control stays as it was, here the 5 minutes from "level".
  xboard = 1;
  Run("time 12345");
  Run("otime 678");
  EXPECT_EQ(shared->engine_time_remaining, 12345);
  EXPECT_EQ(shared->opponent_time_remaining, 678);
  EXPECT_EQ(shared->tc_time, 30000);
  xboard = 0;
  shared->engine_color = 0;
  // The arguments are white's and black's time in seconds, so 200 becomes the engine's 20000 and
  // 100 the opponent's 10000.
  Run("timeleft 100 200");  // the engine plays black
  EXPECT_EQ(shared->engine_time_remaining, 20000);
  EXPECT_EQ(shared->opponent_time_remaining, 10000);
  // Here the order is engine, then opponent, and the unit is minutes; with a colon it is hours and
  // minutes, so 1:30 is 90 minutes, or 540000.
  Run("clock 10 1:30");
  EXPECT_EQ(shared->engine_time_remaining, 60000);
  EXPECT_EQ(shared->opponent_time_remaining, 540000);
  Run("settc 12 5 7");
  EXPECT_EQ(shared->tc_moves_remaining, 12);
  EXPECT_EQ(shared->engine_time_remaining, 30000);
  EXPECT_EQ(shared->opponent_time_remaining, 42000);
}

TEST_F(CommandTest, ClockBelowTheOperatorReserveResetsIt) {
  Run("operator 1:05");
  EXPECT_EQ(shared->tc_operator_time, 6500);
  // A character that is no digit is refused, not skipped.
  Run("operator 1:x7");
  EXPECT_EQ(shared->tc_operator_time, 6500);
  Run("clock 2");  // 2 minutes, more than the reserve
  EXPECT_EQ(shared->tc_operator_time, 6500);
  // Set directly, so that the reserve is above the 0 that "clock 0" gives. The reserve is then
  // dropped to 0 with a message and not kept larger than the clock.
  shared->tc_operator_time = 7000;
  testing::internal::CaptureStdout();
  Run("clock 0");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shared->tc_operator_time, 0);
  EXPECT_NE(out.find("ERROR:  use \"operator n\" command to correct.\n"), std::string::npos);
}

// The side to move and the search's root say whom the engine plays against;
// the colour of its last search (engine_color) may be stale, so each case
// sets it to the opponent's.
struct ForfeitCase {
  // force and analyze mean that no side is being played, thinking and pondering that a search is
  // running. claim is the complete output expected, empty where nothing may be claimed.
  int force, analyze, thinking, pondering, wtm, root_wtm;
  const char *line, *claim;
};

const ForfeitCase forfeit_cases[] = {
    // Waiting for the opponent's move: the opponent is to move.
    {0, 0, 0, 0, 0, 0, "otime 1", ""},
    {0, 0, 0, 0, 0, 0, "otime 0", ""},
    {0, 0, 0, 0, 0, 0, "otime -1", "1-0 {Black ran out of time}\n"},
    {0, 0, 0, 0, 1, 1, "otime -1", "0-1 {White ran out of time}\n"},
    // A ponder search, and the search it becomes on a hit, run for the
    // engine while the game still has the opponent to move.
    {0, 0, 0, 1, 0, 1, "otime -1", "1-0 {Black ran out of time}\n"},
    {0, 0, 1, 0, 0, 1, "otime -1", "1-0 {Black ran out of time}\n"},
    // The engine's own search.
    {0, 0, 1, 0, 0, 0, "otime -1", "0-1 {White ran out of time}\n"},
    // No side played.
    {1, 0, 0, 0, 0, 0, "otime -1", ""},
    {0, 1, 0, 1, 0, 0, "otime -1", ""},
};

TEST_F(CommandTest, ForfeitIsClaimedPastZeroForTheSidePlayed) {
  xboard = 1;
  shared->display_options = 0xf40 & 3327;  // what protocol mode leaves
  for (const ForfeitCase &c : forfeit_cases) {
    force = c.force;
    analyze_mode = c.analyze;
    shared->thinking = c.thinking;
    shared->pondering = c.pondering;
    wtm = c.wtm;
    shared->root_wtm = c.root_wtm;
    // While a search runs, the engine's side is the root's side to move; otherwise the opponent is
    // to move and the engine has the other colour. In the third row black is to move without a
    // search, so the engine is white and the overrun clock gives "1-0".
    const int engine = c.thinking || c.pondering ? c.root_wtm : Flip(c.wtm);
    shared->engine_color = Flip(engine);
    testing::internal::CaptureStdout();
    Run(c.line);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.claim)
        << c.line << " force " << c.force << " analyze " << c.analyze << " thinking " << c.thinking
        << " pondering " << c.pondering << " wtm " << c.wtm;
  }
  // These are the conditions of the fourth row, which does produce a claim, so the silence that
  // follows comes from "flag off".
  force = analyze_mode = shared->thinking = shared->pondering = 0;
  wtm = 1;
  Run("flag off");
  testing::internal::CaptureStdout();
  Run("otime -1");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(CommandTest, SearchLimitsAndTimeSettings) {
  Run("st 2.5");
  EXPECT_EQ(shared->search_time_limit, 250);
  Run("sd 7");
  EXPECT_EQ(search_depth, 7);
  Run("depth 9");
  EXPECT_EQ(search_depth, 9);
  // An interface's "as deep as you go" is the deepest iteration.
  xboard = 1;
  Run("sd 100");
  EXPECT_EQ(search_depth, MAX_ITERATION_DEPTH);
  xboard = 0;
  ponder_enabled = 1;
  // The count does not fit in 32 bits, so it also shows that the number is read and stored at full
  // width. Setting a node limit switches pondering off.
  Run("sn 5000000000");
  EXPECT_EQ(search_nodes, 5000000000ull);
  EXPECT_EQ(ponder_enabled, 0);
  Run("sn 0");
  Run("sd 0");
  // A number beyond the range is clamped to 50 or -50 here, while the same command refuses text
  // that is no number.
  for (auto [line, value] : {std::pair{"usage 80", 50}, {"usage -80", -50}, {"usage 20", 20}}) {
    Run(line);
    EXPECT_EQ(time_usage_percent, value) << line;
  }
  Run("usage 0");
  Run("timebook 600 40");
  EXPECT_EQ(shared->timebook_factor, 0);
  EXPECT_EQ(shared->timebook_span, 0);
  Run("timebook 100 10");
  EXPECT_EQ(shared->timebook_factor, 100);
  EXPECT_EQ(shared->timebook_span, 10);
  Run("surplus 2");
  EXPECT_EQ(shared->tc_surplus_threshold, 12000);
}

// Every setting that a number of the cases below could reach.
std::vector<int64_t> NumberSettings() {
  // One flat list lets a test compare the settings at once before and after a command. A new
  // setting that a command takes as a number has to be added here, or a wrongly stored value would
  // go unseen.
  const SharedState &s = *shared;
  std::vector<int64_t> values = {s.tc_moves,
                                 s.tc_time,
                                 s.tc_increment,
                                 s.tc_sudden_death,
                                 s.tc_moves_remaining,
                                 s.engine_time_remaining,
                                 s.opponent_time_remaining,
                                 s.tc_secondary_moves,
                                 s.tc_secondary_time,
                                 s.tc_operator_time,
                                 s.tc_surplus_threshold,
                                 s.search_time_limit,
                                 s.move_number,
                                 null_depth_min,
                                 null_depth_max,
                                 reduce_mindepth,
                                 reduce_value,
                                 resign_score,
                                 resign_count,
                                 drawscore,
                                 kibitz_level};
  values.push_back(search_depth);
  values.push_back(int64_t(search_nodes));
  values.push_back(time_usage_percent);
  values.push_back(s.noise_level);
  values.push_back(engine_rating);
  values.push_back(channel);
  values.push_back(opponent_rating);
  values.push_back(trace);
  values.push_back(incheck_extension);
  values.push_back(mate_extension);
  // A term without a value array is skipped. A size of 0 stands for a single value, and for a
  // negative size its magnitude is the count.
  for (const EvalTerm &term : eval_terms)
    for (int i = 0; term.values && i < (term.size ? std::abs(term.size) : 1); i++)
      values.push_back(term.values[i]);
  return values;
}

// The clock ranges express thirty days in the unit the command reads: 43200 minutes, 2592000
// seconds or 259200000 hundredths. A "level" time with a colon is limited in seconds, hence the
// other range for "5:99999999999".
TEST_F(CommandTest, NumbersOutOfRangeAreRefusedWithTheirRange) {
  // Each once wrapped an int (an UndefinedBehaviorSanitizer report, or a
  // negative time or limit in the release build), or was read from its
  // leading digits.
  const std::pair<const char *, const char *> cases[] = {
      {"level 40 999999 0", "ERROR: level <stime> takes 0 to 43200\n"},
      {"level 40 1e300 0", "ERROR: level <stime> takes 0 to 43200\n"},
      {"level 40 5 99999999", "ERROR: level <inc> takes 0 to 2592000\n"},
      {"level 40 5:99999999999 0", "ERROR: level <stime> takes 0 to 2592000\n"},
      {"level 40x 5 0", "ERROR: level <nmoves> takes 0 to 10000\n"},
      {"level -1 5 0", "ERROR: level <nmoves> takes 0 to 10000\n"},
      {"time 40 99999999", "ERROR: time <minutes> takes 0 to 43200\n"},
      {"time 40 120 20 60 1e300", "ERROR: time <increment> takes 0 to 2592000\n"},
      {"settc 40 5 2147483647 5 0", "ERROR: settc <otime> takes 0 to 43200\n"},
      {"timeleft 2147483647 5", "ERROR: timeleft <wtime> takes -2592000 to 2592000\n"},
      {"otime 99999999999", "ERROR: otime takes -259200000 to 259200000\n"},
      {"clock 99999999", "ERROR: clock <ctime> takes 0 to 43200\n"},
      {"clock 5 1::30", "ERROR: clock <otime> takes 0 to 43200\n"},
      {"operator 99999999", "ERROR: operator takes 0 to 2592000\n"},
      {"operator 1:x5", "ERROR: operator takes 0 to 2592000\n"},
      {"surplus 999999", "ERROR: surplus takes 0 to 43200\n"},
      {"surplus 1e300", "ERROR: surplus takes 0 to 43200\n"},
      {"st 99999999", "ERROR: st takes 0 to 2592000\n"},
      {"st 5s", "ERROR: st takes 0 to 2592000\n"},
      {"sd 99999999999", "ERROR: sd takes 0 to 60\n"},
      {"sd -5", "ERROR: sd takes 0 to 60\n"},
      {"sd 61", "ERROR: sd takes 0 to 60\n"},
      {"depth 12x", "ERROR: depth takes 0 to 60\n"},
      {"sn -5", "ERROR: sn takes 0 to 9223372036854775807\n"},
      {"usage many", "ERROR: usage takes -50 to 50\n"},
      {"selective 2147483647 2", "ERROR: selective takes -1 to 64\n"},
      {"selective 2 3x", "ERROR: selective takes -1 to 64\n"},
      {"reduce value 2147483647", "ERROR: reduce value takes 0 to 260\n"},
      {"reduce mindepth 1e300", "ERROR: reduce mindepth takes 0 to 65\n"},
      {"extensions check 1e300", "ERROR: extensions takes 0 to 1\n"},
      {"extensions mate many", "ERROR: extensions takes 0 to 1\n"},
      {"noise -1", "ERROR: noise takes 0 to 2147483647\n"},
      {"noise 99999999999", "ERROR: noise takes 0 to 2147483647\n"},
      {"trace 5x", "ERROR: trace takes 0 to 60\n"},
      {"resign 2147483647", "ERROR: resign <pawns> takes 0 to 324\n"},
      {"resign 5 -1", "ERROR: resign <moves> takes 0 to 2147483647\n"},
      {"mn 2147483647", "ERROR: mn takes 1 to 1000\n"},
      {"reset 2147483647", "ERROR: reset takes 1 to 1000\n"},
      {"drawscore 2147483647", "ERROR: drawscore takes -32468 to 32468\n"},
      {"drawscore 1e3", "ERROR: drawscore takes -32468 to 32468\n"},
      {"whisper 2147483647", "ERROR: whisper takes 0 to 15\n"},
      {"whisper -1", "ERROR: whisper takes 0 to 15\n"},
      // 16 is the whisper bit: once a whisper at level 0.
      {"kibitz 16", "ERROR: kibitz takes 0 to 15\n"},
      {"rating 2700x 2500", "ERROR: rating <ostrel> takes 0 to 2147483647\n"},
      {"rating 2700 -1", "ERROR: rating <opponent> takes 0 to 2147483647\n"},
      {"channel 5x title", "ERROR: channel takes 0 to 2147483647\n"},
      {"evaluation 1 2147483648", "ERROR: evaluation <value> takes -32468 to 32468\n"},
      {"evaluation 1 100x", "ERROR: evaluation <value> takes -32468 to 32468\n"},
      {"evaluation 1x 100", "ERROR: evaluation <slot> takes 0 to 255\n"},
      {"evaluation 13 0 0 0 0 0 0 0 0 -2147483648",
       "ERROR: evaluation <value> takes -32468 to 32468\n"},
  };
  // One snapshot serves for all cases because none of them may change anything. That includes
  // lines whose first numbers are valid: "level 40 5 99999999" must not store the 40 moves or the
  // 5 minutes when the increment is refused.
  const std::vector<int64_t> before = NumberSettings();
  for (auto [line, usage] : cases) {
    testing::internal::CaptureStdout();
    Run(line);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(usage), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(NumberSettings(), before) << line;
  }
}

TEST_F(CommandTest, LongestClocksStillGiveSaneTimeLimits) {
  // Thirty days, ten thousand moves, the largest reserve and extras: every
  // product of the time allocation must fit (the sanitizer build checks).
  EXPECT_EQ(Run("level 10000 43200 2592000"), 1);
  // 43200 x 60 x 100 = 259200000. Nine times this value already exceeds a 32-bit int, so
  // multiplying it by a move count or a percentage needs a wider type or a division first.
  EXPECT_EQ(shared->tc_time, MAX_CLOCK_TIME);
  Run("operator 2592000");
  Run("timebook 500 30");
  Run("usage 50");
  for (int ponder : {0, 1})
    for (int sudden : {0, 1}) {
      ponder_enabled = ponder;
      shared->tc_sudden_death = sudden;
      TimeSet(SEARCH_NORMAL);
      EXPECT_GE(shared->time_limit, 1);
      EXPECT_LE(shared->time_limit, MAX_CLOCK_TIME);
      EXPECT_LE(shared->absolute_time_limit, MAX_CLOCK_TIME);
      TimeAdjust(0, 0);
      TimeAdjust(0, 1);
      EXPECT_LE(shared->engine_time_remaining, MAX_CLOCK_TIME);
      EXPECT_LE(shared->opponent_time_remaining, MAX_CLOCK_TIME);
    }
}

// The hash commands replace the global tables, which start out absent
// (SetHashDefaults); the tables they made are the test's to free.
class HashCommandTest : public CommandTest {
 protected:
  // The tables are freed before SetHashDefaults() resets the pointers, which would lose their
  // addresses. The null checks cover a test that made just one of the two.
  void TearDown() override {
    if (hash_table) SharedFree(hash_table);
    if (pawn_hash_table) SharedFree(pawn_hash_table);
    SetHashDefaults();
    CommandTest::TearDown();
  }
};

// A bucket takes 48 bytes and the count is rounded down to a power of two, as the mask, count - 1,
// needs: 100000 / 48 = 2083 gives 2048, and 1048576 / 48 = 21845 gives 16384. The pawn table works
// the same way with 40 bytes: 1048576 / 40 = 26214 gives 16384.
TEST_F(HashCommandTest, SizesRoundDownToPowersOfTwo) {
  const std::pair<const char *, uint64_t> cases[] = {
      {"hash 48K", 1024}, {"hash=100000", 2048}, {"hash 1m", 16384}, {"hash 49152", 1024}};
  for (auto [line, buckets] : cases) {
    Run(line);
    EXPECT_EQ(hash_table_size, buckets) << line;
    EXPECT_EQ(hash_mask, buckets - 1) << line;
    EXPECT_NE(hash_table, nullptr) << line;
  }
  Run("hashp 1M");
  EXPECT_EQ(pawn_hash_table_size, 16384u);
  EXPECT_EQ(pawn_hash_mask, 16383u);
}

TEST_F(HashCommandTest, RefusedAndFailedSizesKeepTheTable) {
  Run("hash 48K");
  HashEntry *table = hash_table;
  // One byte under the smallest size, 48K = 49152. Comparing the pointer as well as the count
  // shows that no new table took the place of the old one.
  Run("hash 49151");
  EXPECT_EQ(hash_table, table);
  EXPECT_EQ(hash_table_size, 1024u);
  // Far beyond any address space: the allocation fails and the old table stays.
  Run("hash 1048576MM");
  EXPECT_EQ(hash_table, table);
  EXPECT_EQ(hash_table_size, 1024u);
  Run("hashp 16K");
  PawnHashSlot *pawn = pawn_hash_table;
  Run("hashp 16383");
  Run("hashp 1048576MM");
  EXPECT_EQ(pawn_hash_table, pawn);
  EXPECT_EQ(pawn_hash_table_size, 256u);
  // Sizes of 3 x 2^62 bytes and more once wrapped to a 15-byte table with a huge mask.
  for (const char *size : {"18446744073709551615", "13194139533312M", "99999999999999999999M"}) {
    // The first size is 2^64 - 1. The second is 12 x 2^40, which with M becomes 12 x 2^60 = 3 x
    // 2^62 bytes. The third does not fit in 64 bits even before its M is applied.
    for (const char *command : {"hash", "hashp"}) Run(std::string(command) + " " + size);
    EXPECT_EQ(hash_table, table) << size;
    EXPECT_EQ(hash_table_size, 1024u) << size;
    EXPECT_EQ(hash_mask, 1023u) << size;
    EXPECT_EQ(pawn_hash_table, pawn) << size;
    EXPECT_EQ(pawn_hash_table_size, 256u) << size;
  }
}

TEST_F(HashCommandTest, MemoryAndThreadNumbersOutOfRangeAreRefused) {
  Run("hash 48K");
  Run("hashp 16K");
  const auto settings = [] {
    const SharedState &s = *shared;
    return std::vector<uint64_t>{
        hash_table_size,      pawn_hash_table_size,    tb_cache_bytes,
        uint64_t(tb_enabled), uint64_t(s.max_threads), uint64_t(s.smpmin),
        uint64_t(s.smpgroup), uint64_t(s.smproot),     uint64_t(s.smpnice)};
  };
  const std::pair<const char *, const char *> cases[] = {
      // Once 0 bytes, and the cache was switched off.
      {"cache -1", "ERROR: cache takes 0 to 268435456M\n"},
      {"cache 1e300", "ERROR: cache takes 0 to 268435456M\n"},
      {"cache 64MB", "ERROR: cache takes 0 to 268435456M\n"},
      {"hash 64x", "ERROR: hash takes 48K to 268435456M\n"},
      {"hash 1048576MM", "ERROR: hash takes 48K to 268435456M\n"},
      {"hashp -16K", "ERROR: hashp takes 16K to 268435456M\n"},
      // No table holds more than five men; refused before the tables are looked for.
      {"egtb 6", "ERROR: egtb takes 0 to 5\n"},
      {"egtb -1", "ERROR: egtb takes 0 to 5\n"},
      {"mt -1", "ERROR: mt takes 0 to 8\n"},
      {"smpmt 2x", "ERROR: smpmt takes 0 to 8\n"},
      {"smpmin 101", "ERROR: smpmin takes 0 to 100\n"},
      {"smpmin -1", "ERROR: smpmin takes 0 to 100\n"},
      {"smpgroup 0", "ERROR: smpgroup takes 1 to 8\n"},
      {"smpgroup 99999999999", "ERROR: smpgroup takes 1 to 8\n"},
      {"smproot 2", "ERROR: smproot takes 0 to 1\n"},
      {"smpnice yes", "ERROR: smpnice takes 0 to 1\n"},
  };
  const std::vector<uint64_t> before = settings();
  // The whole output is compared, so a refused line may print its range and nothing else. The
  // upper limit 268435456M is 2^28 x 2^20 = 2^48 bytes.
  for (auto [line, message] : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run(line), 1) << line;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), message) << line;
    EXPECT_EQ(settings(), before) << line;
  }
}

TEST_F(HashCommandTest, AdaptiveSizingStaysInItsRanges) {
  EXPECT_EQ(Run("adaptive 1 2 3"), 1);  // wrong count: usage only
  EXPECT_EQ(adaptive_nps, 0);
  // The arguments are the speed, then the smallest and largest hash size, then the same pair for
  // the pawn table. K means 1000 in the speed but 1024 in the sizes, so 100K is stored as 100000
  // while 1M becomes 1048576.
  Run("adaptive 100K 64K 1M 32K 256K");
  EXPECT_EQ(adaptive_nps, 100000);
  EXPECT_EQ(adaptive_hsize_max, 1048576u);
  Run("level 0 1 0");
  // The lower bounds are halved because a table is rounded down to a power of two: 65536 / 48 =
  // 1365 becomes 1024 buckets, or 49152 bytes, below the 64K asked for but above half of it.
  EXPECT_GE(hash_table_size * 48, 65536u / 2);
  EXPECT_LE(hash_table_size * 48, 1048576u);
  EXPECT_GE(pawn_hash_table_size * 40, 32768u / 2);
  EXPECT_LE(pawn_hash_table_size * 40, 262144u);
  // A range beyond any memory, or any word that is no size or speed, is
  // refused: the settings stay as they were.
  for (const char *line : {"adaptive 100K 13194139533312M 13194139533312M 32K 32K",
                           "adaptive 100K 64K 1M 32K -256K", "adaptive 1e300 64K 1M 32K 256K",
                           "adaptive 3000M 64K 1M 32K 256K", "adaptive 50K 64K 1MB 32K 256K"}) {
    // Among the refused arguments are a negative size, the unknown suffix "MB" and a speed of
    // 3000000000, which is more than a 32-bit int holds. The 50K of the last line must not be
    // stored although it is valid by itself.
    Run(line);
    EXPECT_EQ(adaptive_nps, 100000) << line;
    EXPECT_EQ(adaptive_hsize_max, 1048576u) << line;
    EXPECT_EQ(adaptive_psize_max, 262144u) << line;
  }
  Run("adaptive 1.5k 64K 1M 32K 256K");
  EXPECT_EQ(adaptive_nps, 1500);
  // Empty ranges and huge speeds must neither divide by zero nor wrap.
  Run("adaptive 2147M 64K 64K 32K 32K");
  // Each range has equal ends, so its width is 0, and 2147M is 2147000000, just below the int
  // limit of 2147483647. For the pawn table 32768 / 40 = 819 gives 512 slots.
  Run("level 0 60 0");
  EXPECT_EQ(hash_table_size, 1024u);  // 64K rounds down to 48K
  EXPECT_EQ(pawn_hash_table_size, 512u);
}

struct RatingCase {
  const char *line;
  int computer;
  int drawscore;
};

TEST_F(CommandTest, RatingsSetTheDrawScore) {
  // The draw score follows the engine's rating less the opponent's: 50 gives 1, 200 gives -20, 400
  // gives -30, 600 gives -50, and an engine 100 points weaker gets 20. Against a computer the same
  // 100 points give 1.
  const RatingCase cases[] = {{"rating 2700 2500", 0, -20}, {"rating 0 0", 0, -20},
                              {"rating 2300 2400", 0, 20},  {"rating 2500 2450", 0, 1},
                              {"rating 2800 2400", 0, -30}, {"rating 3000 2400", 0, -50},
                              {"rating 2300 2400", 1, 1}};
  for (const auto &c : cases) {
    shared->computer_opponent = c.computer;
    Run(c.line);
    EXPECT_EQ(drawscore, c.drawscore) << c.line;
  }
  // Zeros are replaced by default ratings; their difference of 200 is why this line gives -20 in
  // the table.
  Run("rating 0 0");
  EXPECT_EQ(engine_rating, 2500);
  EXPECT_EQ(opponent_rating, 2300);
}

TEST_F(CommandTest, NamesAreLookedUpInTheLists) {
  Run("list GM clear");
  Run("list GM +bigname +bigname +Capital");
  EXPECT_EQ(player_lists[3][0] != nullptr && player_lists[3][1] != nullptr, true);
  // Values other than those a GM match sets, so that a match shows as 6 and 3. With white to move
  // the opponent is taken to be White, and the engine's name goes to pgn_black.
  resign_score = 9;
  book_width = 5;
  wtm = 1;
  Run("name BigName");
  EXPECT_STREQ(pgn_white, "BigName");
  EXPECT_EQ(std::string(pgn_black).rfind("Ostrel ", 0), 0u);
  EXPECT_EQ(resign_score, 6);
  EXPECT_EQ(book_width, 3);
  resign_score = 9;
  Run("name capital");  // stored with a capital, never matches
  EXPECT_EQ(resign_score, 9);
  Run("list GM -bigname -bigname -Capital");
  Run("name bigname");
  EXPECT_EQ(resign_score, 9);
}

TEST_F(CommandTest, SpecialPlayerPathsAreBounded) {
  Run("list SP clear");
  testing::internal::CaptureStdout();
  Run("list SP book x");  // no player added yet
  EXPECT_NE(testing::internal::GetCapturedStdout().find("+/- flag"), std::string::npos);
  std::string long_name(120, 'n');
  Run("list SP +" + long_name + " book " + long_name);  // cannot open: refused
  // The player is kept although the book could not be opened, so a slot is filled while its book
  // pointer stays null. The assertion on slot prevents a read past the array if no player was
  // added.
  int slot = 0;
  while (slot < PLAYER_LIST_SIZE && !player_lists[5][slot]) slot++;
  ASSERT_LT(slot, PLAYER_LIST_SIZE);
  EXPECT_EQ(special_player_books[slot], nullptr);
  Run("list SP clear");
}

TEST_F(CommandTest, DrawOfferAgainstOurOwnIsAgreed) {
  engine_draw_offer = 0;
  opponent_draw_offer = 0;
  // The "*" of an unfinished game must survive the opponent's offer alone; the result changes once
  // the engine has an offer open too.
  snprintf(pgn_result, PGN_TAG_SIZE, "*");
  Run("draw");
  EXPECT_EQ(opponent_draw_offer, 1);
  EXPECT_STREQ(pgn_result, "*");
  engine_draw_offer = 1;
  testing::internal::CaptureStdout();
  Run("draw");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("1/2-1/2 {Draw agreed}\n"),
            std::string::npos);
  EXPECT_STREQ(pgn_result, "1/2-1/2");
  // Under xboard the game ends when both sides offer: the offer is sent
  // back, never a claim the interface would judge false.
  xboard = 1;
  snprintf(pgn_result, PGN_TAG_SIZE, "*");
  testing::internal::CaptureStdout();
  Run("draw");
  const std::string answer = testing::internal::GetCapturedStdout();
  xboard = 0;
  EXPECT_NE(answer.find("offer draw\n"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("Draw agreed"), std::string::npos) << answer;
  EXPECT_STREQ(pgn_result, "1/2-1/2");
  engine_draw_offer = 0;
  opponent_draw_offer = 0;
  Run("draw decline");
  EXPECT_EQ(accept_draws, 0);
  Run("draw accept");
  EXPECT_EQ(accept_draws, 1);
}

TEST_F(CommandTest, ChannelTitleIsCutAndCleaned) {
  channel = 5;
  // Channel 0 sets the title and leaves the current number. The asterisks are dropped, and 29 of
  // the 60 x's remain, which makes 31 characters in all.
  Run("channel 0 a*b*" + std::string(60, 'x'));
  EXPECT_EQ(channel, 5);
  EXPECT_EQ(std::string(channel_title), "ab" + std::string(29, 'x'));
  Run("channel 7");
  EXPECT_EQ(channel, 7);
  EXPECT_STREQ(channel_title, "");
}

TEST_F(CommandTest, DisplaySwitchesFollowTheirMatchingOrder) {
  // The numbers are the options before and after the command. "mo" matches the move-number switch,
  // 0x40, while the full word "moves" sets 0x20; a bare "no" changes nothing. "nogeneral" clears
  // 0x1000 together with 0x80.
  const std::tuple<const char *, int, int> cases[] = {
      {"display mo", 0, 0x40},  {"display moves", 0x40, 0x60}, {"display no", 0x60, 0x60},
      {"display notime", 1, 0}, {"display general", 0, 0x80},  {"display nogeneral", 0x1080, 0}};
  for (auto [line, before, after] : cases) {
    shared->display_options = before;
    Run(line);
    EXPECT_EQ(shared->display_options, after) << line;
  }
  // 0x41 is the time bit, 0x01, and the move-number bit, 0x40, so just these two switches are
  // listed.
  shared->display_options = 0x41;
  testing::internal::CaptureStdout();
  Run("display *");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "display time for moves\ndisplay move numbers in variations.\n");
}

TEST_F(CommandTest, PathsTakeTheTextInsideParentheses) {
  // The commands overwrite the global tbpath, so its value is saved here and restored at the end
  // for later tests.
  char saved[PATH_SIZE];
  snprintf(saved, sizeof(saved), "%s", tbpath);
  Run("tbpath=(/a/b;/c/d)");
  EXPECT_STREQ(tbpath, "/a/b;/c/d");
  Run("tbpath (/x/y");
  EXPECT_STREQ(tbpath, "/a/b;/c/d");
  Run("tbpath /tb/one");
  EXPECT_STREQ(tbpath, "/tb/one");
  Run("tbpat /tb/two");  // an abbreviation stores nothing
  EXPECT_STREQ(tbpath, "/tb/one");
  snprintf(tbpath, sizeof(tbpath), "%s", saved);
}

TEST_F(CommandTest, PgnTagsKeepWordsAndFitTheirBuffers) {
  Run("pgn Event Club Open");
  EXPECT_STREQ(pgn_event, "Club Open");
  Run("pgn Round 3 extra");
  EXPECT_STREQ(pgn_round, "3");
  // The forty words come to 10 x 6 + 30 x 7 = 270 characters with their spaces, more than a tag
  // buffer holds, so the text is cut to leave room for the terminating zero.
  std::string many;
  for (int i = 0; i < 40; i++) many += " word" + std::to_string(i);
  Run("pgn Site" + many);
  EXPECT_EQ(strlen(pgn_site), size_t(PGN_TAG_SIZE - 1));
  FILE *file = tmpfile();
  WritePGNTagValue(file, "a \"quoted\" \\ name");
  // C requires a repositioning call between writing to a stream and reading from it.
  rewind(file);
  char text[64] = {};
  fread(text, 1, sizeof(text) - 1, file);
  fclose(file);
  // In the written text each quote and the backslash have one backslash in front, as a PGN string
  // needs.
  EXPECT_STREQ(text, "a \\\"quoted\\\" \\\\ name");
}

}  // namespace
