#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tablebases/egtb.h"
#include "tablebases/probe.h"
#include "tablebases/tbcache.h"
#include "game_fixture.h"
#include "tb_positions.h"
#include "tb_files.h"

class EgtbTest : public TbFilesTest {};

namespace {

constexpr int KPK = 1, KRK = 4, KQK = 5, KPKP = 6, KRKR = 15, KQKR = 19, KBNK = 25;

// The set-up's fatal messages go to standard output; a death test reads standard error.
void InitializeToStderr(const char *directory) {
  dup2(2, 1);
  IInitializeTb(directory);
}

int Lookup(std::vector<int> c) { return IDescFindFromCounters(c.data()); }

}  // namespace

TEST_F(EgtbTest, CounterTreeRegistration) {
  IInitializeTb(nullptr);
  ASSERT_TRUE(FRegisterTb(&piece_set_desc[KBNK]));
  EXPECT_EQ(Lookup({0, 1, 1, 0, 0, 0, 0, 0, 0, 0}), KBNK);
  EXPECT_EQ(Lookup({0, 0, 0, 0, 0, 0, 1, 1, 0, 0}), -KBNK);
  ASSERT_TRUE(FRegisterTb(&piece_set_desc[KRKR]));
  EXPECT_EQ(Lookup({0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), KRKR);
  ASSERT_TRUE(FRegisterTb(&piece_set_desc[KPKP]));  // not symmetric: the second write wins
  EXPECT_EQ(Lookup({1, 0, 0, 0, 0, 1, 0, 0, 0, 0}), -KPKP);
  EXPECT_EQ(Lookup({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0);
  EXPECT_EQ(Lookup({2, 0, 0, 1, 0, 1, 0, 0, 1, 0}), 0);  // five men
  EXPECT_EQ(Lookup({0, 0, 0, 0, 9, 0, 0, 0, 0, 0}), 0);
  int half[5];
  EXPECT_STREQ(PchSetHalfCounters(half, "pxnkq"), "kq");
  EXPECT_EQ(half[0], 2);
  EXPECT_EQ(half[1], 1);
  static PieceSetMember five_men;
  five_men.id = 1;
  memcpy(five_men.name, "kqqqkqq", 8);
  static PieceSetDesc five;
  five.member = &five_men;
  EXPECT_FALSE(FRegisterTb(&five));
}

TEST_F(EgtbTest, FindsEveryNameFormAndAnswersTheLargestSet) {
  struct Case {
    int id;
    const char *name;
    bool compressed;
    int men;
  };
  const Case cases[] = {
      {KBNK, "kbnk.nbw", false, 4},    {KBNK, "kbnk.nbw.emd", true, 4},
      {KBNK, "kbnk_nbw.emd", true, 4}, {KBNK, "kbnk_nbw_emd", true, 4},
      {KBNK, "kbnknbw.emd", true, 4},  {KQK, "kqk.nbw", false, 3},
  };
  for (const Case &c : cases) {
    std::string path = c.compressed ? WriteCompressed(c.name, Entries(c.id, 0))
                                    : WritePlain(c.name, Entries(c.id, 0));
    EXPECT_EQ(IInitializeTb(directory), c.men) << c.name;
    EXPECT_TRUE(FRegisteredFun(c.id, 0)) << c.name;
    EXPECT_FALSE(FRegisteredFun(c.id, 1)) << c.name;
    ASSERT_NE(piece_set_desc[c.id].file_name[0][0], nullptr);
    EXPECT_EQ(path, piece_set_desc[c.id].file_name[0][0]);
    EXPECT_EQ(piece_set_desc[c.id].file_info[0][0] != nullptr, c.compressed) << c.name;
    unlink(path.c_str());
  }
  // A list with an empty element and a name too long to hold.
  WritePlain("kqkr.nbb", Entries(KQKR, 1));
  std::string list = std::string(2000, 'x') + ";;" + directory + ",";
  EXPECT_EQ(IInitializeTb(list.c_str()), 4);
  EXPECT_TRUE(FRegisteredFun(KQKR, 1));
  EXPECT_EQ(IInitializeTb(nullptr), 0);
  EXPECT_FALSE(FRegisteredFun(KQKR, 1));
  EXPECT_EQ(piece_set_desc[KQKR].buckets[1], nullptr);
}

TEST_F(EgtbTest, DamagedFilesEndTheProgram) {
  WritePlain("kpk.nbw", Entries(KPK, 0), -1);
  EXPECT_EXIT(InitializeToStderr(directory), ::testing::ExitedWithCode(1),
              "kpk.nbw corrupted 81664 81664 81663");
  unlink(files.back().c_str());
  std::string path = WriteCompressed("kpk.nbw.emd", Entries(KPK, 0));
  FILE *f = fopen(path.c_str(), "r+b");
  fseek(f, 90, SEEK_SET);
  fputc(0x5A, f);
  fclose(f);
  EXPECT_EXIT(InitializeToStderr(directory), ::testing::ExitedWithCode(1),
              "Unable to read .*kpk.nbw.emd - file broken");
  unlink(path.c_str());
  WriteCompressed("kpk.nbb.emd", Entries(KPK, 1) - 1);
  EXPECT_EXIT(InitializeToStderr(directory), ::testing::ExitedWithCode(1),
              "corrupted 84012 84012 84011");
}

TEST_F(EgtbTest, CacheSizes) {
  struct Case {
    uint64_t bytes;
    int answer, entries;
  };
  const Case cases[] = {{31, 0, 0}, {8259, 0, 0}, {8260, 1, 1}, {16519, 1, 1}, {16520, 1, 2}};
  for (const Case &c : cases) {
    cache.assign(c.bytes, 0);
    EXPECT_EQ(FTbSetCacheSize(cache.data(), c.bytes), c.answer) << c.bytes;
    EXPECT_EQ(tb_cache.entry_count, c.entries) << c.bytes;
    // A cache that is off keeps no pointer to a buffer its owner may free.
    EXPECT_EQ(tb_cache.buffer, c.answer ? cache.data() : nullptr) << c.bytes;
  }
  FTbSetCacheSize(nullptr, 0);
  EXPECT_EQ(tb_cache.buffer, nullptr);
  EXPECT_EQ(tb_cache.entry_count, 0);
  // A cache without entries answers no value, and never looks for one.
  WritePlain("krk.nbw", Entries(KRK, 0));
  IInitializeTb(directory);
  CacheOf(8259);
  EXPECT_EQ(L_TbtProbeTable(KRK, 0, 5), TB_NO_VALUE);
}

TEST_F(EgtbTest, PlainAndCompressedReadTheSameThroughOneEntry) {
  WritePlain("krk.nbw", Entries(KRK, 0));
  WriteCompressed("krk.nbb.emd", Entries(KRK, 1));
  WritePlain("kbnk.nbw", Entries(KBNK, 0));
  WriteCompressed("kbnk.nbb.emd", Entries(KBNK, 1));
  IInitializeTb(directory);
  CacheOf(8260);
  // One entry: every change of block evicts and rereads.
  const uint64_t indices[] = {0, 8192 * 3 + 17, 5, 8192 * 2 + 8191, 8192 * 3 + 16};
  for (int round = 0; round < 3; round++) {
    for (int side = 0; side < 2; side++) {
      for (int id : {KRK, KBNK}) {
        for (uint64_t i : indices) {
          int b = TbtProbeTable(id, side, uint32_t(i / 8192), int(i % 8192));
          EXPECT_EQ(b, int8_t(TestByte(i))) << id << " " << side << " " << i;
        }
        uint64_t last = Entries(id, side) - 1;
        EXPECT_EQ(L_TbtProbeTable(id, side, last), TbValueFromByte(int8_t(TestByte(last))));
        EXPECT_EQ(L_TbtProbeTable(id, side, last + 1), TB_NO_VALUE);
      }
    }
  }
}

// A block that can no longer be read costs its extent, not the answer's truth.
TEST_F(EgtbTest, ReadFailuresAnswerNoValue) {
  std::string krk = WritePlain("krk.nbw", Entries(KRK, 0));
  WritePlain("kqk.nbw", Entries(KQK, 0));
  IInitializeTb(directory);
  CacheOf(3 * 8260);
  // Cut short after discovery: the last block's bytes no longer all arrive.
  ASSERT_EQ(truncate(krk.c_str(), off_t(Entries(KRK, 0) - 10)), 0);
  EXPECT_EQ(L_TbtProbeTable(KRK, 0, Entries(KRK, 0) - 100), TB_NO_VALUE);
  EXPECT_FALSE(FRegisteredFun(KRK, 0));
  EXPECT_EQ(L_TbtProbeTable(KRK, 0, 5), TB_NO_VALUE);
  EXPECT_EQ(L_TbtProbeTable(KQK, 0, 5), TbValueFromByte(int8_t(TestByte(5))));
  // The failed entries went back to the free list: the cache still has room.
  for (uint64_t block = 0; block < 3; block++)
    EXPECT_NE(L_TbtProbeTable(KQK, 0, block * 8192), TB_NO_VALUE);
}

// A table replaced after discovery by a fifo would hold the probe's open
// until a writer came; in a child with an alarm, so that a hang fails the test.
TEST_F(EgtbTest, ProbeNeverOpensAFifo) {
  std::string krk = WritePlain("krk.nbw", Entries(KRK, 0));
  IInitializeTb(directory);
  CacheOf(8260);
  ASSERT_EQ(unlink(krk.c_str()), 0);
  ASSERT_EQ(mkfifo(krk.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        alarm(10);
        exit(L_TbtProbeTable(KRK, 0, 5) == TB_NO_VALUE ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TbValues, ByteToScore) {
  struct Case {
    int byte, value, score;
  };
  const Case cases[] = {{126, 32766, 32766},
                        {1, 32641, 32516},
                        {-128, 32640, 32514},
                        {-126, -32766, -32768},
                        {-1, -32641, -32518},
                        {-127, -32640, -32516},
                        {0, 0, 17}};
  for (const Case &c : cases) {
    EXPECT_EQ(TbValueFromByte(c.byte), c.value) << c.byte;
    EXPECT_EQ(TbScoreFromValue(c.value, 17), c.score) << c.byte;
  }
  EXPECT_EQ(TbValueFromByte(127), TB_NO_VALUE);
  EXPECT_EQ(TbScoreFromValue(-32639, 0), -32514);
}

// The probe finds the set, exchanges colours where the set is stored the
// other way round, and reads the side to move's table at the calculator's index.
TEST_F(EgtbTest, ProbeReadsTheRightTableAtTheRightIndex) {
  const int KQKQ = 20;
  for (const char *name : {"kqk.nbw", "kqk.nbb", "kqkq.nbw", "kpkp.nbw", "kpkp.nbb"}) {
    std::string set(name, strchr(name, '.'));
    WritePlain(name, Entries(TbSetNumber(set), name[strlen(name) - 1] == 'b'));
  }
  ASSERT_EQ(IInitializeTb(directory), 4);
  CacheOf(4 * 8260);
  struct Case {
    const char *fen;
    int set, side;
    const char *first, *second, *ep;
    int invert;
  };
  const Case cases[] = {
      {"8/8/8/8/8/2k5/8/KQ6 w - -", KQK, 0, "Ka1 Qb1", "Kc3", nullptr, 0},
      {"8/8/8/8/8/2k5/8/KQ6 b - -", KQK, 1, "Ka1 Qb1", "Kc3", nullptr, 0},
      {"8/8/8/8/8/2K5/8/kq6 b - -", KQK, 0, "Ka1 Qb1", "Kc3", nullptr, 1},
      {"8/8/8/8/8/2K5/8/kq6 w - -", KQK, 1, "Ka1 Qb1", "Kc3", nullptr, 1},
      {"8/8/8/8/3q4/2k5/8/KQ6 b - -", KQKQ, 1, "Ka1 Qb1", "Kc3 Qd4", nullptr, 0},
      {"8/8/8/8/3pP3/8/8/K6k b - e3", KPKP, 0, "Kh1 Pd4", "Ka1 Pe4", "e3", 1},
  };
  for (const Case &c : cases) {
    SearchTree *tree = SetPosition(c.fen);
    int32_t first[16], second[16];
    TbFillLists(TbParsePosition(c.first, c.second, c.ep), first, second);
    uint64_t index =
        PfnIndCalcFun(c.set, c.side)(first, second, c.ep ? TbSquareOf(c.ep) : TB_NO_EP, c.invert);
    ASSERT_LT(index, Entries(c.set, c.set == KQKQ ? 0 : c.side)) << c.fen;
    int expected =
        TbScoreFromValue(TbValueFromByte(int8_t(TestByte(index))), shared->draw_score[wtm]);
    int score = 12345;
    ASSERT_EQ(EGTBProbe(tree, 0, wtm, &score), 1) << c.fen;
    EXPECT_EQ(score, expected) << c.fen;
  }
  int score = 12345;
  EXPECT_EQ(EGTBProbe(SetPosition("8/8/8/8/8/2k5/8/K7 w - -"), 0, wtm, &score), 0);
  EXPECT_EQ(EGTBProbe(SetPosition("8/8/8/8/8/2k5/8/KQQQQ3 w - -"), 0, wtm, &score), 0);
  EXPECT_EQ(EGTBProbe(SetPosition("8/8/8/8/8/2k5/8/KR6 w - -"), 0, wtm, &score), 0);
  EXPECT_EQ(score, 12345);

  // A stored 0 is the real side to move's own draw score.
  int32_t first[16], second[16];
  TbFillLists(TbParsePosition("Ka1 Qb1", "Kc3"), first, second);
  uint64_t index = PfnIndCalcFun(KQK, 1)(first, second, TB_NO_EP, 1);
  FILE *f = fopen(files[1].c_str(), "r+b");
  fseek(f, long(index), SEEK_SET);
  fputc(0, f);
  fclose(f);
  IInitializeTb(directory);
  CacheOf(4 * 8260);
  shared->draw_score[0] = -3;
  shared->draw_score[1] = 7;
  ASSERT_EQ(EGTBProbe(SetPosition("8/8/8/8/8/2K5/8/kq6 w - -"), 0, wtm, &score), 1);
  EXPECT_EQ(score, 7);
}

// A split 16-bit set: each extent of 2^31 bytes has a file of its own, named
// with its extent mark and no other forms; block 262,144 is block 0 of
// extent 1, and the two bytes of an entry make one signed value.
TEST_F(EgtbTest, SplitSixteenBitExtents) {
  const int KRNKBN = 186;
  ASSERT_EQ(piece_set_desc[KRNKBN].member->flags, TB_16BIT | TB_SPLIT);
  ASSERT_EQ(ITbExtentCount(KRNKBN, 1), 6);
  // Each block: the entry's low and high byte, then the same pair again and again.
  auto extent = [&](const char *name, int low, int high) {
    TbTestFile f;
    f.distances[0] = 2;
    TbBitWriter w;
    PutLiteral(w, low);
    PutLiteral(w, high);
    PutMatch(w, 0, TB_BLOCK_BYTES - 2);
    w.Put(0, 16);
    f.blocks.assign(size_t(1) << TB_EXTENT_BLOCK_LOG2, w.bytes);
    WriteTestFile(Path(name), f.Bytes());
  };
  extent("krnkbn.0.nbb.emd", 0xff, 0x00);
  extent("krnkbn.1.nbb.emd", 0x01, 0xff);
  WriteTestFile(Path("krnkbn_nbb.emd"), std::vector<uint8_t>(100, 7));
  ASSERT_EQ(IInitializeTb(directory), 6);
  EXPECT_NE(piece_set_desc[KRNKBN].file_name[1][1], nullptr);
  EXPECT_EQ(piece_set_desc[KRNKBN].file_name[1][2], nullptr);
  EXPECT_TRUE(FRegisteredFun(KRNKBN, 1));
  CacheOf(4 * TB_CACHE_ENTRY_BYTES);
  const uint64_t per_extent = uint64_t(1) << 30;
  EXPECT_EQ(L_TbtProbeTable(KRNKBN, 1, 0), 255);
  EXPECT_EQ(L_TbtProbeTable(KRNKBN, 1, per_extent - 1), 255);
  EXPECT_EQ(L_TbtProbeTable(KRNKBN, 1, per_extent), -255);
  EXPECT_EQ(L_TbtProbeTable(KRNKBN, 1, per_extent + 4097), -255);
  EXPECT_EQ(TbtProbeTable(KRNKBN, 1, 1u << TB_EXTENT_BLOCK_LOG2, 1), -1);
  // Extent 2 has no file: its entries are not known, the others still are.
  EXPECT_EQ(L_TbtProbeTable(KRNKBN, 1, 2 * per_extent + 5), TB_NO_VALUE);
  EXPECT_EQ(L_TbtProbeTable(KRNKBN, 1, 17), 255);
}
