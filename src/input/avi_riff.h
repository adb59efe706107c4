// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"

namespace kalvinor {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
std::string FourCCText(uint32_t code);

// Read-only file addressed by 64-bit offsets: capture programs write AVI files of many gigabytes.
class AviFileHandle {
 public:
  AviFileHandle() = default;
  ~AviFileHandle();
  AviFileHandle(const AviFileHandle&) = delete;
  AviFileHandle& operator=(const AviFileHandle&) = delete;

  Status Open(const std::string& path);
  uint64_t Size() const { return size_; }
  // True only when all `count` bytes lie inside the file and were read.
  bool ReadAt(uint64_t offset, void* buffer, size_t count) const;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The facts of the first video stream: its stream header and its bitmap header.
struct AviVideoFormat {
  uint32_t handler = 0;  // strh fccHandler
  uint32_t type = 0;     // strh fccType ("vids")
  uint32_t start = 0;
  uint32_t length = 0;
  uint32_t scale = 1;
  uint32_t rate = 0;
  uint32_t suggestedBufferSize = 0;
  int32_t width = 0;
  int32_t height = 0;  // negative: rows stored top-down
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  std::vector<uint8_t> palette;    // blue, green, red, reserved per entry
  std::vector<uint8_t> extraData;  // strf bytes beyond the 40-byte bitmap header
};

// Where one frame's data lie; size 0 marks an empty chunk (a frame the capture program dropped).
struct AviChunkRef {
  uint64_t offset = 0;
  uint32_t size = 0;
  bool keyFrame = true;
};

struct AviLayout {
  uint64_t fileSize = 0;
  int streamNumber = 0;
  AviVideoFormat video;
  std::vector<AviChunkRef> frames;
  int riffCount = 0;          // 1 + number of 'AVIX' lists
  bool indexRebuilt = false;  // no usable index: frames found by walking the 'movi' lists
};

// Parses the RIFF structure and the frame index (OpenDML 'indx'/'ix##', else 'idx1', else a
// scan of the 'movi' lists). Every size and offset is checked against the file; a failure is
// one line.
Status ParseAviLayout(const AviFileHandle& file, AviLayout& layout);

}  // namespace kalvinor
