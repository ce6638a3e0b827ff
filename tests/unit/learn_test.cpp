/*
 * Builds small opening books in temporary files, runs LearnBook and LearnClear on them and reads
 * the learned values back from the file. LearnTest carries the state the cases share: Line writes
 * a book and describes the game's path through it in the learn_ globals, Stored supplies the
 * values seen after the book, and Restart resets the counters and the learning bits. A learning
 * run clears the bit of its mode, so a second run in the same test needs learning set again. Most
 * checks go through LearnedValue, which loads a cluster into book_buffer, while others compare the
 * whole file byte by byte.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <limits>
#include <vector>

#include "book/bookio.h"
#include "book/learn.h"
#include "common/programfiles.h"
#include "interface/init.h"
#include "tables_fixture.h"

namespace {

// The number is the cluster's place in the book index and has to agree with the upper bits of its
// records' keys, as KeyOf builds them.
struct Cluster {
  int number;
  std::vector<BookPosition> records;
};

// Writes a book in the file layout: index, clusters in order, version word.
FILE *WriteBook(const std::vector<Cluster> &clusters, std::vector<int> *offsets = nullptr) {
  FILE *file = tmpfile();
  // An index entry of -1 marks a cluster number that the book does not contain.
  std::vector<int> index(BOOK_CLUSTERS, -1);
  long offset = BOOK_INDEX_BYTES;
  for (const Cluster &c : clusters) {
    index[c.number] = static_cast<int>(offset);
    if (offsets) offsets->push_back(static_cast<int>(offset));
    // A cluster takes four bytes for its record count and then its records, so the next one starts
    // right behind it.
    offset += 4 + BOOK_RECORD_BYTES * static_cast<long>(c.records.size());
  }
  for (int entry : index) fwrite(BookOut32(entry), 1, 4, file);
  for (const Cluster &c : clusters) {
    fwrite(BookOut32(static_cast<int>(c.records.size())), 1, 4, file);
    BookClusterOut(file, static_cast<int>(c.records.size()), c.records.data());
  }
  // The version word has to be the last thing in the file; BookCheckVersion accepts this book in
  // the tests below.
  fwrite(BookOut32(22 * 65536), 1, 4, file);
  fflush(file);
  return file;
}

// The stream is left at its end, so whoever reads next has to seek first. The size check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
std::vector<unsigned char> FileBytes(FILE *file) {
  std::vector<unsigned char> bytes;
  fseek(file, 0, SEEK_END);
  bytes.resize(static_cast<size_t>(ftell(file)));
  rewind(file);
  EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  return bytes;
}

// A book on a disk that reads but takes no writes: every write that
// reaches it fails as on a full disk, at the flush or at the next seek.
struct FullDisk {
  std::vector<unsigned char> bytes;
  off64_t position = 0;
};
ssize_t FullDiskRead(void *cookie, char *buffer, size_t size) {
  FullDisk &disk = *static_cast<FullDisk *>(cookie);
  // At or past the end nothing is left and the read returns 0, which stdio takes as end of file.
  size_t left = disk.position < off64_t(disk.bytes.size()) ? disk.bytes.size() - disk.position : 0;
  size_t count = size < left ? size : left;
  memcpy(buffer, disk.bytes.data() + disk.position, count);
  disk.position += off64_t(count);
  return ssize_t(count);
}
ssize_t FullDiskWrite(void *, const char *, size_t) {
  errno = ENOSPC;
  return -1;
}
// The new position is kept in the disk and also written back through offset, where stdio looks for
// it. SEEK_END counts from the size of the bytes, which never grows.
int FullDiskSeek(void *cookie, off64_t *offset, int whence) {
  FullDisk &disk = *static_cast<FullDisk *>(cookie);
  off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? disk.position : disk.bytes.size();
  disk.position = base + *offset;
  *offset = disk.position;
  return 0;
}
// The stream owns the FullDisk, so closing the file frees it.
int FullDiskClose(void *cookie) {
  delete static_cast<FullDisk *>(cookie);
  return 0;
}
// The book of file (closed) moved to a full disk.
FILE *OnFullDisk(FILE *file) {
  // The bytes are copied before the original is closed, because closing a tmpfile deletes it. The
  // mode "r+" lets stdio accept and buffer writes, so the failure shows only when the buffer is
  // passed on.
  FullDisk *disk = new FullDisk{FileBytes(file)};
  fclose(file);
  return fopencookie(disk, "r+", {FullDiskRead, FullDiskWrite, FullDiskSeek, FullDiskClose});
}

// The cluster is loaded into the global book_buffer, which still holds it after the return. The
// record must lie below the count that was read.
float LearnedValue(FILE *file, int offset, int record) {
  EXPECT_GT(BookReadCluster(file, offset), record);
  return book_buffer[record].learn_value;
}

// The cluster number fills the top 15 bits and n tells the records of one cluster apart:
// KeyOf(100, 2) is the second record of cluster 100.
uint64_t KeyOf(int cluster, int n) { return uint64_t(cluster) << 49 | uint64_t(n); }

// A game's book line: one position per cluster, the played move's record
// first, one other record in the clusters that offered a choice.
class LearnTest : public ::testing::Test {
 protected:
  FILE *saved_book = nullptr;
  std::vector<int> offsets;

  void SetUp() override {
    // This comes before Restart, which already writes into the shared record.
    CurrentTestProcess();  // a shared record of the test's own
    saved_book = book_file;
    Restart();
  }
  // A new game's learning state.
  void Restart() {
    // All three learning bits are set here: mode 1 clears bit 1 and mode 2 clears bit 2. Equal
    // ratings make the rating difference 0, so it does not alter the expected values.
    shared->moves_out_of_book = 0;
    shared->engine_color = 1;
    learning = 7;
    engine_rating = opponent_rating = 2500;
  }
  void TearDown() override {
    // A test that closes the book itself has to set book_file to null, or it would be closed
    // twice.
    if (book_file) fclose(book_file);
    book_file = saved_book;
  }
  // choices[i] > 1: the position offered a choice.
  void Line(const std::vector<int> &choices, const std::vector<float> &old_values) {
    // Cluster numbers run from 100 upwards, so position i of the game is found in cluster 100 + i.
    // An earlier book_file is not closed here; a caller in a loop does that first.
    std::vector<Cluster> clusters;
    for (size_t i = 0; i < choices.size(); i++) {
      const int number = 100 + static_cast<int>(i);
      Cluster c{number,
                {{KeyOf(number, 1), 0x80000003u, old_values.empty() ? 0.0f : old_values[i]}}};
      if (choices[i] > 1) c.records.push_back({KeyOf(number, 2), 0x80000001u, 0.0f});
      clusters.push_back(c);
    }
    // WriteBook only appends to the list, so offsets of an earlier book have to go first.
    offsets.clear();
    book_file = WriteBook(clusters, &offsets);
    learn_position_count = static_cast<int>(choices.size());
    for (size_t i = 0; i < choices.size(); i++) {
      learn_cluster_offset[i] = offsets[i];
      learn_position_key[i] = KeyOf(100 + static_cast<int>(i), 1);
      learn_book_choices[i] = choices[i];
    }
  }
  void Stored(const std::vector<int> &values, int depth) {
    for (size_t i = 0; i < values.size(); i++) {
      out_of_book_values[i] = values[i];
      out_of_book_depths[i] = depth;
    }
  }
};

}  // namespace

// At equal ratings and depth 12, 300 gives 90, while -300 with the negative flag gives -360, four
// times as much. The value is limited: 900 gives only twice what 300 does. The rating difference
// acts in steps, as 199 still gives 90 and 200 gives 43, and a negative depth gives 0.
TEST(LearnFunction, FactorsAndLimits) {
  struct Case {
    int value, depth, rating_difference, negative, expected;
  } cases[] = {
      {300, 12, 0, 0, 90},     {-300, 12, 0, 1, -360},    {900, 12, 0, 0, 180},
      {200, 25, 0, 0, 95},     {300, -3, 0, 0, 0},        {300, 12, 1100, 0, 0},
      {300, 12, -250, 0, 180}, {-300, 12, -1100, 1, -22}, {300, 12, 199, 0, 90},
      {300, 12, 200, 0, 43},
  };
  for (const Case &c : cases)
    EXPECT_EQ(LearnFunction(c.value, c.depth, c.rating_difference, c.negative), c.expected)
        << c.value << " " << c.depth << " " << c.rating_difference;
}

// The later of the highest and the lowest value decides. In {10, 50, 20} the 50 follows the 10 and
// is the summary, in {50, 10, 20} it is the 10. At depth 12 three tenths of it count, so 50
// becomes 15 and is stored as 0.15.
TEST_F(LearnTest, SummaryOfTheValuesAfterTheBook) {
  struct Case {
    std::vector<int> values;
    float expected;  // LearnFunction(summary, 12, 0, 0) / 100
  } cases[] = {{{10, 50, 20}, 0.15f}, {{50, 10, 20}, 0.03f}, {{30, 30}, 0.09f}};
  for (const Case &c : cases) {
    Restart();
    Line({2}, {});
    Stored(c.values, 12);
    shared->moves_out_of_book = static_cast<int>(c.values.size());
    LearnBook(nullptr, 1, 0, 0, 0, 1);
    EXPECT_FLOAT_EQ(LearnedValue(book_file, offsets[0], 0), c.expected);
    EXPECT_EQ(learning & 1, 0);
    fclose(book_file);
    book_file = nullptr;
  }
}

// LearnFunction turns 300 into 90, and the sign is changed for the book because the engine plays
// the other colour: 0.9 in its favour is stored as -0.9.
TEST_F(LearnTest, EngineAsBlackLearnsFromWhitesView) {
  Line({2}, {});
  Stored({300, 300}, 12);
  shared->moves_out_of_book = 2;
  shared->engine_color = 0;
  LearnBook(nullptr, 0, 0, 0, 0, 1);
  EXPECT_FLOAT_EQ(LearnedValue(book_file, offsets[0], 0), -0.9f);
}

// Three of the five positions offered a choice, so 0.9 is split into thirds: 0.3 at the first
// choice, 0.6 at the second and the full 0.9 at the last. A position without a choice takes the
// share of the choice before it, which is why the second gets 0.3 and the fifth 0.9.
TEST_F(LearnTest, SharesGrowTowardsTheLastChoice) {
  Line({2, 1, 3, 2, 1}, {});
  shared->moves_out_of_book = 2;
  LearnBook(nullptr, 1, 90, 0, 1, 2);
  const float expected[] = {0.3f, 0.3f, 0.6f, 0.9f, 0.9f};
  for (int i = 0; i < 5; i++)
    EXPECT_NEAR(LearnedValue(book_file, offsets[i], 0), expected[i], 1e-6) << i;
  EXPECT_FLOAT_EQ(LearnedValue(book_file, offsets[0], 1), 0.0f)
      << "the move not played is untouched";
  EXPECT_EQ(learning, 5);
}

// The old 0.5 and the new share 0.3 average to 0.4. The old 0.00005 is so small that it counts as
// not learned, so the second position takes its 0.6 undiluted. A draw brings in 0 and thereby
// halves both.
TEST_F(LearnTest, OldValuesAreAveragedAndDrawsHalveThem) {
  Line({2, 2}, {0.5f, 0.00005f});
  shared->moves_out_of_book = 2;
  LearnBook(nullptr, 1, 60, 0, 1, 2);  // x = 0.6: shares 0.3 and 0.6
  EXPECT_FLOAT_EQ(LearnedValue(book_file, offsets[0], 0), 0.4f);
  EXPECT_FLOAT_EQ(LearnedValue(book_file, offsets[1], 0), 0.6f);
  // The first run cleared the result bit, without which the draw would be ignored.
  learning = 7;
  LearnBook(nullptr, 1, 0, 0, 1, 2);  // a draw
  EXPECT_FLOAT_EQ(LearnedValue(book_file, offsets[0], 0), 0.2f);
  EXPECT_FLOAT_EQ(LearnedValue(book_file, offsets[1], 0), 0.3f);
}

// Averaged with infinity, the value would stay infinite for good. The full 0.3 shows that the old
// value was dropped.
TEST_F(LearnTest, ADamagedOldValueCountsAsNotLearned) {
  Line({2}, {std::numeric_limits<float>::infinity()});
  shared->moves_out_of_book = 2;
  LearnBook(nullptr, 1, 30, 0, 1, 2);
  EXPECT_FLOAT_EQ(LearnedValue(book_file, offsets[0], 0), 0.3f);
}

TEST_F(LearnTest, OnlyTheLearnedValuesChangeAndTheBookStillOpens) {
  Line({2, 2, 1}, {});
  const std::vector<unsigned char> before = FileBytes(book_file);
  shared->moves_out_of_book = 2;
  LearnBook(nullptr, 1, 300, 0, 1, 2);
  const std::vector<unsigned char> after = FileBytes(book_file);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); i++) {
    const long offset = static_cast<long>(i);
    int in_learn_field = 0;
    for (int cluster : offsets)
      for (int record = 0; record < 2; record++) {
        // The learned value follows the cluster's count word and the 12 bytes of key and status
        // that open a record. The third cluster has one record only; the second field computed for
        // it falls past the end of the file and excuses no byte.
        const long field = cluster + 4 + BOOK_RECORD_BYTES * record + 12;
        if (offset >= field && offset < field + 4) in_learn_field = 1;
      }
    if (!in_learn_field) {
      ASSERT_EQ(before[i], after[i]) << "byte " << i;
    }
  }
  // Without this the loop would also pass on a file in which nothing was learned.
  EXPECT_NE(before, after);
  EXPECT_EQ(BookCheckVersion(book_file), 1);
}

// The file has to stay identical byte for byte in each case. Bit 1 is cleared as soon as mode 1
// runs out of book, even when one move is too little to learn from.
TEST_F(LearnTest, WhenLearningDoesNothing) {
  struct Case {
    const char *what;
    int moves_out_of_book, mode, learning_before, learning_after;
  } cases[] = {
      {"one move after the book: bit cleared, nothing learned", 1, 1, 7, 6},
      {"mode 0 twelve moves out", 12, 0, 7, 7},
      {"mode 0 collects the first ten", 5, 0, 7, 7},
      {"book learning already done", 5, 1, 6, 6},
      {"result learning already done", 5, 2, 5, 5},
      {"still in book", 0, 2, 7, 7},
  };
  for (const Case &c : cases) {
    Restart();
    Line({2, 2}, {});
    // The values are not zero, so learning by mistake would show in the file.
    Stored({100, 100, 100, 100, 100}, 10);
    learning = c.learning_before;
    shared->moves_out_of_book = c.moves_out_of_book;
    const std::vector<unsigned char> before = FileBytes(book_file);
    LearnBook(nullptr, 1, 300, 0, c.mode == 2, c.mode);
    EXPECT_EQ(FileBytes(book_file), before) << c.what;
    EXPECT_EQ(learning, c.learning_after) << c.what;
    fclose(book_file);
    book_file = nullptr;
  }
}

// A main book that could only be opened for reading says that learning is
// disabled; nothing is written into it.
TEST_F(LearnTest, NothingIsLearnedIntoABookOpenedReadOnly) {
  Line({2, 2}, {});
  const std::vector<unsigned char> before = FileBytes(book_file);
  book_read_only = 1;
  shared->moves_out_of_book = 2;
  LearnBook(nullptr, 1, 300, 0, 1, 2);
  // The flag is global and is put back at once, so that later tests can learn again.
  book_read_only = 0;
  EXPECT_EQ(FileBytes(book_file), before);
}

// A write into the book that fails is said once, and nothing more is
// learned into it.
TEST_F(LearnTest, AFailedWriteIsSaidAndEndsLearningIntoTheBook) {
  Line({2, 2}, {});
  const std::vector<unsigned char> before = FileBytes(book_file);
  book_file = OnFullDisk(book_file);
  ASSERT_NE(book_file, nullptr);
  shared->moves_out_of_book = 2;
  testing::internal::CaptureStdout();
  LearnBook(nullptr, 1, 300, 0, 1, 2);
  const std::string out = testing::internal::GetCapturedStdout();
  // The flag is saved before the reset, since the check on it comes further down.
  const int stopped = book_read_only;
  book_read_only = 0;
  EXPECT_NE(out.find("book.bin (No space left on device), book learning stopped.\n"),
            std::string::npos)
      << out;
  // The first and the last "ERROR" are the same one, so the failure was reported once although the
  // line has two positions to update.
  EXPECT_EQ(out.find("ERROR"), out.rfind("ERROR")) << out;
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(FileBytes(book_file), before);
}

// "learn clear" on a full disk: the last cluster's write fails only at the
// flush, the others at the next cluster's seek; each is a failure said.
TEST_F(LearnTest, ClearingOnAFullDiskFails) {
  for (int clusters : {1, 3}) {
    Line(std::vector<int>(clusters, 2), std::vector<float>(clusters, 0.5f));
    book_file = OnFullDisk(book_file);
    ASSERT_NE(book_file, nullptr);
    testing::internal::CaptureStdout();
    // A failure gives -1 in place of the number of clusters cleared, which a successful run
    // returns.
    EXPECT_EQ(LearnClear(book_file), -1) << clusters;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR!  write failed, disk probably full.\n")
        << clusters;
    fclose(book_file);
    book_file = nullptr;
  }
}

// In mode 0 move n fills element n - 1, so the -200 of the fourth move is at index 3. Nothing
// reaches the book during the first ten moves. The eleventh call sets off the learning, and its
// own 999 at depth 3 does not enter the summary.
TEST_F(LearnTest, TheEleventhMoveOutOfBookLearnsFromTheFirstTen) {
  Line({2}, {});
  for (int n = 1; n <= 10; n++) {
    shared->moves_out_of_book = n;
    LearnBook(nullptr, 1, n == 4 ? -200 : 100, 8, 0, 0);
  }
  EXPECT_EQ(out_of_book_values[3], -200);
  EXPECT_FLOAT_EQ(LearnedValue(book_file, offsets[0], 0), 0.0f);
  shared->moves_out_of_book = 11;
  LearnBook(nullptr, 1, 999, 3, 0, 0);
  // Worst -200 at index 3, best 100 after it: the summary is 100 at depth 8.
  EXPECT_FLOAT_EQ(LearnedValue(book_file, offsets[0], 0), LearnFunction(100, 8, 0, 0) / 100.0f);
}

// The three choices would get 0.3, 0.6 and 0.9. The second position has no matching record, so the
// update stops there and only the first value is written.
TEST_F(LearnTest, UpdateEndsAtAMissingRecordOrDamagedCluster) {
  Line({2, 2, 2}, {});
  learn_position_key[1] = KeyOf(101, 77);  // no longer in the book
  shared->moves_out_of_book = 2;
  LearnBook(nullptr, 1, 90, 0, 1, 2);
  EXPECT_FLOAT_EQ(LearnedValue(book_file, offsets[0], 0), 0.3f);
  EXPECT_FLOAT_EQ(LearnedValue(book_file, offsets[2], 0), 0.0f)
      << "later positions are not changed";

  // A count past the buffer is refused, and nothing is written.
  fseek(book_file, offsets[0], SEEK_SET);
  fwrite(BookOut32(BOOK_BUFFER_RECORDS + 5), 1, 4, book_file);
  fflush(book_file);
  // The copy is taken after the count has been damaged, so the comparison covers only what
  // LearnBook does.
  const std::vector<unsigned char> before = FileBytes(book_file);
  learning = 7;
  LearnBook(nullptr, 1, 90, 0, 1, 2);
  EXPECT_EQ(FileBytes(book_file), before);
}

// Only three index entries lead to clusters and the rest are -1, so the result 3 shows that the
// empty ones were passed over.
TEST_F(LearnTest, ClearSkipsEmptyIndexEntriesAndKeepsTheFileIntact) {
  Line({2, 1, 2}, {0.5f, -0.25f, 1.5f});
  const std::vector<unsigned char> before = FileBytes(book_file);
  EXPECT_EQ(LearnClear(book_file), 3);
  const std::vector<unsigned char> after = FileBytes(book_file);
  EXPECT_EQ(after.size(), before.size()) << "nothing is written past the end";
  EXPECT_EQ(BookCheckVersion(book_file), 1);
  for (int offset : offsets) EXPECT_EQ(LearnedValue(book_file, offset, 0), 0.0f);
  // book_buffer still holds the last cluster read by the loop above. Its play count of 3 from
  // 0x80000003 has survived the clearing.
  EXPECT_EQ(BookPlayed(book_buffer[0].status_played), 3);
}
