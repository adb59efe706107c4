// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/bitmap24.h"
#include "common/status.h"

namespace kalvinor {

// Writes a standard bottom-up Windows bitmap (rows padded to four bytes) through a temporary
// file renamed into place: 24 bits per pixel, or when not colour 8 bits indexing a 256-level
// grey palette, each pixel's green byte. Fails with a one-line reason.
Status WriteBmp(const std::string& path, const Bitmap24& bitmap, bool colour);

}  // namespace kalvinor
