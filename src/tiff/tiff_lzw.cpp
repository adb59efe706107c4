// SPDX-License-Identifier: GPL-3.0-or-later
#include "tiff/tiff_lzw.h"

namespace kalvinor {

// Decodes one LZW strip using a string table kept as prefix chains. Each code's entry stores its
// previous code, last byte, first byte and length. Decode resets the table, reads codes most
// significant bit first at width_, and handles Clear and End-of-information. For data codes it
// calls Emit to write a code's string and Add to extend the table with the previous string plus
// one byte. Add also widens the codes as next_ passes the early-change points.
void TLZW::Reset() {
  for (int i = 0; i < 256; ++i) {
    prefix_[i] = 0;
    length_[i] = 1;
    suffix_[i] = static_cast<uint8_t>(i);
    first_[i] = static_cast<uint8_t>(i);
  }
  next_ = kFirstFree;
  width_ = 9;
}

void TLZW::Add(int prefix, uint8_t byte) {
  // Once 4096 entries exist, codes are still decoded but nothing is added, and width_ stays at 12
  // until a Clear.
  if (next_ >= kTableSize) return;
  prefix_[next_] = static_cast<uint16_t>(prefix);
  length_[next_] = static_cast<uint16_t>(length_[prefix] + 1);
  suffix_[next_] = byte;
  first_[next_] = first_[prefix];
  ++next_;
  // Writers switch to the wider code one entry before the table needs it.
  if (next_ == 511 || next_ == 1023 || next_ == 2047) ++width_;
}

size_t TLZW::Emit(int code, uint8_t* out, size_t pos, size_t outSize) const {
  const size_t length = length_[code];
  // Writes back to front: a string of length 3 puts its last byte at pos + 2, then follows prefix_
  // to write pos + 1 and pos. Bytes at or past outSize are skipped.
  for (size_t i = length; i-- > 0; code = prefix_[code]) {
    if (pos + i < outSize) out[pos + i] = suffix_[code];
  }
  return pos + length < outSize ? pos + length : outSize;
}

Status TLZW::Decode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
  Reset();
  const uint64_t totalBits = uint64_t(inSize) * 8;
  uint64_t bit = 0;
  size_t pos = 0;
  int old = -1;
  // Stops when the output is full or fewer bits than one code remain; trailing padding bits are
  // ignored.
  while (pos < outSize && bit + width_ <= totalBits) {
    int code = 0;
    for (int i = 0; i < width_; ++i, ++bit) {
      code = code << 1 | (in[bit >> 3] >> (7 - (bit & 7)) & 1);
    }
    if (code == kClear) {
      Reset();
      old = -1;
      continue;
    }
    if (code == kEndOfInformation) break;
    // The first code after a Clear, or at the start, must be a single byte, since no string exists
    // yet to extend.
    if (old < 0) {
      if (code > 255) return "LZW code " + std::to_string(code) + " follows a table reset";
      pos = Emit(code, out, pos, outSize);
    } else if (code < next_) {
      pos = Emit(code, out, pos, outSize);
      Add(old, first_[code]);
    } else if (code == next_) {
      Add(old, first_[old]);
      pos = Emit(code, out, pos, outSize);
    } else {
      return "LZW code " + std::to_string(code) + " is beyond the table";
    }
    old = code;
  }
  // Running out of codes, or meeting End-of-information, before outSize bytes is an error.
  if (pos < outSize) return "LZW data ends early";
  return {};
}

}  // namespace kalvinor
