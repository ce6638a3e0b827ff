// Table files for the tests of the registry, the cache and the probe: a
// fresh directory, plain and compressed tables whose bytes tell every index
// apart, and the tablebase state put back after each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tablebases/egtb.h"
#include "tablebases/tbcache.h"
#include "tables_fixture.h"
#include "tb_writer.h"

// The byte a test table holds at index i: every block and offset tells apart.
inline uint8_t TestByte(uint64_t i) { return uint8_t((i * 131 + (i >> 13) * 7) % 251); }

class TbFilesTest : public ::testing::Test {
 protected:
  char directory[64] = "/tmp/ostrel-tables-XXXXXX";
  std::vector<std::string> files;
  std::vector<uint8_t> cache;

  void SetUp() override {
    ASSERT_NE(mkdtemp(directory), nullptr);
    // The test's process state first: making it sets every module back.
    CurrentTestProcess();
    SetTablebaseDefaults();
  }
  void TearDown() override {
    SetTablebaseDefaults();
    for (const std::string &f : files) unlink(f.c_str());
    rmdir(directory);
  }
  std::string Path(const std::string &name) {
    std::string path = std::string(directory) + "/" + name;
    files.push_back(path);
    return path;
  }
  // A plain table of bytes entries, or that many changed by delta.
  std::string WritePlain(const std::string &name, uint64_t entries, int64_t delta = 0) {
    std::vector<uint8_t> bytes(entries + delta);
    for (uint64_t i = 0; i < bytes.size(); i++) bytes[i] = TestByte(i);
    std::string path = Path(name);
    WriteTestFile(path, bytes);
    return path;
  }
  // The same bytes compressed: even blocks stored, odd ones coded as
  // literals and matches of the nine-bit code.
  std::string WriteCompressed(const std::string &name, uint64_t entries) {
    TbTestFile f;
    f.distances[0] = 1;
    f.distances[1] = 251;
    for (uint64_t start = 0; start < entries; start += TB_BLOCK_BYTES) {
      uint64_t size = entries - start < uint64_t(TB_BLOCK_BYTES) ? entries - start : TB_BLOCK_BYTES;
      std::vector<uint8_t> raw(size);
      for (uint64_t i = 0; i < size; i++) raw[i] = TestByte(start + i);
      if ((start / TB_BLOCK_BYTES) % 2 == 0 || size < 300) {
        f.blocks.push_back(raw);
      } else {
        // The pattern repeats every 251 bytes within a block.
        TbBitWriter w;
        for (int i = 0; i < 251; i++) PutLiteral(w, raw[i]);
        PutMatch(w, 1, int(size) - 251);
        w.Put(0, 16);
        f.blocks.push_back(w.bytes);
      }
      f.last_block_size = int(size);
    }
    std::string path = Path(name);
    WriteTestFile(path, f.Bytes());
    return path;
  }
  void CacheOf(uint64_t bytes) {
    cache.assign(bytes + 1, 0);
    FTbSetCacheSize(cache.data(), bytes);
  }
  uint64_t Entries(int id, int side) { return piece_set_members[id].entries[side]; }
};
