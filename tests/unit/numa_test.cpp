/*
 * Checks NUMA discovery, node-aware thread starting and memory allocation against a made-up node
 * tree, so the results do not depend on the host's real layout. A test writes its tree, runs
 * Discover to read it, then compares the printed text and the numa_ globals. Discovery state, the
 * calling thread's affinity and the shared pointer are process-wide, so they are put back after
 * use. The last two tests need no tree: one covers allocations that cannot succeed, the other the
 * per-thread split blocks.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "common/records.h"
#include "platform/memory.h"
#include "search/numa.h"

namespace {

// A copy of the system's node tree in a temporary directory.
struct NumaFixture : ::testing::Test {
  // mkdtemp overwrites the six X characters in place, so this has to be a writable array rather
  // than a pointer to a literal.
  char root[64] = "/tmp/ostrel-numa-XXXXXX";
  // Bit n stands for processor n, so processors from 64 up are not represented.
  uint64_t saved_affinity = 0;
  void SetUp() override {
    ASSERT_NE(mkdtemp(root), nullptr);
    cpu_set_t set;
    sched_getaffinity(0, sizeof(set), &set);
    for (int cpu = 0; cpu < 64; cpu++)
      if (CPU_ISSET(cpu, &set)) saved_affinity |= uint64_t(1) << cpu;
  }
  // The affinity is restored here because PinnedCpu narrows it and a test may end early on a
  // failed ASSERT.
  void TearDown() override {
    SetNumaRoot(nullptr);
    NumaReset();
    SetThreadAffinity(saved_affinity);
    std::string command = std::string("rm -rf ") + root;
    ASSERT_EQ(system(command.c_str()), 0);
  }
  void Write(const std::string &name, const std::string &text) {
    std::string path = std::string(root) + "/" + name;
    // Creates one directory level only. For a name such as "online" the parent is the root itself,
    // and the failing mkdir is harmless.
    mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
    FILE *file = fopen(path.c_str(), "w");
    fputs(text.c_str(), file);
    fclose(file);
  }
  // The reset has to come before WinNumaInit, which does its work once and would otherwise keep
  // the result of an earlier tree.
  std::string Discover() {
    SetNumaRoot(root);
    NumaReset();
    testing::internal::CaptureStdout();
    WinNumaInit();
    return testing::internal::GetCapturedStdout();
  }
  // One processor this test may run on, and the thread pinned to it.
  int PinnedCpu() {
    // Finds the lowest set bit, so saved_affinity must have at least one: a mask of 12 (binary
    // 1100) gives processor 2.
    int cpu = 0;
    while (!(saved_affinity & (uint64_t(1) << cpu))) cpu++;
    SetThreadAffinity(uint64_t(1) << cpu);
    return cpu;
  }
};

TEST_F(NumaFixture, OneNodeIsSmpAndAllocationLeavesAffinityAlone) {
  Write("online", "0\n");
  Write("node0/cpulist", "0-3\n");
  EXPECT_EQ(Discover(), "\nInitializing multiple threads.\nSystem is SMP, not NUMA.\n");
  EXPECT_EQ(numa_enabled, 0);
  SetThreadAffinity(saved_affinity);
  unsigned char *block = static_cast<unsigned char *>(WinMalloc(100000, 1));
  // A stride of 997 samples 101 bytes spread over the block.
  for (int i = 0; i < 100000; i += 997) EXPECT_EQ(block[i], 0);
  SharedFree(block);
  EXPECT_EQ(SetThreadAffinity(saved_affinity), saved_affinity);
  // Discovery runs once only.
  testing::internal::CaptureStdout();
  WinNumaInit();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Nothing is written, so discovery meets an empty root directory.
TEST_F(NumaFixture, MissingTreeIsSmp) {
  EXPECT_NE(Discover().find("System is SMP, not NUMA.\n"), std::string::npos);
  EXPECT_EQ(numa_enabled, 0);
}

TEST_F(NumaFixture, NodesAreListedAndTheMainThreadsNodeBecomesNodeZero) {
  int cpu = PinnedCpu();
  // Any number that differs from cpu will do, since the test never runs on it.
  int other = cpu == 0 ? 1 : 0;
  Write("online", "0-1\n");
  Write("node0/cpulist", std::to_string(other) + "\n");
  Write("node1/cpulist", std::to_string(cpu) + "\n");
  std::string text = Discover();
  std::string expected =
      "\nInitializing multiple threads.\nSystem is NUMA. 2 nodes reported by Windows\n"
      "Node 0 CPUs: " +
      std::to_string(other) + " \nNode 1 CPUs: " + std::to_string(cpu) +
      " \nCurrent ideal CPU is " + std::to_string(cpu) + "\nExchanging nodes 0 and 1\n";
  // The listing keeps the order of the tree, while the masks checked below are in the order after
  // the exchange. With cpu 0, node 0 lists 1 and node 1 lists 0, yet numa_node_masks[0] ends as 1
  // and numa_node_masks[1] as 2.
  EXPECT_EQ(text, expected);
  EXPECT_EQ(numa_enabled, 1);
  EXPECT_EQ(numa_highest_node, 1);
  EXPECT_EQ(numa_node_masks[0], uint64_t(1) << cpu);
  EXPECT_EQ(numa_node_masks[1], uint64_t(1) << other);
}

TEST_F(NumaFixture, ProcessorListsWithRangesAndAnEmptyNode) {
  Write("online", "0-2\n");
  // Mixes ranges with a single number and reaches bits 62 and 63, the top of a 64-bit mask.
  Write("node0/cpulist", "0-2,5,62-63\n");
  Write("node1/cpulist", "\n");
  Write("node2/cpulist", "3\n");
  std::string text = Discover();
  EXPECT_NE(text.find("System is NUMA. 3 nodes reported by Windows\n"), std::string::npos);
  EXPECT_NE(text.find("Node 0 CPUs: 0 1 2 5 62 63 \n"), std::string::npos);
  EXPECT_NE(text.find("Node 1 CPUs: \n"), std::string::npos);
  EXPECT_NE(text.find("Node 2 CPUs: 3 \n"), std::string::npos);
  EXPECT_EQ(numa_enabled, 0);  // an empty node makes it SMP, the listing stays
}

// Atomic because the helper threads add to it while the test thread polls it.
std::atomic<int> started{0};
int CountStart(int tid) {
  started += tid;
  return 0;
}

TEST_F(NumaFixture, HelperThreadsTakeTheNodesInTurn) {
  int cpu = PinnedCpu();
  Write("online", "0-1\n");
  // Both nodes list the same permitted processor, so every helper can run and the printed mask is
  // the same whichever node is picked.
  Write("node0/cpulist", std::to_string(cpu) + "\n");
  Write("node1/cpulist", std::to_string(cpu) + "\n");
  Discover();
  ASSERT_EQ(numa_enabled, 1);
  started = 0;
  std::string nodes;
  for (int tid = 1; tid <= 3; tid++) {
    testing::internal::CaptureStdout();
    NumaStartThread(CountStart, tid);
    std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(line, "Starting thread on node " + std::to_string(numa_last_node) + " CPU mask " +
                        std::to_string(uint64_t(1) << cpu) + "\n");
    nodes += std::to_string(numa_last_node);
  }
  // The first helper goes to node 1, the second to node 0 and the third back to node 1.
  EXPECT_EQ(nodes, "101");
  // The thread numbers 1, 2 and 3 add up to 6 once all helpers have run. The wait gives up after
  // 500 sleeps of 2 ms, about a second.
  for (int wait = 0; wait < 500 && started != 6; wait++)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(started, 6);
  // A NUMA allocation pins the thread only while it allocates.
  SetThreadAffinity(saved_affinity);
  void *block = WinMalloc(4096, 1);
  EXPECT_EQ(SetThreadAffinity(saved_affinity), saved_affinity);
  SharedFree(block);
}

TEST(NumaDeathTest, FailedAllocationExitsWithTheSystemsCode) {
  // EXPECT_EXIT runs the call in a child process, so the test itself survives to try the variant
  // that returns null.
  EXPECT_EXIT(WinMalloc(size_t(1) << 62, 0), ::testing::ExitedWithCode(ENOMEM), "");
  EXPECT_EQ(WinMallocOrNull(size_t(1) << 62, 0), nullptr);
}

}  // namespace

namespace {

TEST(ThreadMalloc, SplitBlocksAreAlignedClearAndFree) {
  SharedState *saved = shared;
  auto *state = new SharedState();
  shared = state;
  ThreadMalloc(2);
  for (int i = 0; i < SPLIT_BLOCKS; i++) {
    // Thread t owns the indexes from 1 + SPLIT_BLOCKS * t to SPLIT_BLOCKS * (t + 1). The two null
    // checks after the loop look at the slots just below and just above thread 2's range.
    SearchTree *block = shared->block[1 + SPLIT_BLOCKS * 2 + i];
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 128, 0u);
    EXPECT_EQ(block->used, 0);
    EXPECT_EQ(block->parent, NO_PARENT);
    EXPECT_EQ(block->lock.load(), 0);
    EXPECT_EQ(block->nodes_searched, 0u);
    // The last element shows that clearing reaches the far end of the move list.
    EXPECT_EQ(block->move_list[MOVE_LIST_SIZE - 1], 0);
  }
  EXPECT_EQ(shared->block[SPLIT_BLOCKS * 2], nullptr);  // thread 1's blocks untouched
  EXPECT_EQ(shared->block[1 + SPLIT_BLOCKS * 3], nullptr);
  shared = saved;
  delete state;
}

}  // namespace
