/*
 * Builds opening books from short PGN texts or test data and checks both what the book command
 * prints and which records end up in the book. A test usually calls Build(), which writes
 * games.pgn and runs BookUp() through Command(), then looks a move up by passing Key() to
 * Record(). The helpers share tree_, book_buffer, the open book_file and a scratch working
 * directory. Some tests lower book_sort_capacity or the file-size limit to force many sort runs or
 * a failed build, and compare the book byte for byte with an earlier one.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/make.h"
#include "book/book.h"
#include "book/bookio.h"
#include "book/bookup.h"
#include "interface/init.h"
#include "interface/input.h"
#include "board_fixture.h"

namespace {

// A file that cannot be opened gives an empty string and no error, so a comparison with known
// contents also fails when the file is missing.
std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The line feed after more_tags makes the blank line between tags and moves, so additional tags
// must end with their own line feed.
std::string Game(const std::string &result, const std::string &moves,
                 const std::string &more_tags = "") {
  return "[Event \"t\"]\n[Site \"s\"]\n[Result \"" + result + "\"]\n" + more_tags + "\n" + moves +
         "\n\n";
}

}  // namespace

class BookUpTest : public BoardTest {
 protected:
  // mkdtemp() replaces the X's in place, so this must be a writable array; afterwards it holds the
  // real name, which TearDown() needs.
  char directory_[64] = "/tmp/ostrel-bookup-XXXXXX";
  char previous_[4096] = "";
  FILE *saved_book_ = nullptr, *saved_books_ = nullptr;

  void SetUp() override {
    BoardTest::SetUp();
    ASSERT_NE(getcwd(previous_, sizeof(previous_)), nullptr);
    ASSERT_NE(mkdtemp(directory_), nullptr);
    ASSERT_EQ(chdir(directory_), 0);
    saved_book_ = book_file;
    saved_books_ = books_file;
    // Null handles let a test see from book_file whether a build opened a book, and keep
    // TearDown() from closing a handle that was open before.
    book_file = books_file = nullptr;
  }
  // The process leaves the scratch directory before deleting it; otherwise the next test's
  // getcwd() would fail in a directory that is gone.
  void TearDown() override {
    if (book_file) fclose(book_file);
    book_file = saved_book_;
    books_file = saved_books_;
    ASSERT_EQ(chdir(previous_), 0);
    std::filesystem::remove_all(directory_);
    BoardTest::TearDown();
  }
  // Runs the book command with words; returns what it printed.
  std::string Command(std::vector<std::string> words) {
    // The pointers lead into words, which was passed by value, so they stay valid during the call
    // and a word changed in place does not alter the caller's strings.
    std::vector<char *> args;
    for (std::string &word : words) args.push_back(word.data());
    testing::internal::CaptureStdout();
    BookUp(tree_, static_cast<int>(args.size()), args.data());
    return testing::internal::GetCapturedStdout();
  }
  // The word before "create" selects the output: "book" writes book.bin, "books" writes books.bin.
  // The strings in more follow maxply, so {"2", "50"} gives "book create games.pgn 20 2 50", a
  // minimum count of 2 and a win/lose limit of 50%.
  std::string Build(const std::string &pgn, const std::string &maxply,
                    std::vector<std::string> more = {}, const std::string &word = "book") {
    Write("games.pgn", pgn);
    std::vector<std::string> words = {word, "create", "games.pgn", maxply};
    words.insert(words.end(), more.begin(), more.end());
    return Command(words);
  }
  // The book key of the last of moves, played from the start position.
  uint64_t Key(std::vector<std::string> moves) {
    initial_position[0] = 0;
    InitializeChessBoard(&tree_->status[0]);
    int side = white;
    uint64_t key = 0;
    for (std::string &text : moves) {
      const int move = InputMove(tree_, text.data(), 0, side, 1, 0);
      EXPECT_NE(move, 0) << text;
      const uint64_t before = tree_->position.hash_key;
      MakeMove(tree_, 0, move, side);
      // The state after a move at ply 0 is in status[1]; copying it down lets the next move be
      // read and made at ply 0 again.
      tree_->status[0] = tree_->status[1];
      key = BookKey(before, tree_->position.hash_key, wtm_random[side]);
      side = Flip(side);
    }
    InitializeChessBoard(&tree_->status[0]);
    return key;
  }
  // The record of key in the open book, or one with key 0.
  BookPosition Record(FILE *file, uint64_t key) {
    // The cluster is read into the global book_buffer, which the next call overwrites, so the
    // record is returned by value. Several moves share a cluster, hence the comparison of full
    // keys. Tests read a returned key of 0 as "not in the book".
    const int count = BookReadCluster(file, BookReadIndexEntry(file, key));
    for (int i = 0; i < count; i++)
      if (book_buffer[i].key == key) return book_buffer[i];
    return BookPosition{0, 0, 0.0f};
  }
  // Files of the directory that no build should leave: its run files and
  // its new book under a temporary name.
  int Leftovers() {
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      // Any other name adds one, so a test that puts files of its own here must remove them before
      // it expects 0.
      files += name != "games.pgn" && name != "book.bin" && name != "books.bin";
    }
    return files;
  }
};

// The keys are neighbours as unsigned numbers, but read as signed ones 0x8000000000000000 is the
// smallest value there is, so a signed comparison would return the opposite results.
TEST(BookUpCompare, UnsignedKeyOrder) {
  BookSortRecord low = {0x7fffffffffffffffULL, 0, 0}, high = {0x8000000000000000ULL, 0, 0};
  EXPECT_EQ(BookUpCompare(&low, &high), -1);
  EXPECT_EQ(BookUpCompare(&high, &low), 1);
  EXPECT_EQ(BookUpCompare(&low, &low), 0);
}

// The other tests take their expected keys from Key() itself, so a change to the random tables or
// to BookKey() could pass them unnoticed; the fixed value catches it.
TEST_F(BookUpTest, TheBookKeyOfE4FromTheEngineTables) {
  EXPECT_EQ(Key({"e4"}), 0xa2d1e95ee01ff40dULL);
  EXPECT_EQ(Key({"e4"}) >> 48, Key({"d4"}) >> 48) << "moves of one position share a cluster";
}

// The moves add up to 4 + 4 + 4 + 2 = 14. 1. e4 occurs in three games with three different
// results, so its record counts 3 and has all three result flags, while one game's "!?" sets both
// BOOK_GOOD and BOOK_BAD.
TEST_F(BookUpTest, CountsResultsAndMarks) {
  const std::string out =
      Build(Game("1-0", "1. e4!? e5 2. Nf3 Nc6 1-0") + Game("0-1", "1. e4 e5 2. Nf3!! Nf6 0-1") +
                Game("1/2-1/2", "1. e4 e5 2. Nf3 d6 1/2-1/2") + Game("*", "1. d4 d5 *"),
            "20");
  EXPECT_NE(out.find("parsed 14 moves (4 games)."), std::string::npos) << out;
  ASSERT_NE(book_file, nullptr);
  const BookPosition e4 = Record(book_file, Key({"e4"}));
  EXPECT_EQ(BookPlayed(e4.status_played), 3);
  EXPECT_EQ(BookStatus(e4.status_played),
            BOOK_GOOD | BOOK_BAD | BOOK_WHITE_WON | BOOK_BLACK_WON | BOOK_DRAWN);
  const BookPosition nf3 = Record(book_file, Key({"e4", "e5", "Nf3"}));
  EXPECT_EQ(BookPlayed(nf3.status_played), 3);
  // Nf3 also carries result flags from its three games; the mask 0x1f keeps them out, so the "!!"
  // mark is compared alone.
  EXPECT_EQ(BookStatus(nf3.status_played) & 0x1f, BOOK_VERY_GOOD);
  const BookPosition d4 = Record(book_file, Key({"d4"}));
  EXPECT_EQ(BookStatus(d4.status_played), BOOK_WHITE_WON | BOOK_BLACK_WON)
      << "an undecided game counts for both";
  EXPECT_EQ(Leftovers(), 0);
}

TEST_F(BookUpTest, PlyLimitAndIllegalMoves) {
  const std::string out =
      Build(Game("1-0", "1. e4 e5 2. Nf3 Nc6 3. Qh8 a6 1-0") +
                Game("1-0",
                     "1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 O-O 6. Nf3 h6 "
                     "7. Bh4 b6 8. Qh8 Bb7 1-0"),
            "10");
  EXPECT_NE(out.find("found 1 errors during parsing."), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR!  move 3: Qh8 is illegal"), std::string::npos) << out;
  // Plies 11 to 16 of the second game, the illegal one included, are only discarded.
  EXPECT_NE(out.find("discarded 6 moves (maxply=10)."), std::string::npos) << out;
  // Four moves of the first game precede the illegal Qh8, and the second game gives its first ten
  // plies: 4 + 10 = 14. The a6 after Qh8 is not counted, since the illegal move ends the replay of
  // its game.
  EXPECT_NE(out.find("parsed 14 moves (2 games)."), std::string::npos) << out;
  EXPECT_EQ(BookPlayed(Record(book_file, Key({"e4", "e5", "Nf3", "Nc6"})).status_played), 1);
  EXPECT_EQ(Record(book_file,
                   Key({"d4", "d5", "c4", "e6", "Nc3", "Nf6", "Bg5", "Be7", "e3", "O-O", "Nf3"}))
                .key,
            0u);
}

// Castling written with zeros that cannot be played is the move named, not
// passed over as a number, which would blame the next move.
TEST_F(BookUpTest, UnplayableCastlingWithZerosIsNamed) {
  const std::string out = Build(
      Game("1-0", "1. e4 e5 2. 0-0 Nc6 1-0") + Game("1-0", "1. d4 d5 2. 0-0-0+ Nc6 1-0"), "10");
  EXPECT_NE(out.find("found 2 errors during parsing."), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR!  move 2: 0-0 is illegal"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR!  move 2: 0-0-0+ is illegal"), std::string::npos) << out;
  EXPECT_NE(out.find("parsed 4 moves (2 games)."), std::string::npos) << out;
}

// 1. Nc3 Nc6 occurs once, so both moves fall to the minimum of 2. The a3 and h3 games are frequent
// enough to reach the win/lose filter, where 1. h3, with 2 wins and 4 losses, still passes at 50%.
TEST_F(BookUpTest, MinimumCountAndWinLoseFilters) {
  std::string pgn;
  for (const char *result : {"1-0", "0-1", "0-1", "0-1"}) pgn += Game(result, "1. a3 a6");
  for (const char *result : {"1-0", "1-0", "0-1", "0-1", "0-1", "0-1"})
    pgn += Game(result, "1. h3 h6");
  pgn += Game("1-0", "1. Nc3 Nc6");
  const std::string out = Build(pgn, "20", {"2", "50"});
  EXPECT_NE(out.find("discarded 2 moves (minplayed=2)."), std::string::npos) << out;
  // 1. a3 (1 win, 3 losses) and 1... a6 (3 wins, 1 loss) against 1... h6 (4, 2): a3 goes.
  EXPECT_NE(out.find("discarded 1 moves (win/lose=50.0%)."), std::string::npos) << out;
  EXPECT_EQ(Record(book_file, Key({"a3"})).key, 0u);
  EXPECT_EQ(BookPlayed(Record(book_file, Key({"h3"})).status_played), 6);
  EXPECT_EQ(Record(book_file, Key({"Nc3"})).key, 0u);
}

// The second game has no Site or Result tag. If "SubResult" were taken for Result, 1. d4 would be
// entered as a win for Black.
TEST_F(BookUpTest, GamesWithoutASiteTagAndTheEndToken) {
  // Tags whose names merely contain Site or Result are neither.
  const std::string pgn =
      Game("1-0", "1. e4 e5") +
      "[Event \"no site\"]\n[EventSite \"Club\"]\n[SubResult \"0-1\"]\n\n1. d4 d5\n\n" +
      "[Event \"last\"]\n[Site \"s\"]\nend\n1. c4 c5\n";
  const std::string out = Build(pgn, "20");
  EXPECT_NE(out.find("parsed 4 moves (2 games)."), std::string::npos) << out;
  EXPECT_EQ(BookStatus(Record(book_file, Key({"d4"})).status_played), BOOK_WHITE_WON)
      << "the result of the game before";
  EXPECT_EQ(Record(book_file, Key({"c4"})).key, 0u) << "reading ended at \"end\"";
}

// In a start book the count field holds the number from {play n}, which belongs to the move just
// before the comment, and not the number of games: Nf3 is played in both games and still reads 0.
TEST_F(BookUpTest, StartBookCarriesPlayValues) {
  Build(Game("1-0", "1. e4 {play 40} e5 2. Nf3 Nc6") + Game("1-0", "1. e4 e5 {play 7} 2. Nf3 Nc6"),
        "20", {}, "books");
  ASSERT_EQ(access("books.bin", F_OK), 0);
  ASSERT_NE(book_file, nullptr) << "the new file becomes book_file whatever its name";
  EXPECT_EQ(BookPlayed(Record(book_file, Key({"e4"})).status_played), 40);
  EXPECT_EQ(BookPlayed(Record(book_file, Key({"e4", "e5"})).status_played), 7);
  EXPECT_EQ(BookPlayed(Record(book_file, Key({"e4", "e5", "Nf3"})).status_played), 0);
}

TEST_F(BookUpTest, FenGamesReplayFromTheirOwnPositionOnly) {
  const std::string out = Build(Slurp(std::string(OSTREL_TEST_DATA) + "/pgn_special.pgn"), "200");
  EXPECT_NE(out.find("found 0 errors during parsing."), std::string::npos) << out;
  EXPECT_NE(out.find("book contains 55 unique positions."), std::string::npos) << out;
  // Only the game after the FEN games begins with 1. e4 from the normal position.
  EXPECT_EQ(BookPlayed(Record(book_file, Key({"e4"})).status_played), 1);
  EXPECT_EQ(BookStatus(Record(book_file, Key({"e4"})).status_played), BOOK_BLACK_WON);
}

// The first build is the reference. With 64 records to a run the same games make 78 runs, at most
// 78 x 64 = 4992 records, and the merge has to add up equal keys from different runs. Equal bytes
// show that the result does not depend on where the runs were cut.
TEST_F(BookUpTest, ATinySortBufferMergesManyRunsIntoTheSameBook) {
  const std::string pgn = Slurp(std::string(OSTREL_TEST_DATA) + "/london1851.pgn");
  Build(pgn, "20");
  const std::string one_run = Slurp("book.bin");
  book_sort_capacity = 64;
  const std::string out = Build(pgn, "20");
  EXPECT_NE(out.find("merging sorted files (78)"), std::string::npos) << out;
  EXPECT_EQ(Slurp("book.bin"), one_run);
  EXPECT_EQ(Leftovers(), 0) << "run files are removed";
}

TEST_F(BookUpTest, FilesThatOthersOwnAreNeitherWrittenNorRemoved) {
  // The names of another build's run files and new book, or the user's own.
  const std::vector<std::string> others = {"sort.1", "sort.2", "sort.3", "book.bin.tmp"};
  const std::string pgn = Slurp(std::string(OSTREL_TEST_DATA) + "/london1851.pgn");
  Build(pgn, "20");
  const std::string alone = Slurp("book.bin");
  // Written after the reference build, so that alone comes from a directory without them. The
  // second build needs 5 runs, more than the three run names taken here, and must find unused
  // names.
  for (const std::string &name : others) Write(name, "kept " + name);
  book_sort_capacity = 1000;
  const std::string out = Build(pgn, "20");
  EXPECT_NE(out.find("merging sorted files (5)"), std::string::npos) << out;
  EXPECT_NE(out.find("book contains 3301 unique positions."), std::string::npos) << out;
  EXPECT_EQ(Slurp("book.bin"), alone);
  for (const std::string &name : others) {
    EXPECT_EQ(Slurp(name), "kept " + name);
    std::filesystem::remove(name);
  }
  EXPECT_EQ(Leftovers(), 0);
}

TEST_F(BookUpTest, AFailedBuildLeavesTheOldBookInPlace) {
  Build(Game("1-0", "1. e4 e5"), "20");
  const std::string old_book = Slurp("book.bin");
  FILE *const old_handle = book_file;
  const std::string pgn = Slurp(std::string(OSTREL_TEST_DATA) + "/london1851.pgn");
  struct Case {
    const char *what;
    std::string pgn;
    const char *message;
  } cases[] = {
      {"empty input", "[Event \"x\"]\n[Site \"y\"]\n", "ERROR - empty input PGN file"},
      {"too many runs", pgn, "ERROR!  more than 103 sort runs"},
  };
  for (const Case &c : cases) {
    // At 10 records a run, 103 runs hold 1030 records, fewer than the second case's games produce,
    // so it exceeds the limit.
    book_sort_capacity = 10;
    const std::string out = Build(c.pgn, "20");
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << out;
    EXPECT_NE(out.find("book build failed"), std::string::npos) << c.what;
    EXPECT_EQ(Slurp("book.bin"), old_book) << c.what;
    EXPECT_EQ(book_file, old_handle) << c.what;
    EXPECT_EQ(Leftovers(), 0) << c.what;
    EXPECT_EQ(tree_->position.board[E2], pawn) << c.what << ": the start position again";
    EXPECT_EQ(tree_->position.board[E4], 0) << c.what;
  }
  const std::string out = Command({"book", "create", "missing.pgn", "20"});
  EXPECT_NE(out.find("file missing.pgn does not exist."), std::string::npos);
  EXPECT_EQ(book_file, old_handle);
}

TEST_F(BookUpTest, WriteFailuresAreReported) {
  Build(Game("1-0", "1. e4 e5"), "20");
  const std::string old_book = Slurp("book.bin");
  const std::string pgn = Slurp(std::string(OSTREL_TEST_DATA) + "/london1851.pgn");
  // Written before the limit is set, and Command() replaces Build() below, so that the limit
  // cannot cut the input short.
  Write("games.pgn", pgn);
  // Files may not grow past 150000 bytes: the runs fit, the book does not.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding the limit raises SIGXFSZ, whose default action ends the process; with the signal
  // ignored the write returns an error, which is the path tested here.
  void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = 150000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string out = Command({"book", "create", "games.pgn", "20"});
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);
  EXPECT_NE(out.find("ERROR!  write failed, disk probably full."), std::string::npos) << out;
  EXPECT_NE(out.find("book build failed"), std::string::npos) << out;
  EXPECT_EQ(out.find("book contains"), std::string::npos) << "no success report";
  EXPECT_EQ(Slurp("book.bin"), old_book);
  EXPECT_EQ(Leftovers(), 0);
}

TEST_F(BookUpTest, SubCommands) {
  struct Case {
    std::vector<std::string> words;
    const char *message;
  } cases[] = {
      {{"book", "mask", "reject", "!?"}, ""},
      {{"book", "mask", "accept", "!"}, ""},
      {{"book", "mask", "other", "!"}, "usage:  book mask accept|reject value\n"},
      {{"book", "mask"}, "usage:  book mask accept|reject value\n"},
      {{"book", "random", "2"}, "valid options are 0-1.\n"},
      {{"book", "width", "3"}, "choose from 3 best moves.\n"},
      {{"book", "trigger", "9"},
       "search book moves if the most popular was not played\nat least 9 times.\n"},
      {{"book", "trigger"}, "usage:  book trigger <n>\n"},
      {{"book", "create", "x.pgn"},
       "usage:  <binfile> create <pgn-filename> maxply [minplay] [win/lose %]\n"},
      {{"book", "what"}, "usage:  book [option] [filename] [maxply] [minplay]\n"},
  };
  // The cases run in order on the same globals, so the checks after the loop also show that "mask
  // other" and a bare "trigger" leave the values set before them.
  for (const Case &c : cases) EXPECT_EQ(Command(c.words), c.message) << c.words[1];
  EXPECT_EQ(book_accept_mask, BOOK_GOOD);
  EXPECT_EQ(book_reject_mask, BOOK_BAD);
  EXPECT_EQ(book_random, 2);
  EXPECT_EQ(book_width, 3);
  EXPECT_EQ(book_trigger, 9);
  // These globals outlive the test, so they are set by hand to keep its masks and widths out of
  // later tests.
  book_accept_mask = ~(BOOK_BLUNDER | BOOK_BAD);
  book_reject_mask = BOOK_BLUNDER | BOOK_BAD;
  book_random = 1;
  book_width = 5;
  book_trigger = 20;

  Build(Game("1-0", "1. e4 e5"), "20");
  EXPECT_EQ(Command({"book", "off"}), "book file disabled.\n");
  EXPECT_EQ(book_file, nullptr);
  snprintf(bookpath, sizeof(bookpath), ".");
  // Opened as at start-up, which says that there is no start book.
  EXPECT_EQ(Command({"book", "on"}),
            "unable to open book file [./books.bin].\nbook file enabled.\n");
  EXPECT_NE(book_file, nullptr);
}
