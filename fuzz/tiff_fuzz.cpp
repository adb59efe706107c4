// SPDX-License-Identifier: GPL-3.0-or-later
#include "tiff/tiff_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kalvinor::TTIFFBitMap bitmap;
  // The TIFF data is decoded straight from memory, with no file written for this reader.
  int highValue = 0;
  (void)kalvinor::ReadTiffData(data, size, bitmap, highValue);
  return 0;
}
