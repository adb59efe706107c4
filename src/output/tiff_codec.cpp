// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/tiff_codec.h"

namespace kalvinor {

// Both functions always fill error and return false; their other parameters are never read.
bool ReadTiff(const std::string&, TTIFFBitMap&, int&, std::string& error) {
  error = "TIFF reading is not available yet";
  return false;
}

bool WriteTiff(const std::string&, const TTIFFBitMap&, int, std::string& error) {
  error = "TIFF writing is not available yet";
  return false;
}

}  // namespace kalvinor
