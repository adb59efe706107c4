// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "common/align_point.h"
#include "common/bitmap24.h"

namespace kalvinor {

// Alignment points placed without the user: a grid over the object, spaced at about 3/4 of
// `pointBox` so neighbouring boxes overlap, each box of `pointBox` (32, 64, 128, 256 or 512)
// lying inside the frame. A grid position is kept where its box lies mostly on the object
// (brighter than the sky level read from the frame's histogram) and holds some detail; black
// sky gets none. When more than the 99 allowed points would be kept, the spacing widens until
// they fit. Row by row from the top left; empty for another box size or a featureless frame.
std::vector<AlignPoint> SuggestPointGrid(const Bitmap24& frame, int pointBox);

// Where the global alignment box goes when the user named no position.
struct GlobalFeature {
  int x = 0, y = 0;
  std::string reason;  // the short phrase the command line prints
};

// A planet (a bright object on dark sky, filling less than about half the frame and clear of
// its edges) gives its disc centre, "planet disc centre"; otherwise the box-sized window with
// the most detail, "most textured area"; a featureless frame its centre, "frame centre". The
// box lies inside the frame with the margin a feature click needs, when the frame is that big.
GlobalFeature ChooseGlobalFeature(const Bitmap24& frame, int box);

}  // namespace kalvinor
