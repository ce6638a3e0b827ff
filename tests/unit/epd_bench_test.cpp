/* Benchmarks of the EPD kit (not run by default): make epd-bench, or
   build-dev/tests/unit_tests --gtest_also_run_disabled_tests --gtest_filter='EPDBenchmark.*' */
#include <chrono>
#include <cstdio>

#include "tests/unit/epd_fixture.h"

namespace {

using EPDBenchmark = EPDKitTest;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(EPDBenchmark, DISABLED_EnumerateLeavesPerSecond) {
  const auto start = std::chrono::steady_clock::now();
  const uint64_t leaves = EPDEnumerate(5);
  const double seconds = Seconds(start);
  EXPECT_EQ(leaves, 4865609u);
  printf("EPDEnumerate start position depth 5: %llu leaves in %.3f s, %.2f M leaves/s\n",
         static_cast<unsigned long long>(leaves), seconds, leaves / seconds / 1e6);
}

// The middle-game position's depth-5 count, too long for the test run.
TEST_F(EPDBenchmark, DISABLED_MiddleGameDepthFive) {
  SetPosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  const auto start = std::chrono::steady_clock::now();
  const uint64_t leaves = EPDEnumerate(5);
  const double seconds = Seconds(start);
  EXPECT_EQ(leaves, 193690690u);
  printf("EPDEnumerate middle-game position depth 5: %llu leaves in %.3f s, %.2f M leaves/s\n",
         static_cast<unsigned long long>(leaves), seconds, leaves / seconds / 1e6);
}

// The decoder's time for operands of a middle-game position: good ones in
// canonical and other notations, and one that matches nothing (every style
// vector that the list opens is tried).
TEST_F(EPDBenchmark, DISABLED_SANDecodeTime) {
  SetPosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  struct Case {
    const char *text;
    int rounds;
  };
  const Case cases[] = {{"Nxf7", 2000},  {"O-O-O", 2000}, {"qxf6", 2000}, {"e5-d6", 200},
                        {"Ne5xf7", 200}, {"Ke1g1", 20},   {"Zz9", 2}};
  for (const Case &c : cases) {
    const EPDMove *found = nullptr;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < c.rounds; round++) found = EPDSANDecodeFlex(c.text);
    const double each = Seconds(start) / c.rounds;
    char san[EPD_SAN_SIZE] = "none";
    if (found != nullptr) EPDSANEncode(found, san);
    printf("EPDSANDecodeFlex \"%s\" -> %s: %.1f us\n", c.text, san, each * 1e6);
  }
}

}  // namespace
