// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace kalvinor {

struct Session;

// Where a grade goes: the frame, and for interlaced sources the field being registered.
struct QualitySlot {
  int Frame = 0;
  int Field = 0;
  bool Interlaced = false;
};

// The pixel methods store their grade as soon as it is computed: entry 0 of the frame, and
// entry 2 too for interlaced sources.
void StoreEstimatorQuality(Session& session, const QualitySlot& slot, float q);

// The quality update: tracks the best grade of the run and its frame, and stores the grade
// (interlaced: the first field into entry 2, the second into entry 0).
void UpdateQuality(Session& session, const QualitySlot& slot, float q, float& bestQuality,
                   int32_t& bestQualityFrame);

// Title of the registration graph: "Frame " + frame + " Quality =" + the grade.
std::string QualityGraphTitle(int frame, double q);

// Bottom-axis increment of the registration graph for a series of `points` values.
double QualityGraphAxisIncrement(int points);

}  // namespace kalvinor
