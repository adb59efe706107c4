// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/bitmap24.h"
#include "common/status.h"

namespace kalvinor {

// libjpeg's own default quality: a save that sets no quality gets exactly the encoder's
// defaults.
inline constexpr int kJpegDefaultQuality = 75;

// Encodes the 24-bit bitmap as a baseline JPEG (quality 1..100, clamped) through a temporary
// file renamed into place: colour, or when not colour one grey component from the green bytes.
// Fails with a one-line reason.
Status WriteJpeg(const std::string& path, const Bitmap24& bitmap, bool colour,
                 int quality = kJpegDefaultQuality);

}  // namespace kalvinor
