// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>

namespace kalvinor {

class Bitmap24;

// What the zoom window shows of an alignment area: the 256 x 256 pixels around (x, y) (black
// beyond the frame) in 255 x 255, with a yellow circle of diameter 10 on the centre.
QPixmap ZoomCopy(const Bitmap24& frame, int x, int y);

}  // namespace kalvinor
