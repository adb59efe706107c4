// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "input/frame_reader.h"
#include "input/still_decoders.h"

namespace kalvinor {

// The colour channel a FITS file holds, told by its file name: a base name ending in "_R",
// "_B", "_L" before the extension, or containing ".red", ".green", ".blue", ".luminance".
// 0 red, 1 green (also a plain mono file), 2 blue, 3 luminance.
int FitsChannelFromName(const std::string& path);

// Reads the primary image of one FITS file: BITPIX 8, 16, 32, 64, -32 or -64, scaled by BSCALE
// and offset by BZERO, the first row in the file being the bottom row of the image. floatFrame
// gets the values; the 8-bit bitmap shows them stretched from the lowest to the highest value.
// Three planes (NAXIS3 = 3) are read as red, green, blue: the bitmap is then in colour,
// hiBitFrame holds the stretched colour on the high-bit scale and floatFrame the luminance.
// Blank (BLANK, NaN, infinite) samples become 0 and take no part in the range. info.note gets
// the range text: BITPIX + "bits, lo:" + lowest + " hi:" + highest.
Status ReadFitsFrame(const std::string& path, const ReadOptions& options, FrameBuffers& out,
                     FrameResult& result, StillFileInfo& info);

}  // namespace kalvinor
