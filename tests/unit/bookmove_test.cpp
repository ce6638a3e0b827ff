/*
 * Tests how the engine chooses a move from its opening books, from reading glyphs and weighted
 * draws up to complete calls of Book. BookMoveTest takes lists of move texts, turns them into keys
 * by playing them on the board, and writes sorted clusters to a temporary file. Choose then runs
 * Book for White at the start position, and the tests inspect the principal variation, the
 * last_book globals and the printed text. Move, Key and BookFile put the board back to the start
 * position, so they must run before a test changes the board or its status.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "board/make.h"
#include "board/movgen.h"
#include "board/unmake.h"
#include "book/book.h"
#include "book/bookio.h"
#include "interface/input.h"
#include "board/init.h"
#include "evaluation/pawnhash.h"
#include "evaluation/terms.h"
#include "interface/game.h"
#include "interface/init.h"
#include "search/hash.h"
#include "search/killer.h"
#include "search/search.h"
#include "board_fixture.h"

TEST(BookMask, Glyphs) {
  // Pairs are matched before single marks and the bits are combined: "!!!" is 0x10 for "!!" plus
  // 0x08 for "!", and "!?" is 0x08 plus 0x02. A mark counts wherever it stands in the text.
  struct Case {
    const char *text;
    int mask;
  } cases[] = {{"??", 0x01}, {"?", 0x02}, {"=", 0x04},   {"!", 0x08},   {"!!", 0x10},  {"!?", 0x0a},
               {"?!", 0x0a}, {"", 0},     {"x!y", 0x08}, {"???", 0x03}, {"!!!", 0x18}, {"e4", 0}};
  for (const Case &c : cases) EXPECT_EQ(BookMask(c.text), c.mask) << c.text;
}

TEST(BookRandomPick, WeightsAndTheWholeRangeOfDraws) {
  // sortv 3 and 1 without play percentages: weights 9 and 1.
  BookCandidate plain[2] = {};
  plain[0].sortv = 3.0f;
  plain[1].sortv = 1.0f;
  // Start-book moves weigh their sortv as it is.
  BookCandidate start[2] = {};
  start[0].sortv = 600.0f;
  start[0].play_percent = 60;
  start[1].sortv = 400.0f;
  start[1].play_percent = 40;
  // The draw is read as a signed number, made positive and reduced modulo the total weight. With
  // weights 9 and 1, remainders 0 to 8 pick the first move and 9 the second, so 19 picks the
  // second. For -9 the magnitude 9 does the same. The most negative draw needs a wider type, as
  // its magnitude doesn't fit in an int.
  struct Case {
    const BookCandidate *candidates;
    uint32_t r;
    int expected;
  } cases[] = {
      {plain, 9, 1},           {plain, 8, 0},   {plain, 19, 1},  {plain, uint32_t(-9), 1},
      {plain, 0x80000000u, 0},  // |INT_MIN| = 2147483648, remainder 8
      {plain, 0x7fffffffu, 0}, {start, 599, 0}, {start, 600, 1}, {start, 1999, 1},
  };
  for (const Case &c : cases) EXPECT_EQ(BookRandomPick(c.candidates, 2, c.r), c.expected) << c.r;
  // Totals beyond 32 bits still choose by weight.
  BookCandidate heavy[3] = {};
  // Each weight is 50000 squared, or 2.5 billion, and the total is 7.5 billion. The masked draw is
  // 352516351, well inside the first weight.
  for (BookCandidate &c : heavy) c.sortv = 50000.0f;
  EXPECT_EQ(BookRandomPick(heavy, 3, 2499999999u & 0x7fffffffu), 0);
}

namespace {

// One book record in readable form. BookFile puts status in the top byte and played in the 24 bits
// below it, so played must stay under 2^24.
struct Entry {
  std::vector<std::string> moves;  // from the start position; the last is the book move
  int status;
  int played;  // count, or play percentage in a start book
  float learn;
};

}  // namespace

// A process of the tests' own: the tables, small hash tables, and a shared
// record and root block, the globals put back when the test ends.
class BookMoveTest : public ::testing::Test {
 protected:
  SearchTree *tree = nullptr;
  SharedState *state = nullptr;
  FILE *saved_book = nullptr, *saved_books = nullptr;
  std::vector<FILE *> files;

  void SetUp() override {
    // The tables are static, so they are allocated once and used again by later tests.
    static HashEntry *table = new HashEntry[HASH_BUCKET * (uint64_t(1) << 12)];
    static PawnHashSlot *pawn_table = new PawnHashSlot[uint64_t(1) << 10];
    TestProcess *process = CurrentTestProcess();
    hash_size_log2 = 12;
    hash_table_size = uint64_t(1) << hash_size_log2;
    // Size minus one works as a mask only because the size is a power of two: 4096 gives 0xfff.
    hash_mask = hash_table_size - 1;
    hash_table = table;
    pawn_hash_size_log2 = 10;
    pawn_hash_table_size = uint64_t(1) << pawn_hash_size_log2;
    pawn_hash_mask = pawn_hash_table_size - 1;
    pawn_hash_table = pawn_table;
    state = process->state;
    InitializeSharedData();
    tree = process->root;
    tree->used = 1;
    tree->ply = 1;
    tree->parent = NO_PARENT;
    InitializeKillers();
    InitializeEvaluation();
    InitializeHashTables();
    shared->display_options = 128;
    shared->noise_level = 0x7fffffff;
    shared->max_threads = 0;  // the inner search runs on this thread alone
    ponder_enabled = 0;
    // The book and search settings are the start-up ones (SetStartupDefaults);
    // the open book files stay with their owner and are set aside.
    saved_book = book_file;
    saved_books = books_file;
    book_file = books_file = nullptr;
    Reset();
  }
  void TearDown() override {
    // BookFile registers its files here, so a test may replace book_file freely without closing
    // the old one.
    for (FILE *file : files) fclose(file);
    book_file = saved_book;
    books_file = saved_books;
  }
  void Reset() {
    initial_position[0] = 0;
    InitializeChessBoard(&tree->status[0]);
    // Both plies get the start status, since moves are entered at ply 0 in the helpers but the
    // choice is made from ply 1.
    tree->status[1] = tree->status[0];
    tree->list_end[0] = tree->list_end[1] = tree->move_list;
    wtm = white;
  }
  // Plays the texts from the start position, White first, and returns the last move in the
  // engine's encoding. The list is a copy because InputMove is given a writable buffer.
  int Move(std::vector<std::string> moves) {
    int side = white, move = 0;
    for (std::string &text : moves) {
      move = InputMove(tree, text.data(), 0, side, 1, 0);
      EXPECT_NE(move, 0) << text;
      MakeMove(tree, 0, move, side);
      // The status after the move is copied back to ply 0, so the next move can be made at ply 0
      // too and a line of any length stays there.
      tree->status[0] = tree->status[1];
      side = Flip(side);
    }
    Reset();
    return move;
  }
  uint64_t Key(std::vector<std::string> moves) {
    int side = white;
    uint64_t key = 0;
    for (std::string &text : moves) {
      const int move = InputMove(tree, text.data(), 0, side, 1, 0);
      // The hash is taken before the move because it supplies the cluster part of the key. Only
      // the key of the last move is returned.
      const uint64_t before = tree->position.hash_key;
      MakeMove(tree, 0, move, side);
      tree->status[0] = tree->status[1];
      key = BookKey(before, tree->position.hash_key, wtm_random[side]);
      side = Flip(side);
    }
    Reset();
    return key;
  }
  // Groups the records by cluster, works out the offsets and then writes index, clusters and
  // version. A damaged_count of 0 or more replaces the count words only; the true records are
  // still written, so the offsets stay right.
  FILE *BookFile(const std::vector<Entry> &entries, int damaged_count = -1) {
    std::map<int, std::vector<BookPosition>> clusters;
    for (const Entry &e : entries) {
      const uint64_t key = Key(e.moves);
      clusters[BookClusterNumber(key)].push_back(
          {key, uint32_t(e.status) << 24 | uint32_t(e.played), e.learn});
    }
    FILE *file = tmpfile();
    std::vector<int> index(BOOK_CLUSTERS, -1);
    long offset = BOOK_INDEX_BYTES;
    for (auto &[number, records] : clusters) {
      std::sort(records.begin(), records.end(), [](auto &a, auto &b) { return a.key < b.key; });
      index[number] = static_cast<int>(offset);
      // A cluster takes its 4-byte count plus its records, so two records of 16 bytes move the
      // next offset on by 36.
      offset += 4 + BOOK_RECORD_BYTES * static_cast<long>(records.size());
    }
    for (int entry : index) fwrite(BookOut32(entry), 1, 4, file);
    for (auto &[number, records] : clusters) {
      const int count = damaged_count >= 0 ? damaged_count : static_cast<int>(records.size());
      fwrite(BookOut32(count), 1, 4, file);
      BookClusterOut(file, static_cast<int>(records.size()), records.data());
    }
    fwrite(BookOut32(22 * 65536), 1, 4, file);
    fflush(file);
    files.push_back(file);
    return file;
  }
  int Choose(std::string *output = nullptr) {
    testing::internal::CaptureStdout();
    const int result = Book(tree, white, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    if (output) *output = out;
    return result;
  }
};

// The share of e4 is 50% because d4's 10 plays still count in the total of 20, although d4 is
// screened out. Likewise last_book_choices is 2. The expected reply is e5, played 8 times against
// 7.
TEST_F(BookMoveTest, PlaysABookMoveWithTheMostPlayedReply) {
  book_file = BookFile({{{"e4"}, 0x80, 10, 0.0f},
                        {{"d4"}, 0x20, 10, 0.0f},  // never won by white: screened out
                        {{"e4", "e5"}, 0x20, 8, 0.0f},
                        {{"e4", "c5"}, 0x20, 7, 0.0f}});
  std::string out;
  // Book tries moves on the board, so a byte copy shows that they were taken back completely.
  const Position before = tree->position;
  ASSERT_EQ(Choose(&out), 1);
  EXPECT_EQ(memcmp(&before, &tree->position, sizeof(Position)), 0) << "the position is unchanged";
  EXPECT_EQ(tree->pv[1].path[1], Move({"e4"}));
  EXPECT_EQ(tree->pv[1].pathl, 2);
  EXPECT_EQ(tree->pv[1].path[2], Move({"e4", "e5"}));
  EXPECT_EQ(tree->pv[1].depth, 0);
  EXPECT_EQ(last_book_key, Key({"e4"}));
  EXPECT_EQ(last_book_cluster, BookReadIndexEntry(book_file, tree->position.hash_key));
  EXPECT_GT(last_book_cluster, 0);
  EXPECT_EQ(last_book_choices, 2);
  EXPECT_NE(out.find("               book moves {e4}\n"), std::string::npos) << out;
  EXPECT_NE(out.find("               book   0.0s     50%    e4 e5\n"), std::string::npos) << out;
  EXPECT_STREQ(shared->kibitz_text, "book moves (e4 50%)\n");

  tournament_mode = 1;
  book_random = 1;
  book_trigger = 0;
  ASSERT_EQ(Choose(&out), 1);
  EXPECT_EQ(tree->pv[1].pathl, 1) << "no expected reply in tournament mode";
  EXPECT_NE(out.find("    e4\n"), std::string::npos) << out;
}

TEST_F(BookMoveTest, EqualRepliesGoToTheOneGeneratedFirst) {
  book_file = BookFile(
      {{{"e4"}, 0x80, 10, 0.0f}, {{"e4", "e5"}, 0x20, 7, 0.0f}, {{"e4", "c5"}, 0x20, 7, 0.0f}});
  // The moves are looked up before e4 is made, because Move returns the board to the start
  // position.
  const int e4 = Move({"e4"}), e5 = Move({"e4", "e5"}), c5 = Move({"e4", "c5"});
  MakeMove(tree, 1, e4, white);
  int moves[MAX_MOVES];
  // Captures come first in the list and the other moves are appended, the order the tie is
  // expected to follow. The first of the two replies found is the one that must win.
  int *end = GenerateNonCaptures(tree, 2, black, GenerateCaptures(tree, 2, black, moves));
  const int first = *std::find_if(moves, end, [&](int m) { return m == e5 || m == c5; });
  EXPECT_EQ(BookPonderMove(tree, black), first);
  UnmakeMove(tree, 1, e4, white);
}

TEST_F(BookMoveTest, StartBookMovesWithPercentagesAreTheOnlyChoice) {
  // The record belongs to the position after a3, so the main book is open but has nothing for the
  // start position.
  book_file = BookFile({{{"a3", "a6"}, 0x80, 3, 0.0f}});  // no cluster for the start position
  books_file = BookFile({{{"Nf3"}, 0, 40, 0.0f}, {{"e4"}, 0, 60, 0.0f}});
  std::string out;
  ASSERT_EQ(Choose(&out), 1);
  EXPECT_NE(out.find("book moves {e4, Nf3}"), std::string::npos) << out;
  // The pick between 60 and 40 per cent is random, so either move is right.
  EXPECT_TRUE(tree->pv[1].path[1] == Move({"e4"}) || tree->pv[1].path[1] == Move({"Nf3"}));
  EXPECT_LE(last_book_cluster, 0) << "the main book had no cluster";
}

TEST_F(BookMoveTest, AutomaticMarksScreenMoves) {
  struct Case {
    const char *what;
    std::vector<Entry> entries;
    const char *selected;
  } cases[] = {
      {"learned -80 is bad", {{{"e4"}, 0x80, 10, -0.80f}, {{"d4"}, 0x80, 10, 0.0f}}, "{d4}"},
      {"learned -79 is not", {{{"e4"}, 0x80, 10, -0.79f}, {{"d4"}, 0x80, 10, 0.0f}}, "{d4, e4}"},
      {"learned 100 is good", {{{"e4"}, 0x80, 10, 0.0f}, {{"d4"}, 0x80, 10, 1.0f}}, "{d4}"},
      {"played below a tenth", {{{"e4"}, 0x80, 100, 0.0f}, {{"d4"}, 0x80, 9, 0.0f}}, "{e4}"},
      {"played a tenth", {{{"e4"}, 0x80, 100, 0.0f}, {{"d4"}, 0x80, 10, 0.0f}}, "{e4, d4}"},
      {"a marked blunder", {{{"e4"}, 0x81, 100, 0.0f}, {{"d4"}, 0x80, 10, 0.0f}}, "{d4}"},
      {"no win for white", {{{"e4"}, 0x60, 100, 0.0f}, {{"d4"}, 0x80, 10, 0.0f}}, "{d4}"},
      {"a damaged learned value counts as none",
       {{{"e4"}, 0x80, 10, std::numeric_limits<float>::quiet_NaN()}, {{"d4"}, 0x80, 10, -0.8f}},
       "{e4}"},
  };
  for (const Case &c : cases) {
    book_file = BookFile(c.entries);
    std::string out;
    EXPECT_EQ(Choose(&out), 1) << c.what;
    // The closing brace is part of the text searched for, so "{d4}" doesn't match a list that goes
    // on to e4. The order of the moves is checked as well.
    EXPECT_NE(out.find(std::string("book moves ") + c.selected), std::string::npos)
        << c.what << "\n"
        << out;
  }
}

// With the counter at 99, Nf3 would bring it to 100 while e4 would reset it, yet no book move is
// played: one such move in the book is enough.
TEST_F(BookMoveTest, NoBookMove) {
  struct Case {
    const char *what;
    int moves_out_of_book, fifty_moves, damaged_count;
  } cases[] = {
      {"seven moves out of book", 7, 0, -1},
      {"a move would pass the fifty-move limit", 0, 99, -1},
      {"a cluster count past the buffer", 0, 0, BOOK_BUFFER_RECORDS + 1},
  };
  for (const Case &c : cases) {
    // The book must be written before the counter is set, since building the keys resets the board
    // status.
    book_file = BookFile({{{"e4"}, 0x80, 10, 0.0f}, {{"Nf3"}, 0x80, 10, 0.0f}}, c.damaged_count);
    shared->moves_out_of_book = c.moves_out_of_book;
    tree->status[0].fifty_moves = static_cast<uint8_t>(c.fifty_moves);
    tree->status[1] = tree->status[0];
    EXPECT_EQ(Choose(), 0) << c.what;
    Reset();
  }
  // Clears the last condition that blocked the book, so the result below depends on the missing
  // main book alone.
  shared->moves_out_of_book = 0;
  book_file = nullptr;
  books_file = BookFile({{{"e4"}, 0, 60, 0.0f}});
  EXPECT_EQ(Choose(), 0) << "no main book, no book move";
}

TEST_F(BookMoveTest, SearchAmongTheBookMoves) {
  book_file =
      BookFile({{{"e4"}, 0x80, 10, 0.0f}, {{"d4"}, 0x80, 9, 0.0f}, {{"a4"}, 0x80, 8, 0.0f}});
  // With no random choice the book moves go to a search, here three plies deep. Which one wins
  // depends on the evaluation, so the test accepts any of the three and checks that the key agrees
  // with it.
  book_random = 0;
  search_depth = 3;
  ASSERT_EQ(Choose(), 1);
  const int chosen = tree->pv[1].path[1];
  EXPECT_TRUE(chosen == Move({"e4"}) || chosen == Move({"d4"}) || chosen == Move({"a4"}));
  EXPECT_EQ(last_book_key, chosen == Move({"e4"})   ? Key({"e4"})
                           : chosen == Move({"d4"}) ? Key({"d4"})
                                                    : Key({"a4"}));
  EXPECT_EQ(shared->booking, 0);
  // White has 20 legal moves at the start, so 3 shows that the root list was cut down to the book
  // moves.
  EXPECT_EQ(shared->root_move_count, 3) << "the search had only the book moves";
  search_depth = 0;
}

TEST_F(BookMoveTest, ConsideredMovesAndStartBookWeights) {
  show_book = 1;
  // Seven "!" moves with a width of five: all seven are considered.
  std::vector<Entry> good;
  // Status 0x88 joins the White win bit 0x80 and the "!" bit 0x08.
  for (const char *move : {"e4", "d4", "c4", "Nf3", "g3", "b3", "f4"})
    good.push_back({{move}, 0x88, 10, 0.0f});
  book_file = BookFile(good);
  std::string out;
  ASSERT_EQ(Choose(&out), 1);
  const size_t considered = out.find("moves considered {");
  // Must stop the test on failure, because substr throws when given a start past the end of the
  // string.
  ASSERT_NE(considered, std::string::npos) << out;
  const std::string list = out.substr(considered, out.find('}', considered) - considered);
  // Seven moves in the list are separated by six commas.
  EXPECT_EQ(std::count(list.begin(), list.end(), ','), 6) << list;

  // A lone start-book move of 60 per cent takes 60 per cent of a weight of
  // 1000 for the rest: 1000 / 0.4 x 0.6.
  book_file = BookFile({{{"d4"}, 0x80, 10, 0.0f}});
  // The main book has to be open even though its d4 is not chosen; with a start book alone Book
  // plays nothing.
  books_file = BookFile({{{"e4"}, 0, 60, 0.0f}});
  ASSERT_EQ(Choose(&out), 1);
  EXPECT_EQ(tree->pv[1].path[1], Move({"e4"}));
  EXPECT_NE(out.find("1500.0  60  Y"), std::string::npos) << out;
  EXPECT_NE(out.find("               book moves {e4}\n"), std::string::npos) << out;
}
