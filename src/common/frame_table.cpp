// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/frame_table.h"

#include <algorithm>

namespace kalvinor {

// Averages the entry-0 difference over the clamped range [first, last] with sentinel values left
// out, so an out-of-range range or all sentinels yields 0.
float AverageD(const FrameTable& table, int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(table.size()) - 1);
  double sum = 0;
  int count = 0;
  for (int i = first; i <= last; ++i) {
    const float d = table[i].Entries[0].D;
    if (d >= kDSkipThreshold) continue;
    sum += d;
    ++count;
  }
  return count ? static_cast<float>(sum / count) : 0.f;
}

}  // namespace kalvinor
