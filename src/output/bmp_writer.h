// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/bitmap24.h"

namespace kalvinor {

// Writes a standard 24-bit bottom-up Windows bitmap (rows padded to four bytes) through a
// temporary file renamed into place. False with a one-line reason on failure.
bool WriteBmp24(const std::string& path, const Bitmap24& bitmap, std::string& error);

}  // namespace kalvinor
