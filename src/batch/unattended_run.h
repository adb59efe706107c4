// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "batch/final_options.h"
#include "batch/headless_ui.h"
#include "batch/render_options.h"
#include "chain/workbench.h"
#include "common/status.h"

namespace kalvinor {

// What an unattended run does, from the command line's switches or options.
struct UnattendedPlan {
  std::vector<std::string> sources;
  int x = 0, y = 0;              // the feature; either 0 lets the program choose it
  int box = 0;                   // alignment box side; 0 keeps the settings' box
  int estimator = -1;            // quality estimator item; -1 keeps the settings' one
  int keep = 0;                  // frames kept after aligning; 0 keeps every included frame
  int keepPercent = 0;           // or this share of the included frames
  bool autoKeep = false;         // or as many as the data supports (chosen per point with several)
  bool qualityWeighted = false;  // each kept frame weighted by its grade
  bool reference = false;        // stack a reference from the best frames first
  int refFrames = 0;             // frames of that reference; 0 keeps the setting
  std::string pointsFile;        // alignment points: multi-point alignment
  bool autoPoints = false;       // or points placed over the object by the program
  std::string scheme;            // wavelet scheme applied to the stack
  std::optional<std::array<int, 6>> layers;  // or the six layer slider values
  RenderOptions render;                      // gamma, balance and RGB shift of the processed image
  FinalOptions final;                        // turn, flip, crop and resize of the processed image
  int seamWidth = 0;                         // seam width; 0 leaves the setting
  std::optional<bool> colour;                // stack in colour or mono; unset follows the source
  std::optional<int> debayer;   // debayer a mosaic with this arrangement (GR, RG, BG, GB)
  std::string darkFile;         // dark frame taken off every frame (aligning, optimizing, stacking)
  std::string flatFile;         // flat field every stacked frame is divided by
  std::optional<double> sigma;  // sigma-clipped stack with this factor
  std::optional<double> drizzle;   // drizzle onto a grid this many times finer (1..3)
  std::optional<int> pixfrac;      // its drops, percent of a frame pixel (default 80)
  std::optional<double> resample;  // or resample onto a grid this many times finer (1..4)
  bool optimize = true;            // refine the shifts until settled before stacking
  bool process = true;             // process the whole stack and save that; else save the stack
  bool stack = true;               // false: stop once the kept frames are aligned (and optimized)
  std::string output;              // the file written (its extension gives the type); empty: none
};

struct UnattendedResult {
  int stacked = 0;                 // frames in the stack
  std::vector<std::string> files;  // files written
};

// Opens the sources for an unattended run. Empty on success, else the reason.
Status OpenForAlignment(const std::vector<std::string>& sources, Workbench& bench, HeadlessUi& ui);
// Chooses the feature as a click at (x, y) on frame 0 with a box of `box` would. Empty on
// success, else the reason.
Status PlaceFeature(Workbench& bench, HeadlessUi& ui, int x, int y, int box);

// Open, align, limit, (reference,) optimize, stack, process, save: the whole chain without a
// single question (without stack, up to the optimizer). Empty on success, else a one-line
// reason.
Status RunUnattended(const UnattendedPlan& plan, Workbench& bench, HeadlessUi& ui,
                     UnattendedResult& result);

}  // namespace kalvinor
