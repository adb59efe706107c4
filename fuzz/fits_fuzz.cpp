// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/fits_reader.h"
#include "still_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The FITS reader is run as a still decoder on the input, saved under a .fit name.
  kalvinor::fuzz::DecodeStill(kalvinor::ReadFitsFrame, data, size, "input.fit");
  return 0;
}
