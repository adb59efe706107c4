// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame_source_fuzz.h"
#include "input/ser_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kalvinor::SerReader reader;
  // The first and last frames are read as they are, then green-only with RG debayering if the
  // reader accepts it.
  kalvinor::fuzz::ReadSource(reader, data, size, "input.ser");
  return 0;
}
