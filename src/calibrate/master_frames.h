// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "calibrate/calibration.h"
#include "calibrate/sigma_clip.h"
#include "common/bitmap24.h"
#include "common/status.h"
#include "common/tiff_bitmap.h"

namespace kalvinor {

// A frame of a calibration series as the combiner takes it: three planes on the 16-bit scale.
// `out` keeps its allocation from frame to frame.
void PlanesFromBitmap(const Bitmap24& bitmap, ColourPlanes& out);  // each byte x 257
void PlanesFromHiBit(const TTIFFBitMap& hiBit, ColourPlanes& out);
void PlanesFromReal(const T2dArrays& real, ColourPlanes& out);  // the samples in all three

// Combines a dark or flat series delivered frame by frame (red and blue follow green's
// decisions): the plain mean in one pass, or with `clip` the sigma-clipped mean over two
// passes of the same frames, which drops cosmic-ray hits and the odd bright frame.
class MasterCombiner {
 public:
  MasterCombiner(int width, int height, std::optional<SigmaLimits> clip = std::nullopt);

  int Passes() const { return clip_ ? 2 : 1; }
  int Pass() const { return pass_; }
  bool Done() const { return pass_ >= Passes(); }

  // False, adding nothing, for a frame of another size or once done.
  bool Add(const ColourPlanes& frame);
  // Ends the current pass; the series is then delivered again until Done().
  void EndPass();
  // The mean of the series, on the frames' scale. Empty planes until Done().
  ColourPlanes Result() const;

 private:
  int width_, height_;
  bool clip_;
  int pass_ = 0;
  SigmaClipStack stack_;
  ColourPlanes sums_;
  T2dArrays weight_;
};

// The master flat from the mean of a flat series, in place: less `dark` (the flats' own dark,
// when given; it must be of the flat's size), divided by one mean over all three channels
// together, so it also evens the colour balance of the optics. The mean is summed in double: a
// float sum stops growing long before 4096 x 4096 x 3 samples. Values below kFlatFloor (dead
// pixels, dust) become 1. Fails, the planes unchanged, when the flat has no light or the dark
// does not fit.
Status MakeMasterFlat(ColourPlanes& flat, const ColourPlanes* dark);

}  // namespace kalvinor
