// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kalvinor {
namespace {

// Fixture run once for each worker-thread count in the Values list below. TearDown sets the count
// back to 0, which the last test shows means every hardware thread, so no test leaves a fixed
// count behind.
class ParallelForTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { SetWorkerThreads(GetParam()); }
  void TearDown() override { SetWorkerThreads(0); }
};

TEST_P(ParallelForTest, EveryItemOnceInTheSameChunks) {
  for (const auto& [count, grain] :
       std::vector<std::pair<int, int>>{{1, 1}, {7, 3}, {1000, 64}, {5, 10}}) {
    // One atomic counter per item, because chunks may run at the same time. A final count of 1
    // everywhere shows that no item was skipped or run twice.
    std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
    std::mutex mutex;
    std::set<std::pair<int, int>> chunks;
    ParallelFor(count, grain, [&](int begin, int end) {
      for (int k = begin; k < end; ++k) ++seen[static_cast<size_t>(k)];
      // The chunk set is shared by every chunk, so each insert is made under the mutex; the
      // per-item counters above need no lock.
      std::lock_guard<std::mutex> lock(mutex);
      chunks.insert({begin, end});
    });
    for (int k = 0; k < count; ++k) EXPECT_EQ(seen[static_cast<size_t>(k)], 1) << count << " " << k;
    std::set<std::pair<int, int>> expected;
    // Expected chunks start at each multiple of grain, and the last one is cut at count. For {7,
    // 3} that gives [0,3), [3,6) and [6,7); for {5, 10} it gives a single [0,5) even though grain
    // exceeds count.
    for (int b = 0; b < count; b += grain) expected.insert({b, std::min(count, b + grain)});
    EXPECT_EQ(chunks, expected) << count << " " << grain;
  }
}

TEST_P(ParallelForTest, NestedLoopsRunAndErrorsReachTheCaller) {
  std::atomic<int> inner{0};
  // Each of the 8 outer chunks runs an inner loop over 10 items, so the total is 8 × 10 = 80. This
  // also shows that a ParallelFor started from inside a chunk completes.
  ParallelFor(8, 1, [&](int, int) { ParallelFor(10, 2, [&](int b, int e) { inner += e - b; }); });
  EXPECT_EQ(inner, 80);
  // Only the chunk that begins at 5 throws, and the exception must come out of ParallelFor in the
  // calling thread.
  EXPECT_THROW(ParallelFor(16, 1,
                           [](int begin, int) {
                             if (begin == 5) throw std::runtime_error("chunk 5");
                           }),
               std::runtime_error);
  // The pool is still usable after a failed job.
  std::atomic<int> after{0};
  ParallelFor(100, 7, [&](int b, int e) { after += e - b; });
  EXPECT_EQ(after, 100);
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelForTest, ::testing::Values(1, 2, 3));

TEST(WorkerThreads, ZeroMeansEveryCore) {
  SetWorkerThreads(0);
  EXPECT_EQ(WorkerThreads(), HardwareThreads());
  SetWorkerThreads(1);
  EXPECT_EQ(WorkerThreads(), 1);
  SetWorkerThreads(0);
}

}  // namespace
}  // namespace kalvinor
