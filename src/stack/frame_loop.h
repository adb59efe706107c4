// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "input/frame_reader.h"
#include "stack/accumulate.h"

namespace kalvinor {

struct Session;
class UiPort;

// Called with each listed frame as the readers left it in the session's buffers; returning
// false stops the loop (a cancel).
using FrameVisitor = std::function<bool(int frame, const FrameResult& read)>;

// Reads the listed frames (ascending) one at a time: AVI through its sequential decoder, every
// other source frame by frame. A frame that cannot be read is passed over and the first reason
// kept in `firstError`. False when the visitor stopped the loop.
bool VisitFrames(Session& session, UiPort& ui, const std::vector<int>& list,
                 const FrameVisitor& visit, std::string& firstError);

// Called with each listed frame of the session's size as one luminance plane (FrameWidth x
// FrameHeight floats, row after row); returning false stops the loop.
using LuminanceVisitor = std::function<bool(int frame, const float* pixels)>;

// VisitFrames for work that measures luminance: progress over the list, the window polled (a
// cancel stops the loop and returns false), frames of another size passed over.
bool VisitLuminance(Session& session, UiPort& ui, const std::vector<int>& list,
                    const LuminanceVisitor& visit, std::string& firstError);

// The frame just read, as the stack takes it: the real samples of a mono FITS or SER source,
// the 16-bit samples where the source has them, else the 8-bit bitmap.
StackFrame SessionStackFrame(const Session& session, const FrameResult& read, int frame);

// One luminance plane of width x height from every frame, mixed as the stack mixes mono.
AccumulateSettings SessionLuminanceSettings(const Session& session, int width, int height,
                                            FrameResampler* resampler = nullptr);

}  // namespace kalvinor
