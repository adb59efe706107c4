// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/parallel.h"
#include "fuzz_file.h"
#include "input/frame_reader.h"

namespace kalvinor::fuzz {

// Opens one input as a source and reads its first and last frame as they are, then again as a
// mosaic in green only (the alignment's read), where the reader can debayer.
inline void ReadSource(FrameReader& reader, const uint8_t* data, size_t size,
                       const std::string& name) {
  // One thread: libFuzzer's coverage feedback stays the input's own (FFmpeg's decoders give
  // the same pictures on any number).
  SetWorkerThreads(1);
  if (!reader.Open({InputFile(data, size, name)}).ok()) return;
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays floats;
  FrameBuffers out{bitmap, hiBit, floats};
  FrameResult result;
  const int last = reader.Info().frames - 1;
  ReadOptions options;
  for (int pass = 0; pass < 2; ++pass) {
    for (int frame : {0, last}) (void)reader.Read(frame, options, out, result);
    if (!reader.SetDebayer(true, BayerPattern::RG)) break;
    options.greenOnly = true;
  }
}

}  // namespace kalvinor::fuzz
