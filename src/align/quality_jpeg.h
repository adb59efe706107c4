// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <stdexcept>

#include "common/bitmap24.h"

namespace kalvinor {

// An estimator could not grade the frame; the text says why.
class QualityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The size in bytes of the window encoded as a baseline JPEG of the given quality (10..100):
// a sharp frame holds more detail and compresses less. Encodes to memory; throws QualityError
// when the encoder fails.
size_t JpegSizeQuality(const Bitmap24& window, int quality);

}  // namespace kalvinor
