// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/align_point.h"
#include "stack/stack_options.h"

namespace kalvinor {

struct Session;
struct FormSettings;
class UiPort;

// What the window may hang on a stack run.
struct StackHooks {
  std::function<void(const std::string& text)> label;  // Stacklabel text ("" hides it)
  std::function<void(int frame)> frameDone;            // after each accumulated frame
};

enum class StackStatus {
  Completed,            // the result is in Stackimage, HiBitStack and the stack statistics
  Cancelled,            // the user cancelled: the previous result stays as it was
  NothingToStack,       // no frame passed the cuts (the user has been told)
  Declined,             // the user answered No to stacking a single frame
  NotAvailable,         // a variant of this version does not carry yet (the user has been told)
  CalibrationMismatch,  // the dark or flat is not of the frames' size (the user has been told)
  NotReady,             // no source, or another long loop is running
  Failed,               // the frames could not be read (the user has been told)
};

struct StackResult {
  StackStatus status = StackStatus::NotReady;
  std::vector<int> StackList;  // frames to stack, ascending
  int stacked = 0;             // frames actually added
  int lastRank = 0;            // becomes StackSlider.Tag
  int width = 0;               // the stacked image
  int height = 0;
  double scale = 1;     // stack pixels per frame pixel (resampling, drizzle)
  int eventFrames = 0;  // sigma clipping with Recordsigma: frames with events
};

// StackButtonClick: the Stack operation shared by the Stack button, the command line and the
// align-optimize-stack chain. Builds the list from the quality and difference cuts, sizes and
// clears the planes, adds every listed frame at its entry-0 shift with its weight (still, FITS
// and SER frames through ReadFrame, AVI frames through the AVI loop), then divides by the
// weights and leaves Stackimage, HiBitStack, StackRangeMin/Max, StackStats, StackHistogram and
// StackEqualizeTable in the session. Progress and cancel go through `ui`.
// In MultiPointMode with two or more enabled `points` (point p is points[p - 1]), every ranked
// frame is a candidate, each point's cuts keep frames where it is, and a frame follows its
// points' shifts (Multistackmode).
// With Usedarkframe / UseFlatfield every frame loses the session's dark and flat at its source
// pixels first (refused, with the message, when they are not of the frames' size). With
// Statistical the frames are read twice and the second pass keeps only values inside the
// sigma limits of the first (refused with several points and channel-split series); with
// SigmaEvents.record the values at or above the upper limit are written to the event file.
StackResult StackButtonClick(Session& session, const FormSettings& settings,
                             const StackOptions& options, UiPort& ui, const StackHooks& hooks = {},
                             std::span<const AlignPoint> points = {});

}  // namespace kalvinor
