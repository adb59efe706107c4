// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/open_source.h"

#include <algorithm>
#include <filesystem>

namespace kalvinor {

std::unique_ptr<FrameReader> OpenFrameReader(const std::vector<std::string>& files,
                                             std::string& error) {
  if (files.empty()) {
    error = "no source given";
    return nullptr;
  }
  std::string extension = std::filesystem::path(files.front()).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  error = files.front() + ": unknown file type '" + extension + "'";
  return nullptr;
}

}  // namespace kalvinor
