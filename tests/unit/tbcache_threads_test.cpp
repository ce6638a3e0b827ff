// The block cache under eight threads at once: built alone so that the
// ThreadSanitizer run (make tsan) needs only this and the engine library.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tables_fixture.h"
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
    if (entries == 8) {
      EXPECT_EQ(unknown.load(), 0);
    }
    for (const auto &table : tables) EXPECT_TRUE(FRegisteredFun(table[0], table[1]));
  }
}

}  // namespace

namespace {

// Random kbnk positions (white to move) as the probe sees them.
std::vector<Position> RandomKbnkPositions(int count, uint64_t seed) {
  std::vector<Position> positions;
  while (int(positions.size()) < count) {
    int squares[4];
    for (int i = 0; i < 4; i++) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      squares[i] = int(seed >> 58);
    }
    bool apart = true;
    for (int i = 0; i < 4; i++)
      for (int j = i + 1; j < 4; j++) apart = apart && squares[i] != squares[j];
    int dx = abs(File(squares[0]) - File(squares[3])),
        dy = abs(Rank(squares[0]) - Rank(squares[3]));
    if (!apart || (dx <= 1 && dy <= 1)) continue;
    Position p{};
    p.king_square[white] = squares[0];
    p.king_square[black] = squares[3];
    p.bitboards[white][king] = uint64_t(1) << squares[0];
    p.bitboards[white][bishop] = uint64_t(1) << squares[1];
    p.bitboards[white][knight] = uint64_t(1) << squares[2];
    p.bitboards[black][king] = uint64_t(1) << squares[3];
    positions.push_back(p);
  }
  return positions;
}

double Seconds(int64_t start) { return double(GetTickCount() - start) / 1000.0; }

}  // namespace

// Figures, not checks: warm probes per second on one and eight threads, and
// decoded megabytes per second of compressed blocks per thread. The tables
// come from OSTREL_TB_BENCH_DIR (kbnk.nbw and kbnk.nbw.emd, as the table
// maker writes them) or, without it, from the test writer.
TEST_F(TbCacheThreads, DISABLED_Speed) {
  const char *bench_dir = getenv("OSTREL_TB_BENCH_DIR");
  std::string dir = bench_dir ? bench_dir : directory;
  if (!bench_dir) {
    WritePlain("kbnk.nbw", Entries(KBNK, 0));
    WriteCompressed("kbnk.nbb.emd", Entries(KBNK, 1));
  }
  ASSERT_EQ(IInitializeTb(dir.c_str()), 4);
  CacheOf(uint64_t(1024) * TB_CACHE_ENTRY_BYTES);
  for (int threads : {1, 8}) {
    const int probes = 4000000;
    std::vector<std::thread> pool;
    std::atomic<int> known{0};
    int64_t start = 0;
    std::atomic<int> ready{0};
    for (int t = 0; t < threads; t++) {
      pool.emplace_back([&, t] {
        std::vector<Position> positions = RandomKbnkPositions(4096, 77 + t);
        SearchTree *tree = new SearchTree();
        int score = 0, hits = 0;
        for (const Position &p : positions) {  // warm the cache
          tree->position = p;
          EGTBProbe(tree, 0, 1, &score);
        }
        ready++;
        while (ready.load() < threads) {
        }
        if (t == 0) start = GetTickCount();
        for (int i = 0; i < probes; i++) {
          tree->position = positions[i & 4095];
          hits += EGTBProbe(tree, 0, 1, &score);
        }
        known += hits;
        delete tree;
      });
    }
    for (auto &thread : pool) thread.join();
    double seconds = Seconds(start);
    printf("warm probes, %d thread%s: %.2f M/s in all, %.2f M/s per thread (%d known)\n", threads,
           threads > 1 ? "s" : "", probes * double(threads) / seconds / 1e6, probes / seconds / 1e6,
           known.load());
  }

  // Decoding: every compressed block of the file, read once, decoded again and again.
  std::string packed = dir + (bench_dir ? "/kbnk.nbw.emd" : "/kbnk.nbb.emd");
  for (int threads : {1, 8}) {
    std::vector<std::thread> pool;
    std::atomic<uint64_t> bytes{0};
    std::atomic<int> ready{0};
    int64_t start = 0;
    for (int t = 0; t < threads; t++) {
      pool.emplace_back([&, t] {
        FILE *file = fopen(packed.c_str(), "rb");
        comp_file_info *info = nullptr;
        if (!file || comp_open_file(&info, file)) return;
        std::vector<comp_block *> blocks;
        std::vector<std::vector<uint8_t>> outputs;
        for (int i = 0; i < info->block_count; i++) {
          outputs.emplace_back(TB_CACHE_DATA_BYTES);
          comp_block *block = nullptr;
          comp_alloc_block(&block);
          comp_init_block(block, TB_BLOCK_BYTES, outputs.back().data());
          comp_read_block(block, info, file, i);
          if (block->stored_length == block->block_size)
            comp_free_block(block);
          else
            blocks.push_back(block);
        }
        fclose(file);
        ready++;
        while (ready.load() < threads) {
        }
        if (t == 0) start = GetTickCount();
        uint64_t done = 0;
        for (int round = 0; round < 200; round++) {
          for (comp_block *block : blocks) {
            block->out_pos = block->output;
            do_decode(info, block, block->output + block->block_size);
            done += block->block_size;
          }
        }
        bytes += done;
        for (comp_block *block : blocks) comp_free_block(block);
        comp_close_file(info);
      });
    }
    for (auto &thread : pool) thread.join();
    double seconds = Seconds(start);
    printf("decoding, %d thread%s: %.0f MB/s per thread\n", threads, threads > 1 ? "s" : "",
           double(bytes.load()) / threads / seconds / 1e6);
  }
}
