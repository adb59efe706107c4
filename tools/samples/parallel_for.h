// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <thread>
#include <vector>

namespace kalvinor::samples {

// Threads for the sample maker's heavy loops: the machine's cores, at most 8.
inline int SampleThreads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// Calls work(first, last) on contiguous parts of [0, count), one per thread. Each index is
// handled exactly once, so results do not depend on the thread count when work(i) writes
// only its own outputs.
template <typename Work>
void ParallelFor(int count, int threads, const Work& work) {
  threads = std::clamp(threads, 1, std::max(count, 1));
  if (threads == 1) {
    work(0, count);
    return;
  }
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    const int first = static_cast<int>(static_cast<long long>(count) * t / threads);
    const int last = static_cast<int>(static_cast<long long>(count) * (t + 1) / threads);
    pool.emplace_back([&work, first, last] { work(first, last); });
  }
  for (std::thread& thread : pool) thread.join();
}

}  // namespace kalvinor::samples
