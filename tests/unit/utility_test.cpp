/*
 * Exercises a chess engine's console layer: its line reader, word splitter, print routines and
 * display helpers. Most tests set the engine's globals, call one routine and compare the captured
 * standard output, the log or the returned string with exact text, so padding and line ends count
 * too. ConsoleFixture swaps in a fresh shared record and input stream, and StdinFixture builds on
 * it by replacing descriptor 0 itself. Those globals belong to the whole process, so a test that
 * changes one outside a fixture puts it back by hand.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "interface/game.h"
#include "interface/init.h"
#include "interface/option.h"
#include "interface/utility.h"

namespace {

// A shared record and a log file for one test; restores the globals after.
struct ConsoleFixture : ::testing::Test {
  SharedState *saved_shared = nullptr;
  FILE *saved_log = nullptr;
  FILE *saved_input = nullptr;
  // Owned by the fixture and kept apart from the global, so TearDown can point shared elsewhere
  // first and then delete this record.
  SharedState *state = nullptr;
  void SetUp() override {
    saved_shared = shared;
    saved_log = log_file;
    saved_input = input_stream;
    state = new SharedState();
    shared = state;
    // 3327 is 2048 + 1024 + 255, so bit 128, which the mask test prints with, is on.
    shared->display_options = 3327;
    shared->time_limit = 100;
    shared->engine_time_remaining = 180000;
    log_file = nullptr;
    // Read can hold more text than the line it returns; leftovers from an earlier test would come
    // out as this test's first line.
    ReadClear();
  }
  void TearDown() override {
    if (log_file) fclose(log_file);
    // After end of file Read has already set input_stream back to stdin, so only a stream the test
    // installed and did not read to its end is closed here.
    if (input_stream != stdin && input_stream != saved_input) fclose(input_stream);
    ReadClear();
    shared = saved_shared;
    log_file = saved_log;
    input_stream = saved_input;
    delete state;
  }
  // Needs an open log_file that can be both written and read, as tmpfile gives. The flush and
  // rewind are required between writing and reading the same stream.
  std::string LogText() {
    fflush(log_file);
    rewind(log_file);
    std::string text;
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), log_file)) > 0) text.append(buffer, got);
    return text;
  }
  // input_stream becomes a file holding text.
  void FeedInput(const std::string &text) {
    FILE *file = tmpfile();
    // Writes by length, not up to a terminator, so a test can feed NUL bytes.
    fwrite(text.data(), 1, text.size(), file);
    rewind(file);
    input_stream = file;
  }
};

using ReadTest = ConsoleFixture;
using PrintTest = ConsoleFixture;

// The console depends on display_options and the mask: options 1 with mask 2 share no bit and stay
// silent, while mask 4095 prints even with options 0. The log depends on the clock instead: with
// time_limit 99 and mask 128, 6001 remaining is logged and 6000 is not.
TEST_F(PrintTest, MaskChoosesConsoleAndLogRulesChooseLog) {
  struct Case {
    int display_options, time_limit, remaining, mask;
    bool on_console, in_log;
  } cases[] = {
      {3327, 100, 180000, 128, true, true},
      {3327 & ~128, 100, 180000, 128, false, true},  // hidden, still logged
      {3327, 50, 3000, 128, true, false},            // quick game: only 4095 is logged
      {3327, 50, 3000, 4095, true, true},
      {3327, 99, 6001, 128, true, true},  // plenty left on the clock
      {3327, 99, 6000, 128, true, false},
      {0, 100, 180000, 4095, true, true},  // before any option is set
      {1, 100, 180000, 2, false, true},
  };
  for (const Case &c : cases) {
    shared->display_options = c.display_options;
    shared->time_limit = c.time_limit;
    shared->engine_time_remaining = c.remaining;
    // A new file for each case, so LogText returns the output of this one Print call and nothing
    // older.
    log_file = tmpfile();
    testing::internal::CaptureStdout();
    // The argument holds format characters itself. They must come out as plain text; formatting
    // the result a second time would make %n write through a pointer that was never passed.
    Print(c.mask, "value %d %s\n", 42, "%s%n");
    std::string console = testing::internal::GetCapturedStdout();
    std::string expected = "value 42 %s%n\n";
    EXPECT_EQ(console, c.on_console ? expected : "") << c.mask << " " << c.display_options;
    EXPECT_EQ(LogText(), c.in_log ? expected : "") << c.time_limit << " " << c.remaining;
    fclose(log_file);
    // Cleared after closing, or TearDown would close the same file again.
    log_file = nullptr;
  }
}

TEST(ReadParse, SplitsAtDelimiterRunsAndBoundsWordsAndCount) {
  // Static storage starts zeroed, which the check of words[255] below relies on.
  static char words[MAX_WORDS][WORD_SIZE];
  // Returns the number of words. A run of delimiters counts as one break, and those at either end
  // add no empty word, so only "hash" and "16m" remain.
  EXPECT_EQ(ReadParse("  hash = 16m ;; \t", words, " \t;="), 2);
  EXPECT_STREQ(words[0], "hash");
  EXPECT_STREQ(words[1], "16m");
  EXPECT_STREQ(words[2], "");
  EXPECT_EQ(ReadParse("", words, " "), 0);
  // words[0] still held "hash" from the first call, so this shows that the slot after the last
  // word is emptied, even when there are no words.
  EXPECT_STREQ(words[0], "");

  // 256 one-letter words fill a whole 511-character line; 255 are kept.
  std::string many;
  // 256 letters and 255 spaces make 511 characters. Word 254 is the letter at 254 % 26 = 20, which
  // is "u".
  for (int i = 0; i < 256; i++) many += std::string(i ? " " : "") + char('a' + i % 26);
  ASSERT_EQ(many.size(), 511u);
  EXPECT_EQ(ReadParse(many.c_str(), words, " "), 255);
  EXPECT_STREQ(words[254], "u");
  EXPECT_STREQ(words[255], "");  // never written

  std::string long_word(300, 'x');
  testing::internal::CaptureStdout();
  // The 300-character word is cut to 127, and the other 173 characters are skipped rather than
  // returned as a further word, so "b" is still the third.
  EXPECT_EQ(ReadParse(("a " + long_word + " b").c_str(), words, " "), 3);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(strlen(words[1]), 127u);
  EXPECT_STREQ(words[2], "b");

  // A line longer than the parser's copy is cut, not overrun.
  std::string huge(2000, 'y');
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadParse(huge.c_str(), words, " "), 1);
  testing::internal::GetCapturedStdout();
}

// Read returns 1 when it has stored a line and -1 at the end of the input. With 1 as its first
// argument it waits for a line; with 0 it only polls and may return 0.
TEST_F(ReadTest, LinesAreTakenOneAtATimeWithoutCarriageReturns) {
  FeedInput("first line\r\nsecond\n\nthird");
  char line[COMMAND_LINE_SIZE];
  EXPECT_EQ(Read(1, line), 1);
  // The carriage return becomes a space instead of vanishing, hence the trailing blank.
  EXPECT_STREQ(line, "first line ");
  EXPECT_EQ(Read(1, line), 1);
  EXPECT_STREQ(line, "second");
  EXPECT_EQ(Read(1, line), 1);
  EXPECT_STREQ(line, "");
  // The last line has no newline: it is still a line of this file, and the
  // end is reported after it.
  EXPECT_EQ(Read(1, line), 1);
  EXPECT_STREQ(line, "third");
  // The switch back to stdin happens while the last line is handed out, yet the next Read still
  // reports the file's end instead of reading from standard input.
  EXPECT_EQ(input_stream, stdin);
  EXPECT_EQ(Read(1, line), -1);
  EXPECT_EQ(read_source, LINE_DATA);
}

TEST_F(ReadTest, EndOfFileAfterNewlineIsReportedAtOnce) {
  FeedInput("only\n");
  char line[COMMAND_LINE_SIZE];
  EXPECT_EQ(Read(1, line), 1);
  // The newline closed the only line, so no empty line is made up between it and the end.
  EXPECT_EQ(Read(1, line), -1);
  EXPECT_EQ(input_stream, stdin);
}

TEST_F(ReadTest, OverlongLinesAreDroppedAndNulBytesBlanked) {
  std::string text = std::string(1500, 'z') + "\nnext" + std::string(1, '\0') + "word\n" +
                     std::string(511, 'k') + "\n";
  FeedInput(text);
  // Eight spare bytes filled with '#' show whether Read writes past COMMAND_LINE_SIZE.
  char line[COMMAND_LINE_SIZE + 8];
  memset(line, '#', sizeof(line));
  testing::internal::CaptureStdout();
  // One call drops the 1500-character line, says so on standard output and goes on to the
  // following line, so no tail of the long line is ever returned as a command.
  EXPECT_EQ(Read(1, line), 1);
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("longer than 511"), std::string::npos);
  EXPECT_STREQ(line, "next word");
  EXPECT_EQ(Read(1, line), 1);
  EXPECT_EQ(strlen(line), 511u);  // the longest line that fits is kept whole
  EXPECT_EQ(line[COMMAND_LINE_SIZE], '#');
}

TEST_F(ReadTest, OverlongLineEndingInTheBlockOfItsNewlineIsDropped) {
  // The first block holds "abc" and the start of the long line; the next
  // block brings the rest of it together with its newline.
  FeedInput("abc\n" + std::string(600, 'q') + "\nlast\n");
  char line[COMMAND_LINE_SIZE + 8];
  memset(line, '#', sizeof(line));
  EXPECT_EQ(Read(1, line), 1);
  EXPECT_STREQ(line, "abc");
  // Capturing starts only now because the message belongs to this second Read; the first returned
  // "abc" without complaint.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Read(1, line), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("longer than 511"), std::string::npos);
  EXPECT_STREQ(line, "last");
  EXPECT_EQ(line[COMMAND_LINE_SIZE], '#');
}

TEST_F(ReadTest, WaitingReadJoinsBlocksAndPollingTakesBufferedLines) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The stream takes over the read end, which TearDown closes with it; the write end is closed by
  // hand at the end of the test.
  input_stream = fdopen(fds[0], "r");
  char line[COMMAND_LINE_SIZE];
  ASSERT_EQ(write(fds[1], "partial", 7), 7);
  // The rest of the line arrives 50 ms later, so the Read below meets a block without a newline
  // and has to keep waiting and join the two parts.
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(write(fds[1], " line\nnext\n", 11), 11);
  });
  EXPECT_EQ(Read(1, line), 1);
  late.join();
  EXPECT_STREQ(line, "partial line");
  // "next" came in the same block: it is waiting without another read.
  int saved_xboard = xboard;
  xboard = 1;
  EXPECT_NE(CheckInput(), 0);
  // The write end is still open, so this result comes from the buffered line and not from an end
  // of file.
  EXPECT_EQ(Read(0, line), 1);
  EXPECT_STREQ(line, "next");
  xboard = saved_xboard;
  close(fds[1]);
}

TEST_F(ReadTest, BatchModeNeverReportsInput) {
  FeedInput("waiting\nline\n");
  char line[COMMAND_LINE_SIZE];
  // Leaves the second line unread, so there is input to report and the zero below is due to
  // batch_mode alone.
  EXPECT_EQ(Read(1, line), 1);
  int saved = batch_mode;
  batch_mode = 1;
  EXPECT_EQ(CheckInput(), 0);
  batch_mode = saved;
}

// Times are in hundredths of a second: 5999 is 59.99 seconds and 6000 is one minute. DisplayTime
// lets minutes pass 60 (366000 is 61:00), while DisplayHHMM turns the same value into 1:01. The
// kibitz form drops the padding.
TEST(DisplayHelpers, TimesCountsAndSizes) {
  EXPECT_STREQ(DisplayTime(5999), " 59.99");
  EXPECT_STREQ(DisplayTime(6000), "  1:00");
  EXPECT_STREQ(DisplayTime(0), "  0.00");
  EXPECT_STREQ(DisplayTime(366000), " 61:00");
  EXPECT_STREQ(DisplayTimeKibitz(6000), "1:00");
  EXPECT_STREQ(DisplayTimeKibitz(150), "1.50");
  EXPECT_STREQ(DisplayHHMM(360000), "  1:00");
  EXPECT_STREQ(DisplayHHMM(366000), "  1:01");
  EXPECT_STREQ(DisplayKM(999), "999");
  EXPECT_STREQ(DisplayKM(1000), "1K");
  // Thousands are cut, not rounded, so this does not become 1000K.
  EXPECT_STREQ(DisplayKM(999999), "999K");
  EXPECT_STREQ(DisplayKM(1500000), "1.5M");
  // Above the range of a signed 32-bit int, so the count has to be handled as unsigned.
  EXPECT_STREQ(DisplayKM(4000000000u), "4000.0M");
  // The second argument picks the unit: 1 counts in 1024s, 0 in 1000s. M is used only when the
  // size is a whole number of them; three M plus 1024 bytes is shown as 3 * 1024 + 1 = 3073K.
  EXPECT_STREQ(PrintKM(size_t(1) << 21, 1), "   2M");
  EXPECT_STREQ(PrintKM(3 * (size_t(1) << 20) + 1024, 1), "3073K");
  EXPECT_STREQ(PrintKM(64000000, 0), "  64M");
  EXPECT_STREQ(PrintKM(1023, 1), " 1023");
  EXPECT_STREQ(PrintKM(1000, 0), "   1K");
  EXPECT_STREQ(PrintKM(size_t(48) << 30, 1), "49152M");  // wider than the field, not cut
}

// Scores come in from the side to move, and wtm 0 flips the sign. Mate distance is (32768 - score)
// / 2: 32764 gives 2 and 32468 gives 150, while 32467 is still an ordinary score. A distance of
// one prints as plain "Mate", and scores beyond the mate range print as infinity.
TEST(DisplayHelpers, EvaluationsFromWhitesView) {
  struct Case {
    int score, wtm;
    const char *plain, *kibitz;
  } cases[] = {
      {150, 0, "  -1.50", "-1.50"},       {150, 1, "   1.50", "+1.50"},
      {0, 1, "   0.00", "+0.00"},         {-32467, 1, "-324.67", "-324.67"},
      {32764, 1, "  Mat02", "Mat02"},     {32764, 0, " -Mat02", "-Mat02"},
      {-32764, 1, " -Mat02", "-Mat02"},   {-32764, 0, "  Mat02", "Mat02"},
      {32766, 1, "   Mate", "Mate"},      {32766, 0, "  -Mate", "-Mate"},
      {-32767, 1, "  -Mate", "-Mate"},    {-32767, 0, "   Mate", "Mate"},
      {32769, 1, " +infnty", "+infnty"},  {32769, 0, " -infnty", "-infnty"},
      {-40000, 1, " -infnty", "-infnty"}, {32468, 1, "  Mat150", "Mat150"},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(DisplayEvaluation(c.score, c.wtm), c.plain) << c.score << " " << c.wtm;
    EXPECT_STREQ(DisplayEvaluationKibitz(c.score, c.wtm), c.kibitz) << c.score << " " << c.wtm;
  }
}

// Each item equals its index, so the printed numbers show which element landed where. The count
// alone selects the row width: 80 gives 8 rows of 10, and 64 gives 4 rows of 16.
TEST(DisplayHelpers, ArrayRowWidths) {
  static int items[80];
  for (int i = 0; i < 80; i++) items[i] = i;
  struct Case {
    int count, rows, per_row;
  } cases[] = {{64, 4, 16}, {80, 8, 10}, {24, 3, 8}, {12, 1, 12}, {20, 2, 10}};
  for (const Case &c : cases) {
    testing::internal::CaptureStdout();
    DisplayArray(items, c.count);
    std::string text = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    EXPECT_EQ(start, text.size()) << "output ends with a newline for " << c.count;
    // Must be an ASSERT, since lines[0] is read next and would not exist if nothing was printed.
    ASSERT_EQ(static_cast<int>(lines.size()), c.rows) << c.count;
    // Four characters of margin and four for each item: a row of 16 is 68 long.
    EXPECT_EQ(lines[0].size(), 4u + 4u * c.per_row) << c.count;
  }
  testing::internal::CaptureStdout();
  // A negative count asks for the board layout: rank 8 on top, so items 56 to 63 come first, with
  // rank and file labels added.
  DisplayArray(items, -64);
  std::string board = testing::internal::GetCapturedStdout();
  EXPECT_EQ(board.substr(0, 40), "     56  57  58  59  60  61  62  63  | 8");
  EXPECT_NE(board.find("      0   1   2   3   4   5   6   7  | 1\n"), std::string::npos);
  EXPECT_NE(board.find("      a   b   c   d   e   f   g   h\n"), std::string::npos);
  testing::internal::CaptureStdout();
  DisplayArray(items, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(DisplayHelpers, BoardGlyphsAndDarkSquares) {
  // Zero is an empty square; positive pieces are white and drawn as -K-, negative ones are black
  // and drawn as <Q>.
  Position position = {};
  position.board[E1] = king;
  position.board[D8] = -queen;
  position.board[A2] = pawn;
  FILE *file = tmpfile();
  DisplayChessBoard(file, position);
  rewind(file);
  char buffer[2048] = {};
  // Reads one byte less than the buffer holds, so the zeroed last byte stays as terminator.
  size_t got = fread(buffer, 1, sizeof(buffer) - 1, file);
  fclose(file);
  std::string text(buffer, got);
  // Rank 1: a1 dark and empty, b1 light and empty, the white king on e1.
  EXPECT_NE(text.find("    1  | . |   | . |   |-K-|   | . |   |\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    8  |   | . |   |<Q>|   | . |   | . |\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    2  |-P-| . |"), std::string::npos);
  EXPECT_EQ(text.substr(0, 42), "\n       +---+---+---+---+---+---+---+---+\n");
  EXPECT_NE(text.find("         a   b   c   d   e   f   g   h\n\n"), std::string::npos);
}

TEST(DisplayHelpers, MoveFieldsAlwaysShown) {
  SharedState *saved = shared;
  SharedState state{};
  shared = &state;  // display options all off
  testing::internal::CaptureStdout();
  // The title contains %s to show that it is printed as text and never used as a format. Squares
  // count from a1 = 0, so a7 is 48 and b8 is 57.
  DisplayChessMove("%s title", MakeMoveWord(A7, B8, pawn, knight, queen));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "%s title  piece=1, from=48, to=57, captured=2, promote=5\n");
  // The record is a local variable, so the global has to stop pointing at it before the test
  // returns.
  shared = saved;
}

TEST(DisplayHelpers, TwoBitBoardsRunFromTheHFile) {
  testing::internal::CaptureStdout();
  // Rank 8 is printed first and each rank runs from h to a, so h8 is the very first mark of the
  // left board and a1 the very last of the right one.
  Display2BitBoards(uint64_t(1) << H8, uint64_t(1) << A1);
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text.substr(0, 37), "X - - - - - - -     - - - - - - - - \n");
  EXPECT_EQ(text.substr(text.size() - 37), "- - - - - - - -     - - - - - - - X \n");
}

TEST(DisplayHelpers, ColoursNeverReachAPipe) {
  int saved = ansi;
  ansi = 1;
  // Capturing sends standard output away from the terminal, so both calls must return empty
  // strings although ansi is on.
  testing::internal::CaptureStdout();
  EXPECT_STREQ(Reverse(), "");
  EXPECT_STREQ(Normal(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ansi = saved;
}

}  // namespace

namespace {

// Standard input replaced by a pipe or a file for one test.
struct StdinFixture : ConsoleFixture {
  int saved_stdin = -1;
  // The only write end of the pipe, or -1. A test that closes it sets it back to -1, so TearDown
  // does not close the descriptor twice.
  int writer = -1;
  void SetUp() override {
    ConsoleFixture::SetUp();
    saved_stdin = dup(0);
  }
  void TearDown() override {
    if (writer >= 0) close(writer);
    dup2(saved_stdin, 0);
    close(saved_stdin);
    // The end-of-file mark stays on the stdin stream even after descriptor 0 is restored, and
    // later reads would stop at it.
    clearerr(stdin);
    ConsoleFixture::TearDown();
  }
  // Descriptor 0 becomes the only read end and writer the only write end, so closing writer is
  // what makes the reader see the end. A failed ASSERT leaves just this helper, which is why some
  // callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void PipeOnStdin() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    dup2(fds[0], 0);
    close(fds[0]);
    writer = fds[1];
  }
};

TEST_F(StdinFixture, PipeAtTheConsoleShowsWaitingInputAndItsEnd) {
  PipeOnStdin();
  input_stream = stdin;
  char line[COMMAND_LINE_SIZE];
  EXPECT_EQ(CheckInput(), 0);
  EXPECT_EQ(Read(0, line), 0);
  ASSERT_EQ(write(writer, "go", 2), 2);
  // CheckInput reports any waiting bytes, not whole lines, so it can be nonzero when the polling
  // Read after it returns 0. That Read keeps "go" until the newline comes.
  EXPECT_NE(CheckInput(), 0);
  EXPECT_EQ(Read(0, line), 0);  // half a line is no line
  ASSERT_EQ(write(writer, "\n", 1), 1);
  EXPECT_EQ(Read(0, line), 1);
  EXPECT_STREQ(line, "go");
  EXPECT_EQ(read_source, LINE_CONSOLE);
  close(writer);
  writer = -1;
  // The other side has gone: a poller sees it at once. A search for the
  // engine's move is told the end; a ponder search, which would never end
  // by itself, is told to end.
  EXPECT_NE(CheckInput(), 0);
  EXPECT_EQ(Read(0, line), -1);
  shared->pondering = 1;
  EXPECT_NE(CheckInput(), 0);
  // The "end" is made up by Read, not typed, yet is marked as a console line. It is only for
  // polling: the waiting Read below still returns -1 while pondering is set.
  EXPECT_EQ(Read(0, line), 1);
  EXPECT_STREQ(line, "end");
  EXPECT_EQ(read_source, LINE_CONSOLE);
  EXPECT_EQ(Read(1, line), -1);
  // The same after a last line without its newline.
  ASSERT_NO_FATAL_FAILURE(PipeOnStdin());
  // A new pipe on descriptor 0 is read normally although the end of the previous one was already
  // reported.
  ASSERT_EQ(write(writer, "last", 4), 4);
  close(writer);
  writer = -1;
  EXPECT_EQ(Read(0, line), 0);  // one block read, and no newline in it
  // This poll meets the end and releases the unfinished line first; the made-up "end" has to wait
  // for the next call.
  EXPECT_EQ(Read(0, line), 1);
  EXPECT_STREQ(line, "last");
  EXPECT_EQ(Read(0, line), 1);
  EXPECT_STREQ(line, "end");
}

// A file on standard input is polled as a pipe is: the engine's own search
// runs to its end, a ponder search sees the next line and the file's end.
TEST_F(StdinFixture, FileOnStdinIsPolledAtTheConsoleLikeAPipe) {
  FILE *file = tmpfile();
  fputs("line\n", file);
  // Rewinding also flushes the text to the file. The duplicate made next shares this file
  // position, so reading starts at the beginning, and the file stays open after fclose.
  rewind(file);
  dup2(fileno(file), 0);
  fclose(file);
  input_stream = stdin;
  char line[COMMAND_LINE_SIZE];
  // While thinking is set the waiting line is not reported; clearing the flag makes the same
  // unread line visible.
  shared->thinking = 1;
  EXPECT_EQ(CheckInput(), 0);
  shared->thinking = 0;
  EXPECT_NE(CheckInput(), 0);
  EXPECT_EQ(Read(0, line), 1);
  EXPECT_STREQ(line, "line");
  shared->pondering = 1;
  EXPECT_NE(CheckInput(), 0);
  EXPECT_EQ(Read(0, line), 1);
  EXPECT_STREQ(line, "end");
}

// A command file's text that is not read yet is waiting input, whatever
// standard input holds.
TEST_F(StdinFixture, UnreadTextOfACommandFileIsWaiting) {
  // The pipe is open but empty, so only the command file can account for the nonzero CheckInput
  // below.
  ASSERT_NO_FATAL_FAILURE(PipeOnStdin());
  FeedInput("go\n");
  shared->pondering = 1;
  EXPECT_NE(CheckInput(), 0);
  char line[COMMAND_LINE_SIZE];
  EXPECT_EQ(Read(0, line), 1);
  EXPECT_STREQ(line, "go");
}

using KibitzTest = ConsoleFixture;

TEST_F(KibitzTest, LinesByTypeLevelAndNodes) {
  // Output needs a kibitz_level of at least the type: type 6 at level 5 prints nothing. Adding 16
  // to the level whispers instead, and a nonzero channel turns the line into a tell. Some types
  // also need enough nodes; for type 3, 5000 is silent and 5001 prints.
  struct Case {
    int type, level, channel;
    const char *title;
    uint64_t nodes;
    int is_ics, value, wtm, hits;
    const char *expected;
  } cases[] = {
      {1, 1, 0, "", 0, 0, 3, 1, 0, "kibitz mate in 3 moves.\n\n"},
      {1, 1, 0, "", 0, 0, -2, 1, 0, "kibitz mated in 2 moves.\n\n"},
      {1, 0, 0, "", 0, 0, 3, 1, 0, ""},
      {2, 2, 0, "", 100000, 0, 150, 1, 4,
       "kibitz ply=7; eval=+1.50; nps=10K; time=10.00; egtb=4\n"},
      // Type 2 sends its text at level 3 whatever the nodes.
      {2, 3, 0, "", 4000, 0, -150, 1, 0,
       "kibitz ply=7; eval=-1.50; nps=400; time=10.00; egtb=0\nkibitz e4 e5\n"},
      {3, 3, 0, "", 5000, 0, 0, 1, 0, ""},
      {3, 3, 0, "", 5001, 0, 0, 1, 0, "kibitz e4 e5\n"},
      {4, 4, 0, "", 1, 0, 0, 1, 0, "kibitz e4 e5\n"},
      {5, 5, 0, "", 4000, 0, 25, 1, 0, ""},
      {5, 5, 0, "", 200000, 0, 25, 0, 0, "kibitz d7-> 20K/s 10.00 -0.25 e4 e5 \n"},
      {5, 5, 0, "", 200000, 0, 25, 1, 3, "kibitz d7-> 20K/s 10.00 +0.25 e4 e5 egtb=3\n"},
      {6, 6, 0, "", 200000, 0, 25, 1, 0, "kibitz d7+ 20K/s 10.00 >(+0.25) e4 e5 <re-searching>\n"},
      {6, 6, 0, "", 200000, 0, 25, 0, 0, "kibitz d7+ 20K/s 10.00 <(-0.25) e4 e5 <re-searching>\n"},
      {6, 5, 0, "", 200000, 0, 25, 0, 0, ""},
      {4, 4 | 16, 0, "", 1, 0, 0, 1, 0, "whisper e4 e5\n"},
      {4, 4, 5, "", 1, 0, 0, 1, 0, "tell 5 e4 e5\n"},
      {4, 4, 5, "team", 1, 1, 0, 1, 0, "*tell 5 (team)  e4 e5\n"},
  };
  int saved_level = kibitz_level, saved_channel = channel, saved_ics = ics, saved_post = post;
  // With post on, thinking lines would mix with the kibitz text being compared.
  post = 0;
  for (const Case &c : cases) {
    kibitz_level = c.level;
    channel = c.channel;
    snprintf(channel_title, sizeof(channel_title), "%s", c.title);
    ics = c.is_ics;
    testing::internal::CaptureStdout();
    // Depth is 7 and time is 1000 hundredths, or 10 seconds, so 200000 nodes print as 20K per
    // second and 4000 as 400.
    Kibitz(c.type, c.wtm, 7, 1000, c.value, c.nodes, c.hits, "e4 e5");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.type << " " << c.level;
  }
  // The title is emptied rather than restored, so "team" from the last case does not reach later
  // tests.
  channel_title[0] = 0;
  kibitz_level = saved_level;
  channel = saved_channel;
  ics = saved_ics;
  post = saved_post;
}

TEST_F(KibitzTest, ThinkingOutputFromWhitesViewSkipsTheBookPrefix) {
  int saved_level = kibitz_level, saved_post = post;
  // Level 0 silences the kibitz lines, leaving only the thinking output that post switches on.
  kibitz_level = 0;
  post = 1;
  testing::internal::CaptureStdout();
  // With wtm 0 the value 40 is shown as -40. The node count needs more than 32 bits and must come
  // through whole.
  Kibitz(KIBITZ_VARIATION, 0, 9, 250, 40, 123456789012ULL, 0, "Nf3 d5");
  Kibitz(KIBITZ_MATE, 1, 9, 250, 3, 10, 0, "mate");  // no thinking line for a mate announcement
  // The first ten characters, "book moves", are skipped; the space after them stays, which
  // explains the two blanks before the bracket.
  Kibitz(KIBITZ_MESSAGE, 1, 0, 0, 0, 0, 0, "book moves (e4 c5)");
  Kibitz(KIBITZ_MESSAGE, 1, 0, 0, 0, 0, 0, "book");  // shorter than the prefix it would skip
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\t 9    -40     250 123456789012 Nf3 d5\n"
            "\t 0      0       0      0  (e4 c5)\n"
            "\t 0      0       0      0 book\n");
  // Puzzling suppresses the thinking line although post is still on.
  shared->puzzling = 1;
  testing::internal::CaptureStdout();
  Kibitz(KIBITZ_VARIATION, 0, 9, 250, 40, 123456, 0, "Nf3 d5");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  kibitz_level = saved_level;
  post = saved_post;
}

}  // namespace
