// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvinor::fuzz {

// The readers take a path, and some decide by the name's extension, so an input reaches them as
// a file: `name` in this process's own folder under the cache folder, rewritten for each input
// and removed when the process ends. Returns the path.
std::string InputFile(const uint8_t* data, size_t size, const std::string& name);

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace kalvinor::fuzz
