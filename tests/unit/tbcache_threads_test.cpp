// The block cache under eight threads at once: built alone so that the
// ThreadSanitizer run (make tsan) needs only this and the engine library.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tablebases/probe.h"
#include "tb_files.h"

namespace {

constexpr int KRK = 4, KQK = 5, KBNK = 25;

class TbCacheThreads : public TbFilesTest {
 protected:
  // Plain and compressed tables of both sides.
  void MakeTables() {
    WritePlain("krk.nbw", Entries(KRK, 0));
    WriteCompressed("krk.nbb.emd", Entries(KRK, 1));
    WriteCompressed("kqk.nbw.emd", Entries(KQK, 0));
    WritePlain("kbnk.nbw", Entries(KBNK, 0));
    WriteCompressed("kbnk.nbb.emd", Entries(KBNK, 1));
    ASSERT_EQ(IInitializeTb(directory), 4);
  }
};

// Every value read by any thread is the one its table holds, whatever the
// others evict meanwhile.
TEST_F(TbCacheThreads, EightThreadsThroughSmallCaches) {
  MakeTables();
  const int tables[5][2] = {{KRK, 0}, {KRK, 1}, {KQK, 0}, {KBNK, 0}, {KBNK, 1}};
  for (int entries : {1, 2, 8}) {
    CacheOf(uint64_t(entries) * TB_CACHE_ENTRY_BYTES);
    ASSERT_EQ(tb_cache.entry_count, entries);
    std::atomic<int> wrong{0}, unknown{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
      threads.emplace_back([&, t] {
        uint64_t seed = 0x9E3779B97F4A7C15ull * (t + 1);
        for (int i = 0; i < 3000; i++) {
          seed = seed * 6364136223846793005ull + 1442695040888963407ull;
          const int *table = tables[(seed >> 33) % 5];
          uint64_t index = (seed >> 7) % Entries(table[0], table[1]);
          int v = L_TbtProbeTable(table[0], table[1], index);
          int expected = TbValueFromByte(int8_t(TestByte(index)));
          if (v == TB_NO_VALUE && expected != TB_NO_VALUE)
            unknown++;
          else if (v != expected)
            wrong++;
        }
      });
    }
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0) << entries;
    // With fewer entries than threads a probe may find every entry being
    // filled and answer no value; with eight entries every probe is served.
    if (entries == 8) EXPECT_EQ(unknown.load(), 0);
    for (const auto &table : tables) EXPECT_TRUE(FRegisteredFun(table[0], table[1]));
  }
}

}  // namespace
