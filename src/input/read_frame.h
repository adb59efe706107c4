// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "input/frame_reader.h"

namespace kalvinor {

struct Session;
class UiPort;

// Makes frame n the current frame: the working bitmap (and HiBitFrame or FloatFrame where the
// source has more bits) hold it at its own size, which `result` reports. Callers decide what a
// frame of another size means. A failure is shown as an error message (unless quiet) as well as
// returned; the buffers may then hold a partial frame.
// How the session wants frames delivered now (the stretch choices; green only while aligning).
ReadOptions SessionReadOptions(const Session& session);

// Whether alignment and grading measure luminance (colour stacks) rather than green. A mosaic
// is measured on green: its green sites carry most of the resolution, and the alignment run
// delivers it in green only.
bool MeasuresLuminance(const Session& session, bool Colourstack);

Status ReadFrame(Session& session, UiPort& ui, int n, FrameResult* result = nullptr,
                 bool quiet = false);

// What ReadFrame notes of a frame read well, for loops that read ahead: the caption, the
// frame's dropped mark, whether a PNG series delivered 16 bits.
void NoteFrameRead(Session& session, UiPort& ui, int n, const FrameResult& read);

}  // namespace kalvinor
