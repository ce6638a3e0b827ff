// The glue's command table and its dispatcher.
#include <gtest/gtest.h>

#include <string>

#include "epd/epdglue.h"

// Each test starts with a freshly initialised glue and ends with the game closed and the defaults
// restored. Run passes one line to EGCommand and hands back both the printed text and the result,
// so a test can check them together.
class GlueDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Googletest allows one stdout capture at a time, so this one must end before Run starts its
    // own.
    testing::internal::CaptureStdout();
    EGInit();
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    EPDGameClose(eg_state.glue_game);
    EGDefaults();
    EPDTerm();
  }
  // What EGCommand printed for line, and its result.
  static std::string Run(const char *line, int *result) {
    testing::internal::CaptureStdout();
    *result = EGCommand(line);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(GlueDispatchTest, TableHoldsTheTwentySixNamesInOrder) {
  for (int i = 0; i < EG_COMMAND_COUNT; i++) {
    const EGCommandEntry &entry = EGCommandTable[i];
    EXPECT_EQ(std::string(entry.name).substr(0, 3), "epd");
    EXPECT_EQ(std::string(entry.name).size(), 7u);
    if (i > 0) {
      // The std::string on the left makes this compare text, not pointers; being strict, it also
      // rejects duplicate names.
      EXPECT_LT(std::string(EGCommandTable[i - 1].name), entry.name);
    }
    EXPECT_EQ(EGLocateCommand(entry.name), i);
    EXPECT_TRUE(entry.parameters == EG_ANY_PARAMETERS ||
                (entry.parameters >= 0 && entry.parameters <= 3));
    EXPECT_TRUE(entry.help_blanks == 1 || entry.help_blanks == 2);
  }
  // Near misses: wrong case, one letter too many or too few, the bare prefix and an empty word.
  const char *others[] = {"EPDHELP", "epdhelpx", "epd", "", "epdhel", "Epdhelp"};
  for (const char *word : others) EXPECT_EQ(EGLocateCommand(word), -1) << word;
  EXPECT_EQ(EGLocateCommand(nullptr), -1);
}

TEST_F(GlueDispatchTest, RecognitionAndFaultLines) {
  // Leading blanks are skipped and a tab ends the command word.
  EXPECT_TRUE(EGCommandCheck("  epdnoop\tx"));
  EXPECT_FALSE(EGCommandCheck("   "));
  EXPECT_FALSE(EGCommandCheck("epdnoopx"));
  const struct {
    const char *line, *output;
    int result;
  } cases[] = {
      {"epdnoop 1 2 3", "", 1},
      {"epdcert", "", 1},
      {"hello", "EG fault: can't locate valid EG command\n", 0},
      {"", "EG fault: can't locate valid EG command\n", 0},
      {"epdtest",
       "This command is not yet implemented.\n"
       "EG fault: a problem occurred during epdtest processing\n",
       0},
      {"epddstr x y",
       "This command takes no parameters.\n"
       "EG fault: a problem occurred during epddstr processing\n",
       0},
  };
  for (const auto &c : cases) {
    int result = -1;
    // Run fills result during this comparison, so the check on result must come afterwards.
    EXPECT_EQ(Run(c.line, &result), c.output) << c.line;
    EXPECT_EQ(result, c.result) << c.line;
  }
}
