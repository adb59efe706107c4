// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace kalvinor {

// Whole numbers low..high separated by commas, exactly `count` of them, as the run's list
// options take them (--layers, --crop, ...).
bool ParseNumberList(const std::string& text, size_t count, long low, long high,
                     std::vector<int>& values);

}  // namespace kalvinor
