// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace kalvinor {

// The process's own figure (resident heap and mappings) in whole megabytes, rounded.
long MemoryUsedMegabytes();

// "Memory used :" + figure + "MB".
std::string MemoryUsedText(long megabytes);

struct SystemMemory {
  double totalBytes = 0;
  double availableBytes = 0;
  double swapTotalBytes = 0;
  double swapFreeBytes = 0;
  double processVirtualBytes = 0;
};

// Reads /proc/meminfo and /proc/self/status; missing figures stay 0.
SystemMemory ReadSystemMemory();

// The five lines of the About page's memory report.
std::vector<std::string> MemoryStatusLines(const SystemMemory& memory);

}  // namespace kalvinor
