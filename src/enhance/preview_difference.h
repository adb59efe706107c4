// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/bitmap24.h"

namespace kalvinor {

// "Различия с буфером обмена": the preview with every pixel whose green byte differs from the
// copy's painted in one colour, 10 times the difference (at most 255): green where the preview
// is brighter, red where it is darker. Only the part both pictures cover is compared (a later
// stack may be of another size); the rest keeps its colours.
Bitmap24 PreviewDifference(const Bitmap24& preview, const Bitmap24& copy);

}  // namespace kalvinor
