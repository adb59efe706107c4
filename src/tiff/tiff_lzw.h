// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/status.h"

namespace kalvinor {

// Decoder for TIFF 6.0 LZW strips: codes read most significant bit first, 9 to 12 bits wide,
// Clear 256, End-of-information 257, the width growing one code early (at 511, 1023 and 2047
// table entries). The table stops growing at 4096 entries until the next Clear.
class TLZW {
 public:
  // Fills out[0, outSize) from the strip. Output beyond outSize is dropped. Fails when the
  // stream holds a code the table cannot have or ends before outSize bytes.
  Status Decode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

 private:
  static constexpr int kTableSize = 4096;
  static constexpr int kClear = 256;
  static constexpr int kEndOfInformation = 257;
  static constexpr int kFirstFree = 258;

  void Reset();
  void Add(int prefix, uint8_t byte);
  // Writes the string of code at out + pos, clipped to outSize; returns the new position.
  size_t Emit(int code, uint8_t* out, size_t pos, size_t outSize) const;

  uint16_t prefix_[kTableSize];
  uint16_t length_[kTableSize];
  uint8_t suffix_[kTableSize];
  uint8_t first_[kTableSize];
  int next_ = kFirstFree;
  int width_ = 9;
};

}  // namespace kalvinor
