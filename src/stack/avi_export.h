// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/align_point.h"
#include "common/bitmap24.h"
#include "common/frame_table.h"
#include "common/status.h"
#include "output/avi_writer.h"
#include "stack/stack_options.h"

namespace kalvinor {

struct Session;
struct FormSettings;
struct FrameGeometry;
class UiPort;

// Registeravichoice items: the registered video shows the alignment box, or the largest area
// that every frame covers.
enum RegisteredAviArea : int { kFeatureBoxArea = 0, kMaximumArea = 1 };
// MethodIntegratedAVI items: a stack of a window running along the frames, or of consecutive
// groups that do not overlap.
enum IntegratedAviMethod : int { kRunningAverage = 0, kFrameGroups = 1 };

// Where the registered video cuts its frames.
struct RegisteredCut {
  int width = 0, height = 0;  // every video frame
  // A frame with the entry-0 shift (X, Y) is cut at (X + offsetX, Y + offsetY).
  int offsetX = 0, offsetY = 0;
};

// The cut for the listed frames. The maximum area is what all of them share, so the frames
// stay registered on one another; the box is the alignment box around the feature in each
// frame (the part of it that lies beyond a frame's edge is black). Fails when the frames share
// no area.
Status PlanRegisteredCut(const FrameTable& frames, const std::vector<int>& list,
                         const FrameGeometry& geometry, int area, RegisteredCut& cut);

// Copies the out.Width() x out.Height() block of frame at (left, top) into out; pixels beyond
// the frame are black.
void CutFrame(const Bitmap24& frame, int left, int top, Bitmap24& out);

// Positions first..last in the list of frames that one integrated video frame stacks.
struct FrameGroup {
  int first = 0;
  int last = 0;
};
// The running window takes `size` consecutive listed frames at every position where it fits;
// the groups take them `size` at a time, the last group what is left. Groups follow the list,
// not the frame numbers, so frames left out never leave a video frame empty.
std::vector<FrameGroup> IntegrationGroups(int listed, int size, int method);

struct AviExportRequest {
  std::string path;              // the file, in the folder the user chose
  int lastRank = 0;              // the video draws on the frames of ranks 0..lastRank not excluded
  bool askOverwrite = true;      // false: an unattended run replaces an existing file
  int area = kFeatureBoxArea;    // registered video
  int groupSize = 5;             // integrated video: frames per stack (Integratestep)
  int method = kRunningAverage;  // integrated video
  AviLimits limits;
};

enum class AviExportStatus {
  Written,
  Cancelled,  // stopped by the user: the file holds the frames written before
  Declined,   // the user kept the existing file
  Empty,      // no frame to write (the user has been told)
  Failed,     // see reason
};

struct AviExportResult {
  AviExportStatus status = AviExportStatus::Failed;
  Status reason;    // why it failed
  int listed = 0;   // source frames the video draws on
  int written = 0;  // video frames in the file
  int width = 0, height = 0;
};

// The registered video: every listed frame, in frame order, cut at its registered position.
// Frames are read as the stack reads them; the stack's own image is left alone.
AviExportResult WriteRegisteredAvi(Session& session, UiPort& ui, const AviExportRequest& request);

// The integrated video: every video frame a whole stack (with `options` and `points` as the
// Stack button would run it) of one group of listed frames. The user's exclusions are the same
// afterwards; the session's stack is the last group's. Every stack keeps the frame size, so
// that every video frame has one size.
AviExportResult WriteIntegratedAvi(Session& session, const FormSettings& settings,
                                   const StackOptions& options, std::span<const AlignPoint> points,
                                   UiPort& ui, const AviExportRequest& request);

}  // namespace kalvinor
