// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/number_list.h"

#include <sstream>

#include "common/ini_file.h"

namespace kalvinor {

bool ParseNumberList(const std::string& text, size_t count, long low, long high,
                     std::vector<int>& values) {
  values.clear();
  // A trailing comma is refused here because getline yields no empty last item, so "1,2," would
  // otherwise count as two numbers.
  if (text.empty() || text.back() == ',') return false;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    long value = 0;
    if (!ParseInteger(item, value) || value < low || value > high) return false;
    values.push_back(static_cast<int>(value));
  }
  // The count is checked only after every item parses: "1,2,3,4,5" fails for four.
  return values.size() == count;
}

}  // namespace kalvinor
