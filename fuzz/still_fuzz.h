// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fuzz_file.h"
#include "input/still_decoders.h"

namespace kalvinor::fuzz {

// Decodes one input as a still file of the given name.
inline void DecodeStill(StillDecoder decode, const uint8_t* data, size_t size,
                        const std::string& name) {
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays floats;
  FrameBuffers out{bitmap, hiBit, floats};
  FrameResult result;
  StillFileInfo info;
  (void)decode(InputFile(data, size, name), ReadOptions{}, out, result, info);
}

}  // namespace kalvinor::fuzz
