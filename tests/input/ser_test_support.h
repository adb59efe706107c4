// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "common/bitmap24.h"
#include "common/t2d_arrays.h"
#include "common/tiff_bitmap.h"
#include "input/frame_reader.h"
#include "samples/scene.h"
#include "samples/ser_writer.h"
#include "support/temp_dir.h"

namespace kalvinor::sertest {

// The three buffers a reader fills, owned together.
struct Buffers {
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays real;
  FrameBuffers view{bitmap, hiBit, real};
};

// Overwrites a little-endian 32-bit header field of a file image.
inline void PatchInt32(std::string& bytes, size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(uint32_t(value) >> (8 * i));
}

// Every frame one flat colour, given on the 16-bit scale.
inline samples::FrameSource FlatSource(int frames, int width, int height, uint16_t r, uint16_t g,
                                       uint16_t b) {
  samples::FrameSource source;
  source.count = frames;
  source.width = width;
  source.height = height;
  source.channels = 3;
  source.frame = [=](int) {
    samples::SampleFrame frame;
    frame.width = width;
    frame.height = height;
    frame.channels = 3;
    frame.samples.reserve(size_t(width) * height * 3);
    for (int i = 0; i < width * height; ++i) frame.samples.insert(frame.samples.end(), {r, g, b});
    return frame;
  };
  return source;
}

// Writes a file with the writer, failing the test on error.
inline std::string WriteSer(const TempDir& dir, const std::string& name,
                            const samples::FrameSource& source,
                            const samples::SerWriteOptions& options) {
  const std::string path = dir.File(name);
  std::string error;
  if (!samples::WriteSerFile(path, source, options, error)) ADD_FAILURE() << error;
  return path;
}

}  // namespace kalvinor::sertest
