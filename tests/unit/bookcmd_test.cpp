// The book commands as the parser runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board_fixture.h"
#include "book/book.h"
#include "book/bookio.h"
#include "book/learn.h"
#include "interface/init.h"
#include "interface/option.h"
#include "search/search.h"

namespace {

// Keeps one set of globals through a test, so a command sees what earlier ones in the same test
// left behind. The engine's own open book is set aside meanwhile.
class BookCommandTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    state_->display_options = 3327;
    saved_book_ = book_file;
    book_file = nullptr;
  }
  void TearDown() override {
    // A book still open here belongs to the test. It must be closed before the saved pointer is
    // put back, or the owner's file would be closed instead.
    if (book_file) fclose(book_file);
    book_file = saved_book_;
    // These are the values NumbersOutOfRangeAreRefused expects to find, so a test that changes
    // them can't disturb it. The book width is not among them.
    book_weight_freq = book_weight_learn = 1.0f;
    book_weight_eval = 0.1f;
    tournament_mode = 0;
    show_book = 0;
    learning = 7;
    BoardTest::TearDown();
  }
  // Runs the line; returns what it printed.
  std::string Run(const std::string &line) {
    // The line is passed as an argument, not as the format, so a per cent sign in it is copied
    // literally.
    snprintf(command_line, sizeof(command_line), "%s", line.c_str());
    testing::internal::CaptureStdout();
    // Option returns 1 for refused lines as well as for obeyed ones; only the printed text and the
    // globals tell them apart.
    EXPECT_EQ(Option(tree_), 1) << line;
    return testing::internal::GetCapturedStdout();
  }
  FILE *saved_book_ = nullptr;
};

}  // namespace

// The rows run in order and build on each other: the frequency of 0.5 set by the first is still
// expected four rows later. An unknown weight name changes nothing, a bare "mode" only reports,
// and an unknown mode prints the usage and then falls back to normal mode with its weights.
TEST_F(BookCommandTest, WeightsAndModes) {
  struct Case {
    const char *line;
    const char *printed;
    float freq, eval, learn;
    int tournament;
  } cases[] = {
      {"bookw freq 0.5", "", 0.5f, 0.1f, 1.0f, 0},
      {"bookw eval 0.25", "", 0.5f, 0.25f, 1.0f, 0},
      {"bookw learn 2", "", 0.5f, 0.25f, 2.0f, 0},
      {"bookw other 9", "", 0.5f, 0.25f, 2.0f, 0},
      {"bookw",
       "frequency (freq)..............0.50\nstatic evaluation (eval)......0.25\nlearning "
       "(learn)..............2.00\n",
       0.5f, 0.25f, 2.0f, 0},
      {"mode match", "normal mode, match book weights.\n", 0.2f, 0.1f, 1.0f, 0},
      {"mode tournament",
       "use 'settc' command if a game is restarted after ostrel\nhas been terminated for any "
       "reason.\ntournament mode.\n",
       0.2f, 0.1f, 1.0f, 1},
      {"mode", "tournament mode.\n", 0.2f, 0.1f, 1.0f, 1},
      {"mode sideways", "usage:  mode normal|match|tournament\nnormal mode.\n", 1.0f, 0.5f, 1.0f,
       0},
      {"mode normal", "normal mode.\n", 1.0f, 0.5f, 1.0f, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Run(c.line), c.printed) << c.line;
    EXPECT_FLOAT_EQ(book_weight_freq, c.freq) << c.line;
    EXPECT_FLOAT_EQ(book_weight_eval, c.eval) << c.line;
    EXPECT_FLOAT_EQ(book_weight_learn, c.learn) << c.line;
    EXPECT_EQ(tournament_mode, c.tournament) << c.line;
  }
}

TEST_F(BookCommandTest, ShowAndLearn) {
  EXPECT_EQ(Run("show book"), "show book statistics\n");
  EXPECT_EQ(show_book, 1);
  EXPECT_EQ(Run("show b"), "don't show book statistics\n");
  EXPECT_EQ(show_book, 0);
  EXPECT_EQ(Run("show"), "usage:  show book\n");
  // The number is a set of bits, 1 for book learning and 2 for result learning. Giving 1 therefore
  // also switches result learning off.
  EXPECT_EQ(Run("learn 1"), "book learning enabled\nresult learning disabled\n");
  EXPECT_EQ(learning, 1);
  EXPECT_EQ(Run("learn 2"), "book learning disabled\nresult learning enabled\n");
  // A second argument makes the command do nothing and print nothing, so the 2 from the line
  // before stays.
  EXPECT_EQ(Run("learn 1 2"), "");
  EXPECT_EQ(learning, 2);
  EXPECT_EQ(Run("learn clear"), "") << "no book, nothing to clear";
  EXPECT_EQ(learning, 2);
}

TEST_F(BookCommandTest, LearnClearRewritesTheOpenBook) {
  book_file = tmpfile();
  // Only entry 9 is filled, and it points to the first byte after the index, where the count word
  // goes.
  for (int i = 0; i < BOOK_CLUSTERS; i++)
    fwrite(BookOut32(i == 9 ? int(BOOK_INDEX_BYTES) : -1), 1, 4, book_file);
  const BookPosition record = {uint64_t(9) << 49 | 5, 0x80000002u, 0.75f};
  fwrite(BookOut32(1), 1, 4, book_file);
  BookClusterOut(book_file, 1, &record);
  fwrite(BookOut32(22 * 65536), 1, 4, book_file);
  fflush(book_file);
  Run("learn cl");
  // Stops the test if the cluster can't be read, since book_buffer would then hold something else.
  ASSERT_EQ(BookReadCluster(book_file, int(BOOK_INDEX_BYTES)), 1);
  EXPECT_EQ(book_buffer[0].learn_value, 0.0f);
  // Only the learned value is cleared; the status and play count share the neighbouring word and
  // must survive. The version word behind the records must too.
  EXPECT_EQ(book_buffer[0].status_played, 0x80000002u);
  EXPECT_EQ(BookCheckVersion(book_file), 1);
}

TEST_F(BookCommandTest, TheBookLinesReachTheBuilder) {
  EXPECT_EQ(Run("book create"),
            "usage:  <binfile> create <pgn-filename> maxply [minplay] [win/lose %]\n");
  EXPECT_EQ(Run("books create nowhere.pgn 20"), "file nowhere.pgn does not exist.\n");
  EXPECT_EQ(Run("book width 4"), "choose from 4 best moves.\n");
  EXPECT_EQ(book_width, 4);
  // TearDown doesn't restore the width, and a later test expects 5.
  book_width = 5;
}

TEST_F(BookCommandTest, NumbersOutOfRangeAreRefused) {
  // The values lie just outside a range, far outside it, or carry trailing text as in "1x". The
  // create lines name a missing PGN file yet report the number, so arguments are checked before
  // the file is.
  const std::pair<const char *, const char *> cases[] = {
      // Once "choose from 1215752191 best moves."
      {"book width 99999999999", "ERROR: book width takes 1 to 2147483647\n"},
      {"book width 0", "ERROR: book width takes 1 to 2147483647\n"},
      {"book trigger 99999999999", "ERROR: book trigger takes 0 to 2147483647\n"},
      {"book trigger -3", "ERROR: book trigger takes 0 to 2147483647\n"},
      {"book random 1x", "ERROR: book random takes 0 to 2147483647\n"},
      {"book create nowhere.pgn 0", "ERROR: create <maxply> takes 1 to 2147483647\n"},
      {"book create nowhere.pgn 20 -1", "ERROR: create <minplay> takes 0 to 2147483647\n"},
      {"book create nowhere.pgn 20 0 1e300", "ERROR: create <win/lose %> takes 0 to 1000\n"},
      {"bookw freq 1e300", "ERROR: bookw takes 0 to 1000\n"},
      {"bookw eval -1", "ERROR: bookw takes 0 to 1000\n"},
      {"learn 8", "ERROR: learn takes 0 to 7\n"},
      {"learn x", "ERROR: learn takes 0 to 7\n"},
  };
  for (auto [line, message] : cases) {
    EXPECT_EQ(Run(line), message) << line;
    // A refused line must leave the settings as they were, not store a clamped or wrapped number
    // first.
    EXPECT_EQ(book_width, 5) << line;
    EXPECT_EQ(book_trigger, 20) << line;
    EXPECT_EQ(book_random, 1) << line;
    EXPECT_EQ(book_weight_freq, 1.0f) << line;
    EXPECT_EQ(book_weight_eval, 0.1f) << line;
    EXPECT_EQ(learning, 7) << line;
  }
}
