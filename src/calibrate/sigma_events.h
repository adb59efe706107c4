// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "calibrate/sigma_clip.h"
#include "common/status.h"

namespace kalvinor {

// The working event file of the latest recording: "Sigmaini.ini" in the user's data folder.
std::string SigmaEventFilePath();

// An event's distance above the mean in hundredths of a standard deviation, as the file keeps it.
int SigmaHundredths(const SigmaEvent& event);
// A frame's furthest event in the same unit, at least 1 (the file's HiSigma). A window showing
// events beyond s standard deviations compares these with 100 s.
int HiSigma(const FrameEvents& frame);

// Writes an INI file with a section "Frame<n>" (n = frame index + 1) per frame: Events, then
// Xk, Yk, Pixvalk, Hivalk, Sigmak for k = 1..Events (output pixel, rounded value and upper
// limit, SigmaHundredths), then HiSigma. Through a temporary file.
Status WriteSigmaEvents(const std::string& path, const std::vector<FrameEvents>& frames);

// Reads such a file, frames in file order. Damaged parts give what they hold: sections that name
// no frame are passed over, and no frame gives more than kMaxEventsPerFrame events whatever its
// Events key claims. Fails only when the file cannot be read.
Status ReadSigmaEvents(const std::string& path, std::vector<FrameEvents>& frames);

// The copy kept with a result: the stack image's file name + ".KEL", in its folder.
std::string EventCopyPath(const std::string& outputFile);

// Copies the working event file to `to`. An existing `to` is kept unless `replace` (the window
// asks first: a kept copy would silently hold an older recording).
Status CopyEventFile(const std::string& from, const std::string& to, bool replace);

// SigmaEdgechange: the box `edge` pixels inside a width x height image, events inside counting.
EventBox EdgeBox(int edge, int width, int height);

// The ".ksb" box file: section [Edges] with Type (INCLEXCLbox: 0 include, 1 exclude), Top,
// Bottom, Left, Right.
Status WriteEventBox(const std::string& path, const EventBox& box);
// Missing keys and an unreadable file give Type 0, Top 0, Bottom `height`, Left 0, Right `width`.
EventBox ReadEventBox(const std::string& path, int width, int height);

}  // namespace kalvinor
