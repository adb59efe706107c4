// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "input/avi_riff.h"

namespace kalvinor {

// Opens a video a test wrote and reads its layout; a failure is the test's failure.
inline bool OpenWrittenAvi(const std::string& path, AviFileHandle& file, AviLayout& layout) {
  Status read = file.Open(path);
  if (read.ok()) read = ParseAviLayout(file, layout);
  if (!read.ok()) ADD_FAILURE() << path << ": " << read.reason();
  return read.ok();
}

}  // namespace kalvinor
