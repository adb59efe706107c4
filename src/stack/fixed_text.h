// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace kalvinor {

// A real in fixed notation with `decimals` places and always a '.' separator, whatever the
// process locale (a comma would break CSV columns and status texts alike).
inline std::string FixedText(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
}

}  // namespace kalvinor
