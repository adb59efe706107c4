// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "common/bitmap24.h"
#include "common/status.h"
#include "common/tiff_bitmap.h"
#include "stack/resample_filters.h"

namespace kalvinor {

// One source sample's share of a destination sample.
struct Contributor {
  int index;  // inside the source, edges mirrored
  float weight;
};

// For every destination position 0..dstLength - 1 the source positions and weights of a
// resize from srcLength: destination i lies at source i / s, with s = (dst - 1) / (src - 1),
// or dst / src when either length is 1 (a single sample has no span to map). Enlarging
// samples the kernel at the source spacing; shrinking widens it by 1 / s and scales it by s.
// Weights are not normalised: the kernels' own sums decide the brightness. Positions beyond
// an edge are reflected back as often as the kernel's reach needs, so any length from 1 is safe.
std::vector<std::vector<Contributor>> BuildContributors(int srcLength, int dstLength,
                                                        const ResampleFilter& filter);

// Resizes source to the size destination already has: columns first into a 24-bit bitmap of
// the destination's width, then rows; each pass sums in 32-bit reals and rounds each channel
// to 0..255. Fails with "Source bitmap too small" for a source without pixels.
Status Stretch(const Bitmap24& source, Bitmap24& destination, const ResampleFilter& filter);
// The same resize of the 16-bit samples (rounded to 0..65535 per pass); the view is left alone.
Status StretchHiBit(const TTIFFBitMap& source, TTIFFBitMap& destination,
                    const ResampleFilter& filter);

}  // namespace kalvinor
