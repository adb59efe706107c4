// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/bitmap24.h"

namespace kalvinor {

// libjpeg's own default quality: a save that sets no quality gets exactly the encoder's
// defaults.
inline constexpr int kJpegDefaultQuality = 75;

// Encodes the 24-bit bitmap as a baseline colour JPEG (quality 1..100, clamped) through a
// temporary file renamed into place. False with a one-line reason on failure.
bool WriteJpeg(const std::string& path, const Bitmap24& bitmap, std::string& error,
               int quality = kJpegDefaultQuality);

}  // namespace kalvinor
