// The EPD file operations on small files: exactly the lines they write,
// their failures, the score figures and the enumeration counts.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "platform/files.h"
#include "tests/unit/epd_fixture.h"

namespace {

class EPDFile : public EPDKitTest {
 protected:
  void SetUp() override {
    EPDKitTest::SetUp();
    char folder[] = "/tmp/epd_file_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
    in_ = dir_ + "/in.epd";
    out_ = dir_ + "/out.epd";
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    EPDKitTest::TearDown();
  }
  void WriteInput(const std::string &text) { std::ofstream(in_, std::ios::binary) << text; }
  static std::string Read(const std::string &name) {
    std::ifstream file(name, std::ios::binary);
    if (!file.is_open()) return "MISSING";
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  std::string Output() { return Read(out_); }
  std::string dir_, in_, out_;
};

const char kStart[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// The operations that write an output file, as (input, output) -> 1 or 0.
const std::function<int(const char *, const char *)> kWritingOperations[] = {
    EPDNormalizeFile,
    EPDRepairFile,
    [](const char *input, const char *output) { return EPDPurgeOpFile("id", input, output); },
    [](const char *input, const char *output) {
      uint64_t total;
      return EPDEnumerateFile(1, input, output, &total);
    },
};

TEST_F(EPDFile, NormalizeWritesTheCanonicalForm) {
  WriteInput(std::string(kStart) + "  id  \"one\" ; bm  e4  d4;\r\n" +
             "8/8/8/8/8/8/8/K6k b - - pv b c a;noop;\n");
  EXPECT_EQ(EPDNormalizeFile(in_.c_str(), out_.c_str()), 1);
  EXPECT_EQ(Output(), std::string(kStart) + " bm d4 e4; id \"one\";\n" +
                          "8/8/8/8/8/8/8/K6k b - - noop; pv b c a;\n");
}

TEST_F(EPDFile, FailuresKeepWhatWasWritten) {
  // An empty file succeeds with an empty output.
  WriteInput("");
  EXPECT_EQ(EPDNormalizeFile(in_.c_str(), out_.c_str()), 1);
  EXPECT_EQ(Output(), "");
  // A line that does not decode ends the operation; the lines before it stay.
  WriteInput(std::string(kStart) + "\nrnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n" +
             kStart + "\n");
  EXPECT_EQ(EPDNormalizeFile(in_.c_str(), out_.c_str()), 0);
  EXPECT_EQ(Output(), std::string(kStart) + "\n");
  // A blank line is no record either.
  WriteInput(std::string(kStart) + "\n\n");
  EXPECT_EQ(EPDPurgeOpFile("id", in_.c_str(), out_.c_str()), 0);
  EXPECT_EQ(Output(), std::string(kStart) + "\n");
  // A missing input leaves the output alone.
  unlink(out_.c_str());
  EXPECT_EQ(EPDNormalizeFile((dir_ + "/none.epd").c_str(), out_.c_str()), 0);
  EXPECT_EQ(Output(), "MISSING");
  EXPECT_EQ(EPDNormalizeFile(in_.c_str(), (dir_ + "/no/such/dir").c_str()), 0);
  // A line past the 4094 characters of one read arrives in pieces, each a record of its own.
  WriteInput(std::string(kStart) + " c0 \"" + std::string(5000, 'x') + "\";\n");
  EXPECT_EQ(EPDNormalizeFile(in_.c_str(), out_.c_str()), 0);
  EXPECT_EQ(Output(), "");
}

// The descriptor number that the next file opened takes.
int NextDescriptor() {
  const int descriptor = dup(0);
  close(descriptor);
  return descriptor;
}

// Opening the output would empty the input under any of its names, also
// one that leads to it only once it is open: the descriptor that the input
// takes, named under /proc. Both with the kit's own opener and with the
// host's, which compares the files as opened.
TEST_F(EPDFile, AnOutputThatIsTheInputIsRefused) {
  const std::string record = std::string(kStart) + " id \"x\";\n";
  WriteInput(record);
  const std::string soft = dir_ + "/soft.epd", hard = dir_ + "/hard.epd";
  ASSERT_EQ(symlink(in_.c_str(), soft.c_str()), 0);
  ASSERT_EQ(link(in_.c_str(), hard.c_str()), 0);
  const bool proc = access("/proc/self/fd", F_OK) == 0;
  for (EPDOutputOpener opener : {EPDOutputOpener(nullptr), OpenDistinctOutput}) {
    EPDSetOutputOpener(opener);
    for (const std::string &output : {in_, dir_ + "/./in.epd", soft, hard, std::string("proc")}) {
      if (output == "proc" && !proc) continue;
      const auto name = [&output] {
        return output == "proc" ? "/proc/self/fd/" + std::to_string(NextDescriptor()) : output;
      };
      EXPECT_EQ(EPDWalkFile(in_.c_str(), name().c_str(), [](EPDRecord *, long) { return true; }),
                EPD_WALK_SAME_FILE)
          << output;
      for (const auto &operation : kWritingOperations) {
        EXPECT_EQ(operation(in_.c_str(), name().c_str()), 0) << output;
        EXPECT_EQ(EPDFetchWalkResult(), EPD_WALK_SAME_FILE) << output;
      }
      EXPECT_EQ(Read(in_), record) << output << (opener ? " (host's opener)" : "");
    }
  }
  // Another file is emptied and written.
  for (EPDOutputOpener opener : {EPDOutputOpener(nullptr), OpenDistinctOutput}) {
    EPDSetOutputOpener(opener);
    std::ofstream(out_, std::ios::binary) << std::string(500, 'x');
    EXPECT_EQ(EPDPurgeOpFile("id", in_.c_str(), out_.c_str()), 1);
    EXPECT_EQ(Output(), std::string(kStart) + "\n");
  }
}

// A write that fails, and an input that opens but cannot be read (a
// folder), fail the operation; the folder's output is never created.
TEST_F(EPDFile, FailedWritesAndReadsFail) {
  WriteInput(std::string(kStart) + " id \"x\";\n");
  if (access("/dev/full", W_OK) == 0) {
    for (const auto &operation : kWritingOperations)
      EXPECT_EQ(operation(in_.c_str(), "/dev/full"), 0);
  }
  for (const auto &operation : kWritingOperations) {
    EXPECT_EQ(operation(dir_.c_str(), out_.c_str()), 0);
    EXPECT_EQ(Output(), "MISSING");
  }
  EPDScoreStats stats;
  EXPECT_EQ(EPDScoreFile(dir_.c_str(), &stats), 0);
}

TEST_F(EPDFile, PurgeRemovesTheFirstOperationOfTheName) {
  WriteInput(std::string(kStart) + " c0 \"a\"; c0 \"b\"; id \"x\";\n" + kStart + " id \"y\";\n");
  EXPECT_EQ(EPDPurgeOpFile("c0", in_.c_str(), out_.c_str()), 1);
  EXPECT_EQ(Output(), std::string(kStart) + " c0 \"b\"; id \"x\";\n" + kStart + " id \"y\";\n");
}

TEST_F(EPDFile, RepairWritesCanonicalMoves) {
  WriteInput(std::string(kStart) + " bm Ng1-f3 e2e4 xyz; pm e2-e4; sm Nb1c3;" +
             " pv e2e4 e7e5 Ng1f3;\n" + kStart + " pv e2e4 e7e5 g1f3 Nb8c6; sv e4 e4 Nf3;\n");
  EXPECT_EQ(EPDRepairFile(in_.c_str(), out_.c_str()), 1);
  EXPECT_EQ(Output(), std::string(kStart) + " bm Nf3 e4 xyz; pm e4; pv e4 e5 Nf3; sm Nc3;\n" +
                          kStart + " pv e4 e5 g1f3 Nb8c6; sv e4 e4 Nf3;\n");
  // The kit is back at the record's position after each variation.
  EXPECT_EQ(epd_kit.kit_ply, 0);
  EXPECT_EQ(Current(), kStart);
}

TEST_F(EPDFile, RepairAndEnumerateRefuseIllegalPositions) {
  for (const char *illegal :
       {"4k3/8/8/8/8/8/8/K3K3 w - -", "4k3/8/8/8/8/8/8/P3K3 w - -", "4k3/8/8/8/8/8/8/r3K3 b - -"}) {
    WriteInput(std::string(kStart) + " bm e2e4;\n" + illegal + " bm e4;\n");
    EXPECT_EQ(EPDRepairFile(in_.c_str(), out_.c_str()), 0) << illegal;
    EXPECT_EQ(Output(), std::string(kStart) + " bm e4;\n") << illegal;
    uint64_t total = 7;
    EXPECT_EQ(EPDEnumerateFile(1, in_.c_str(), out_.c_str(), &total), 0) << illegal;
    EXPECT_EQ(total, 20u);
  }
}

TEST_F(EPDFile, RepairStopsAVariationLongerThanTheHistory) {
  // 600 plies of knight moves: more than the kit's history holds.
  std::string pv;
  for (int i = 0; i < 150; i++) pv += " Nf3 Nf6 Ng1 Ng8";
  std::string shuffled = pv;
  for (size_t at = 0; (at = shuffled.find("Nf3", at)) != std::string::npos; at += 4)
    shuffled.replace(at, 3, "Ng1f3");
  WriteInput(std::string(kStart) + " pv" + shuffled + ";\n");
  EXPECT_EQ(EPDRepairFile(in_.c_str(), out_.c_str()), 1);
  const std::string output = Output();
  // The walk repaired the first moves and kept the rest as written.
  EXPECT_EQ(output.substr(0, strlen(kStart) + 16), std::string(kStart) + " pv Nf3 Nf6 Ng1 ");
  EXPECT_NE(output.find("Ng1f3"), std::string::npos);
  EXPECT_EQ(epd_kit.kit_ply, 0);
}

TEST_F(EPDFile, EnumerateCountsAndReplacesTheAnalysis) {
  WriteInput(std::string(kStart) + " acd 9; acn 1; acn 2; id \"start\";\n" +
             "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -\n");
  uint64_t total = 0;
  EXPECT_EQ(EPDEnumerateFile(2, in_.c_str(), out_.c_str(), &total), 1);
  EXPECT_EQ(total, 400u + 191u);
  // The first of two acn operations is replaced; the other stays. The seconds
  // are whole clock seconds: a tick during the run makes one of them 1.
  EXPECT_EQ(std::regex_replace(Output(), std::regex("acs [01];"), "acs s;"),
            std::string(kStart) + " acd 2; acn 2; acn 400; acs s; id \"start\";\n" +
                "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - acd 2; acn 191; acs s;\n");
  EXPECT_EQ(EPDEnumerateFile(0, in_.c_str(), out_.c_str(), &total), 1);
  EXPECT_EQ(total, 2u);
  EXPECT_NE(Output().find("acd 0; acn 1;"), std::string::npos);
  // A depth from outside is bounded before anything is opened.
  unlink(out_.c_str());
  for (int16_t depth :
       {static_cast<int16_t>(-1), static_cast<int16_t>(EPD_ENUMERATE_MAX_DEPTH + 1)}) {
    EXPECT_EQ(EPDEnumerateFile(depth, in_.c_str(), out_.c_str(), &total), 0);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(Output(), "MISSING");
  }
  EXPECT_EQ(EPDEnumerate(-1), 0u);
}

TEST_F(EPDFile, ScoreJudgesByText) {
  const std::string p = "8/8/8/8/8/8/8/K6k w - - ";
  WriteInput(p + "bm e4 d4; pv e4 e5; acd 10; acn 1000; acs 2;\n" +  // solved
             p + "am e4; pv e4; acd 8; acn 500; acs 1;\n" +          // unsolved: avoided move
             p + "am d4; bm e4; pm e4; acd 6; acn 300; acs 1;\n" +   // solved by pm
             p + "bm e4; pv e2e4; acd 4; acn 100; acs 0;\n" +        // unsolved: not repaired
             p + "bm e4; acd 1;\n" +                                 // no judged move: skipped
             p + "pv e4; acd 1;\n");                                 // no am or bm: skipped
  EPDScoreStats stats;
  EXPECT_EQ(EPDScoreFile(in_.c_str(), &stats), 1);
  EXPECT_EQ(stats.total, 4);
  EXPECT_EQ(stats.solved, 2);
  EXPECT_EQ(stats.unsolved, 2);
  EXPECT_EQ(stats.acd_present, 1);
  EXPECT_EQ(stats.acd_total, 28);
  EXPECT_EQ(stats.acd_solved, 16);
  EXPECT_EQ(stats.acd_unsolved, 12);
  EXPECT_EQ(stats.acn_total, 1900);
  EXPECT_EQ(stats.acs_total, 4);
  EXPECT_EQ(stats.acs_unsolved, 1);

  // Once a counted record lacks acn, its sums stop for good.
  WriteInput(p + "bm e4; pv e4; acn 1000;\n" + p + "bm e4; pv e4;\n" + p +
             "bm e4; pv e4; acn 3000000000;\n");
  EXPECT_EQ(EPDScoreFile(in_.c_str(), &stats), 1);
  EXPECT_EQ(stats.total, 3);
  EXPECT_EQ(stats.acn_present, 0);
  EXPECT_EQ(stats.acn_total, 1000);
  EXPECT_EQ(stats.acd_present, 0);

  WriteInput("");
  EXPECT_EQ(EPDScoreFile(in_.c_str(), &stats), 1);
  EXPECT_EQ(stats.total, 0);
  EXPECT_EQ(EPDScoreFile((dir_ + "/none.epd").c_str(), &stats), 0);
}

}  // namespace
