// SPDX-License-Identifier: GPL-3.0-or-later
#include "still_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is decoded as a JPEG still, saved under a .jpg name.
  kalvinor::fuzz::DecodeStill(kalvinor::DecodeJpeg, data, size, "input.jpg");
  return 0;
}
