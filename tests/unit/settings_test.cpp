// The search and evaluation settings commands and personality files, run
// through the command parser as a user or a file would run them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <dirent.h>
#include <unistd.h>

#include "board/init.h"
#include "board/setboard.h"
#include "common/records.h"
#include "evaluation/evaluate.h"
#include "evaluation/evtest.h"
#include "evaluation/terms.h"
#include "interface/game.h"
#include "interface/option.h"
#include "interface/settings.h"
#include "search/hash.h"
#include "search/search.h"
#include "tables_fixture.h"

namespace {

// The running test's root block, all messages shown.
SearchTree *Root() {
  // The block belongs to the current test process, and prepared makes InitializeEvaluation run
  // once for it. Settings changed by one test therefore survive into the next, which is why the
  // tests below put their values back before they end.
  TestProcess *process = CurrentTestProcess();
  if (!process->prepared) {
    process->prepared = 1;
    InitializeEvaluation();
  }
  shared->display_options = 4095;
  return process->root;
}

// Goes through the global command_line, as typed input would; text beyond COMMAND_LINE_SIZE - 1
// characters is cut. Root() runs on every call, so the display options are set again before each
// command. The result is Option's status, such as OPTION_DONE or OPTION_BUSY.
int RunLine(const std::string &line) {
  snprintf(command_line, COMMAND_LINE_SIZE, "%s", line.c_str());
  return Option(Root());
}

// Binary mode keeps line endings as written, which the byte comparison of saved files needs. A
// file that can't be opened gives an empty string.
std::string Slurp(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A scratch directory for the files a test writes, removed afterwards.
struct ScratchDir {
  std::string path;
  char previous[4096] = "";
  ScratchDir() {
    // mkdtemp overwrites the X's in place, so the name must be a writable array and not a literal
    // pointer.
    char name[] = "/tmp/ostrel-settings-XXXXXX";
    // An empty path afterwards means the working directory could not be read or changed; tests
    // that write relative names assert on it first.
    path = mkdtemp(name);
    // Relative names land here.
    if (!getcwd(previous, sizeof(previous)) || chdir(path.c_str())) path.clear();
  }
  ~ScratchDir() {
    // Leaves the directory before deleting it, so the process doesn't stay in one that is gone.
    // The empty bodies here and below only consume results that the library may mark as not to be
    // ignored.
    if (chdir(previous)) {
    }
    std::string command = "rm -rf '" + path + "'";
    if (system(command.c_str())) {
    }
  }
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// The four FEN fields arrive already split, with their count. Tests that disturb the root position
// call this at their end.
void SetStart() {
  static char fields[4][WORD_SIZE] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "KQkq",
                                      "-"};
  SetBoard(&Root()->status[0], 4, fields, 0);
}

// Plies are multiplied by 4 and held within 0 to 4: 0.75 becomes 3, 2 would be 8 and stops at 4,
// and -1 becomes 0. The last two rows also cover a shortened command name and a slash as
// separator.
TEST(SettingsCommands, ExtensionsAreQuarterPliesWithinLimits) {
  const struct {
    const char *line;
    std::atomic<int> *setting;
    int expected;
  } cases[] = {
      {"extensions check 0.75", &incheck_extension, 3},
      {"extensions check 2", &incheck_extension, 4},
      {"extensions check -1", &incheck_extension, 0},
      {"ext one 0.5", &onerep_extension, 2},
      {"extension/mate 1.00", &mate_extension, 4},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(RunLine(c.line), OPTION_DONE) << c.line;
    EXPECT_EQ(c.setting->load(), c.expected) << c.line;
  }
  RunLine("extensions check 1");
  RunLine("extensions onerep 0.75");
  RunLine("extensions mate 0.75");
}

TEST(SettingsCommands, SelectiveAndReduce) {
  testing::internal::CaptureStdout();
  RunLine("selective 2 3");
  std::string printed = testing::internal::GetCapturedStdout();
  // A typed depth n is stored as (n + 1) * 4, so 2 gives 12 and 3 gives 16.
  EXPECT_EQ(null_depth_min, 12);
  EXPECT_EQ(null_depth_max, 16);
  EXPECT_NE(printed.find("null depth set to 2/3 (min/max)\n"), std::string::npos);
  RunLine("reduce mindepth 1.6");
  EXPECT_EQ(reduce_mindepth, 8);
  RunLine("reduce value 3");
  // Unlike the depths above, this value is stored unscaled.
  EXPECT_EQ(reduce_value, 3);
  RunLine("reduce mindepth 1");
  RunLine("reduce value 4");
}

TEST(SettingsCommands, EvaluationTermsAreCheckedBeforeTheyChange) {
  const int saved[9] = {0, 10, 20, 30, 40, 50, 60, 70, 80};
  RunLine("evaluation 13 0 1 2 3 4 5 6 7 8");
  for (int i = 0; i < 9; i++) EXPECT_EQ(pawn_weak[i], i);
  testing::internal::CaptureStdout();
  // Eight values for a term of nine. Nothing may be written before the count is known, so the
  // array must still read 0 to 8 below, with no leading 9s.
  RunLine("evaluation 13 9 9 9 9 9 9 9 9");
  RunLine("evaluation 8 1");
  RunLine("evaluation 300 1");
  RunLine("evaluation 7 1 2");
  std::string printed = testing::internal::GetCapturedStdout();
  for (int i = 0; i < 9; i++) EXPECT_EQ(pawn_weak[i], i);
  EXPECT_EQ(wtm_bonus, 5);
  EXPECT_NE(
      printed.find(
          "this eval term (pawn weak [n]                    [13]) requires exactly 9 values.\n"),
      std::string::npos);
  EXPECT_NE(printed.find("ERROR.  evaluation term 8 is not defined\n"), std::string::npos);
  EXPECT_NE(printed.find("ERROR.  evaluation term 300 is not defined\n"), std::string::npos);
  EXPECT_NE(printed.find("this eval term requires exactly 1 value.\n"), std::string::npos);
  // Square tables are typed rank 8 first, as they are listed.
  std::string line = "evaluation 19";
  for (int i = 0; i < 64; i++) line.append(" ").append(std::to_string(i));
  RunLine(line);
  // The first number typed lands on A8 and the last on H1. Black's table is flipped by rank, so
  // its H8 holds white's H1 value, 63.
  EXPECT_EQ(pawn_square[white][A8], 0);
  EXPECT_EQ(pawn_square[white][H1], 63);
  EXPECT_EQ(pawn_square[black][H8], 63);  // black's half mirrored at once
  line = "evaluation 13";
  for (int v : saved) line.append(" ").append(std::to_string(v));
  RunLine(line);
  line =
      "evaluation 19 0 0 0 0 0 0 0 0 70 70 70 70 70 70 70 70 10 10 10 30 30 10 10 10"
      " 6 6 6 16 16 6 6 6 3 3 3 13 13 3 3 3 1 1 1 10 10 1 1 1 0 0 0 -12 -12 0 0 0"
      " 0 0 0 0 0 0 0 0";
  RunLine(line);
  // The -12 is the fourth number of the seventh typed row, which is white's D2; mirrored, it is
  // black's D7.
  EXPECT_EQ(pawn_square[black][D7], -12);
}

TEST(SettingsCommands, TermChangesDropScoresComputedWithTheOldTerms) {
  SetStart();
  SearchTree *tree = Root();
  SearchTree helper{};
  shared->block[1] = &helper;
  // Matching keys make the stored pawn scores look current for this position. A term change has to
  // zero the key in every registered block, not just in the root.
  tree->pawn_entry.key = tree->position.pawn_hash_key;
  helper.pawn_entry.key = tree->position.pawn_hash_key;
  RunLine("evaluation 12 3");
  EXPECT_EQ(tree->pawn_entry.key, 0u);
  EXPECT_EQ(helper.pawn_entry.key, 0u);
  // helper is a local, so its pointer must leave the shared table before the test returns.
  shared->block[1] = nullptr;
  RunLine("evaluation 12 2");

  // New piece values: the root position's material follows at once.
  tree->repetition_index[white] = 7;
  RunLine("evaluation 1 120");
  // Material is level at the start, so this holds for any pawn value; the missing pawn below makes
  // the new value visible.
  EXPECT_EQ(tree->position.material_evaluation, 0);
  tree->position.board[A2] = 0;  // remove a white pawn and rebuild
  SetChessBitBoards(&tree->status[0]);
  EXPECT_EQ(tree->position.material_evaluation, -120);
  // Set again after the direct rebuild, so the final check measures only what the command does to
  // it.
  tree->repetition_index[white] = 7;
  RunLine("evaluation 1 100");
  EXPECT_EQ(tree->position.material_evaluation, -100);
  EXPECT_EQ(tree->repetition_index[white], 7);  // the game's history survives
  SetStart();
}

TEST(SettingsCommands, TermsDoNotChangeUnderARunningSearch) {
  Root();
  // The flags are set by hand, with no search running. Both must be cleared again, or later
  // commands would be refused too.
  shared->thinking = 1;
  EXPECT_EQ(RunLine("evaluation 7 40"), OPTION_BUSY);
  EXPECT_EQ(wtm_bonus, 5);
  shared->thinking = 0;
  shared->pondering = 1;
  EXPECT_EQ(RunLine("evaluation 7 40"), OPTION_BUSY);
  // Busy is reported even though the file doesn't exist.
  EXPECT_EQ(RunLine("personality load /nonexistent.cpf"), OPTION_BUSY);
  EXPECT_EQ(wtm_bonus, 5);
  shared->pondering = 0;
}

TEST(SettingsCommands, EvaluationSaveAlwaysAddsTheSuffix) {
  ScratchDir dir;
  Root();
  ASSERT_FALSE(dir.path.empty());
  RunLine("evaluation save terms.cpf");
  std::string text = Slurp(dir / "terms.cpf.cpf");
  ASSERT_FALSE(text.empty());
  // The compared prefix is exactly the first line, 23 characters with its newline.
  EXPECT_EQ(text.substr(0, 23), "evaluation   1     100\n");
  EXPECT_EQ(text.substr(text.size() - 5), "\nexit");
}

/* Personality files */

TEST(PersonalityFiles, SaveLoadSaveIsByteIdentical) {
  ScratchDir dir;
  Root();
  RunLine("extensions check 0.75");
  RunLine("selective 1 3");
  RunLine("evaluation 13 0 11 22 33 44 55 66 77 88");
  RunLine("evaluation 7 9");
  // The suffix is added here because the name lacks it; second.cpf below is kept as it is, unlike
  // with evaluation save.
  RunLine("personality save " + (dir / "first"));
  const std::string first = Slurp(dir / "first.cpf");
  ASSERT_NE(first.find("selective             1 3\n"), std::string::npos);
  ASSERT_NE(first.find("evaluation   7       9  -> wtm bonus"), std::string::npos);
  ASSERT_NE(first.find("extension/check       0.75\n"), std::string::npos);

  // Other values in between; the file restores every one of them.
  RunLine("extensions check 0");
  RunLine("selective 2 3");
  RunLine("evaluation 13 0 10 20 30 40 50 60 70 80");
  RunLine("evaluation 7 5");
  testing::internal::CaptureStdout();
  RunLine("personality load " + (dir / "first.cpf"));
  std::string printed = testing::internal::GetCapturedStdout();
  // The loading notice is the sole output: selective reports its new depths when typed, but not
  // when read from a file.
  EXPECT_EQ(printed, "Loading personality file " + (dir / "first.cpf") + "\n");
  EXPECT_EQ(incheck_extension, 3);
  EXPECT_EQ(null_depth_min, 8);
  EXPECT_EQ(wtm_bonus, 9);
  EXPECT_EQ(pawn_weak[8], 88);
  RunLine("personality save " + (dir / "second.cpf"));
  EXPECT_EQ(Slurp(dir / "second.cpf"), first);

  RunLine("extensions check 1");
  RunLine("selective 2 3");
  RunLine("evaluation 13 0 10 20 30 40 50 60 70 80");
  RunLine("evaluation 7 5");
}

TEST(PersonalityFiles, OnlySettingsLinesRun) {
  ScratchDir dir;
  Root();
  const std::string marker = dir / "marker";
  const std::string written = dir / "written";
  {
    std::ofstream file(dir / "hostile.cpf");
    file << "# a comment\n"
         << "!touch " << marker << "\n"
         << "noise 777\n"
         << "evaluation save written\n"
         << "personality load " << (dir / "hostile.cpf") << "\n"
         << "evaluation 7 6  -> wtm bonus\r\n"
         << std::string(600, 'x') << "\n"
         << "selective 2 3\n";
  }
  // A known baseline, so that the noise line would show if it ran.
  shared->noise_level = 0;
  testing::internal::CaptureStdout();
  RunLine("personality load " + (dir / "hostile.cpf"));
  testing::internal::GetCapturedStdout();
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a shell line ran";
  // The file gave a relative name, which would land in the scratch directory and gain the suffix.
  EXPECT_NE(access((written + ".cpf").c_str(), F_OK), 0) << "the file wrote a file";
  EXPECT_EQ(shared->noise_level, 0);
  // The line took effect despite its trailing arrow text and carriage return.
  EXPECT_EQ(wtm_bonus, 6);
  EXPECT_EQ(null_depth_min, 12);
  EXPECT_EQ(personality_loading, 0);
  RunLine("evaluation 7 5");
}

// The count includes the dot entries and the descriptor opendir itself holds, so only the
// difference between two calls means anything.
int OpenFiles() {
  int count = 0;
  if (DIR *fds = opendir("/proc/self/fd")) {
    while (readdir(fds)) count++;
    closedir(fds);
  }
  return count;
}

TEST(EvaluationTest, ReadsToEndAndClosesItsFile) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());
  {
    std::ofstream file("suite.epd");
    file << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - id \"start\";\n"
         << "lonely\n"
         << "\n"
         << "end\n"
         << "4k3/8/8/8/8/8/8/4K3 w - - id \"after the end\";\n";
  }
  // Taken after the inner block has closed the stream that wrote the suite.
  const int before = OpenFiles();
  testing::internal::CaptureStdout();
  RunLine("evtest suite.epd");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(OpenFiles(), before);
  // One score only: the short and blank lines give none, and reading stops at "end" before the
  // last position. The 5 equals wtm_bonus, which earlier tests put back.
  EXPECT_EQ(printed, "score=5\n");
  testing::internal::CaptureStdout();
  RunLine("evtest missing.epd");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "file missing.epd does not exist.\n");
  SetStart();
}

}  // namespace
