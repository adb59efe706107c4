// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/memory_status.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace kalvinor {

namespace {

// Value in kB of "Key:" from a /proc file, in bytes; 0 when absent.
double ProcKilobytes(const char* path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  // Reads line by line; a path that cannot be opened simply yields no lines, so the result is 0.
  while (std::getline(in, line)) {
    // The colon must follow the key directly, so a key such as "MemTotal" never matches a longer
    // key that merely starts with the same letters.
    if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() &&
        line[key.size()] == ':') {
      std::istringstream values(line.substr(key.size() + 1));
      double kb = 0;
      // If the text after the colon is not a number, kb stays 0; the figure in kB is turned into
      // bytes by multiplying by 1024.
      values >> kb;
      return kb * 1024.0;
    }
  }
  return 0;
}

// One decimal with thousands separators, right-aligned in six characters.
std::string FormatMegabytes(double bytes) {
  const double mb = bytes / 1024.0 / 1024.0;
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.1f", mb);
  std::string text(digits);
  const size_t point = text.find('.');
  const size_t firstDigit = text[0] == '-' ? 1 : 0;
  // Commas are inserted from the decimal point leftwards in steps of three, so earlier positions
  // stay valid: "1234567.8" gets a comma at 4, then at 1, giving "1,234,567.8". The loop stops
  // before firstDigit, so "-123.4" gets no comma after the sign.
  for (long i = static_cast<long>(point) - 3; i > static_cast<long>(firstDigit); i -= 3)
    text.insert(static_cast<size_t>(i), ",");
  // Only shorter text is padded on the left; text longer than six characters is kept whole.
  if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
  return text;
}

}  // namespace

long MemoryUsedMegabytes() {
  // ProcKilobytes already returns bytes, so dividing by 1048576 gives megabytes, rounded to the
  // nearest whole number.
  return std::lround(ProcKilobytes("/proc/self/status", "VmRSS") / 1048576.0);
}

std::string MemoryUsedText(long megabytes) {
  return "Memory used :" + std::to_string(megabytes) + "MB";
}

SystemMemory ReadSystemMemory() {
  SystemMemory memory;
  memory.totalBytes = ProcKilobytes("/proc/meminfo", "MemTotal");
  memory.availableBytes = ProcKilobytes("/proc/meminfo", "MemAvailable");
  memory.swapTotalBytes = ProcKilobytes("/proc/meminfo", "SwapTotal");
  memory.swapFreeBytes = ProcKilobytes("/proc/meminfo", "SwapFree");
  memory.processVirtualBytes = ProcKilobytes("/proc/self/status", "VmSize");
  return memory;
}

std::vector<std::string> MemoryStatusLines(const SystemMemory& memory) {
  // Used memory is total minus available.
  const double used = memory.totalBytes - memory.availableBytes;
  // When MemTotal is absent (0), the load is reported as 0 rather than dividing by zero.
  const long load = memory.totalBytes > 0 ? std::lround(used / memory.totalBytes * 100) : 0;
  return {
      "Current memory load: " + std::to_string(load) + "%",
      "Free physical memory: " + FormatMegabytes(memory.availableBytes) + " Mbytes",
      "Used physical memory: " + FormatMegabytes(used) + " Mbytes",
      "Used paging file memory: " + FormatMegabytes(memory.swapTotalBytes - memory.swapFreeBytes) +
          " Mbytes",
      "Used virtual memory: " + FormatMegabytes(memory.processVirtualBytes) + " Mbytes",
  };
}

}  // namespace kalvinor
