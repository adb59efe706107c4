// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <vector>

#include "calibrate/sigma_clip.h"
#include "common/limits.h"

namespace kalvinor {

// Multistackmode items: the frame resampled once through a displacement field interpolated
// between the points, or each pixel placed by the whole shift of its nearest point.
enum MultiStackMode : int { kSmoothWarp = 0, kNearestZones = 1 };

// One alignment point's own cuts (multi-point mode), kept for the session.
struct PointCut {
  float QualityCut = 0;      // lowest entry-p quality a frame needs
  float DifferenceCut = 0;   // highest entry-p difference a frame may have
  float QualityFloor = 0;    // left by the per-point limit step
  int StackSize = 0;         // frames of the point that pass
  int QualityPos = 1000;     // last QUALSliderMalign position for the point
  int DifferencePos = 1001;  // last DifSliderMalign position for the point
  int StackCount = 0;        // StackWeight at the point's reference position after a stack
};

// What the automatic stack size weighed: the candidate counts, the criterion's value for each
// (dB, 0 for the best, the others below; with several points over all of them) and the index of
// the one taken (with several points, the count most points took).
struct StackSizeChoice {
  std::vector<int> counts;
  std::vector<double> scores;
  int chosen = -1;
  int Chosen() const { return chosen >= 0 ? counts[static_cast<size_t>(chosen)] : 0; }
};

// The Stack page's controls that the settings file does not keep: the selection the sliders
// make (also per alignment point) and the options read when a stack starts.
// Colourstack, Histostretch and IntensBalance come from FormSettings.
struct StackOptions {
  int StackSlider_Value = 0;             // last rank that may be stacked
  int StackSlider_Tag = 0;               // last rank of the latest stack's list
  int StackSlider_MaxValue = 0;          // ranked frames - 1
  int differencecutslider_Value = 1000;  // thousandths of the largest difference
  bool AutoStackSize = false;            // Keep: automatic (the frames kept chosen per stack)
  bool QualityWeighted_Checked = false;  // each frame counts by its grade (QualityWeight)
  StackSizeChoice AutoSize;              // what the latest automatic choice weighed
  bool PointQualityCutOn = false;        // per-point quality cuts (several points)
  std::array<PointCut, kAlignEntries> Points{};  // index = point number 1..99
  bool Expandstack_Checked = false;              // enlarge the canvas so every shifted frame fits
  int Edgewidth_Value = 0;                       // 0..10 pixels left out at the frame edges
  bool Stackfilterset_Checked = false;           // each frame through FormSettings::Prefilter first

  // Several alignment points: how a frame follows their shifts.
  int Multistackmode_ItemIndex = kSmoothWarp;
  bool FastStack_Checked = true;  // zones: nearest points from the map, not searched per pixel
  bool Seams_Checked = false;     // zones: blend across the border of two zones
  bool Macorrect_Checked = true;  // zones: De-Shift, each point's mean offset removed

  bool IntegratingAvi = false;   // integrated video: no questions, an empty list still runs
  bool CalibrationMode = false;  // a calibration frame keeps the source's native range
  std::string StackLabelPrefix;  // "" or "Reference"

  // Calibration with the session's dark frame and flat field (Rawdark clears Usedarkframe:
  // the mosaic lost the dark already).
  bool Usedarkframe_Checked = false;
  bool UseFlatfield_Checked = false;
  // Sigma clipping: two passes over the frames, the second keeping only values inside the
  // limits of the first.
  bool Statistical_Checked = false;
  SigmaLimits Sigma;       // Statisticspin, Sigmalo, sigmahi, RejectMax
  EventRules SigmaEvents;  // Recordsigma and the event window's level and box

  // A grid finer than the frames (ResampleDrizzlegroup): every frame interpolated onto it with
  // the ResampleMethod kernel, or drizzled (which wins when both are on). Both place the frames
  // at their full sub-pixel shifts.
  bool Resampled_Checked = false;
  int ResampleMethod_ItemIndex = 0;  // Bell, Bspline, Lanczos, Mitchell
  double ResampleSpin_Value = 2;     // ResampleFactor, 1..4
  bool Drizzling_Checked = false;
  double Drizzlefact_Value = 2;  // DrizzleFactor, 1..3
  int Pixfrac_Value = 80;        // side of a drop, percent of a frame pixel, 10..100

  // Variants built on the same loop that this version does not carry yet: a stack asking for
  // one of them is refused with a message instead of silently running without it.
  bool interlaced_Checked = false;
  bool MultiPointMode = false;  // per-point stacking with two or more points
};

}  // namespace kalvinor
