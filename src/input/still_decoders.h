// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/limits.h"
#include "input/frame_reader.h"

namespace kalvinor {

// What a still file holds, besides the frame it delivered.
struct StillFileInfo {
  int storedWidth = 0;  // as stored, before the frame was cut
  int storedHeight = 0;
  int bitsPerSample = 8;
  bool colour = false;
  std::string note;       // a fact for the status panel (highest TIFF sample, FITS range)
  int highestSample = 0;  // TIFF: the largest sample value found (0 when not measured)
};

// One decoder per still format. Each fills out.bitmap (and hiBitFrame or floatFrame where
// the file has more than 8 bits), cuts the frame to the options' maximum and reports the size
// it delivered in result. Fails with a one-line reason (without the file name); the buffers are
// then undefined, and result is left cleared.
using StillDecoder = Status (*)(const std::string& path, const ReadOptions& options,
                                FrameBuffers& out, FrameResult& result, StillFileInfo& info);

Status DecodeBmp(const std::string& path, const ReadOptions& options, FrameBuffers& out,
                 FrameResult& result, StillFileInfo& info);
Status DecodeJpeg(const std::string& path, const ReadOptions& options, FrameBuffers& out,
                  FrameResult& result, StillFileInfo& info);
Status DecodePng(const std::string& path, const ReadOptions& options, FrameBuffers& out,
                 FrameResult& result, StillFileInfo& info);
Status DecodeTiff(const std::string& path, const ReadOptions& options, FrameBuffers& out,
                  FrameResult& result, StillFileInfo& info);

// The delivered size for a stored size: never above the requested limit nor 4096.
inline int CutFrameSize(int stored, int requestedLimit) {
  const int limit = requestedLimit > 0 ? std::min(requestedLimit, kMaxFrameSize) : kMaxFrameSize;
  return std::min(stored, limit);
}

// The high-bit sample of a 16-bit value given as its two bytes (the value itself).
inline uint16_t HiBitSample(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}

}  // namespace kalvinor
