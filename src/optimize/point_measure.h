// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kalvinor {

struct Session;
struct AlignPointSet;
struct StackOptions;
class UiPort;

enum class MeasureStatus { Completed, Cancelled, Failed, NotReady };

// Several points, in one pass over the kept frames: each point's shift in every frame to a
// fraction of a pixel and its local sharpness, measured in the point's box against a reference
// stacked from the best frames at their global shifts. Entry p of each frame then holds the
// point's shift (X + XF, Y + YF), its sharpness (Q) and the residual difference (D); a point
// that could not be measured in a frame keeps the frame's global shift, Q 0 and D unmeasured.
// Each point then keeps its own `keep` sharpest frames: its quality cut, in `stack.Points`.
// A point whose box holds nothing to register on is disabled.
// Frames are all those ranked that pass the whole-frame cuts.
MeasureStatus MeasurePoints(Session& session, AlignPointSet& points, StackOptions& stack, int keep,
                            UiPort& ui);

}  // namespace kalvinor
