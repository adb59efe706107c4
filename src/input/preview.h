// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/bitmap24.h"

namespace kalvinor {

struct Session;

// The frame a preview position shows: the position itself, or the frame of that rank.
int PreviewFrameAt(const Session& session, int position);

// Frames not excluded among positions 0..last (mapped through the ranked view).
int CountIncluded(const Session& session, int last);

// The Frames label and the quality chart title for a preview position.
struct PreviewTexts {
  std::string framesLabel;
  std::string chartTitle;
};
PreviewTexts PreviewSliderTexts(const Session& session, int position);

// Space bar on the preview: toggles exclusion of the frame shown at `position` (never a dropped
// frame),
// recounts IncludedCount and returns the new Frames label; empty when nothing changed.
std::string ToggleFrameExclusion(Session& session, int position);

// Display treatments of the working bitmap; processing reads frames afresh.
void ApplyNegative(Bitmap24& bitmap);
void ApplyDisplayGamma(Bitmap24& bitmap, double previewGamma);

// Whether a frame looks coloured: a sparse grid of samples with green or blue differing from red.
bool colourimage(const Bitmap24& bitmap);

}  // namespace kalvinor
