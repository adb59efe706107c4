// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "calibrate/calibration.h"
#include "calibrate/calibration_files.h"
#include "calibrate/sigma_clip.h"
#include "common/status.h"

namespace kalvinor {

struct Session;
class UiPort;

// The create run of a dark or flat: every frame of the open source (a dark or flat series), in
// order and where it lies, combined into one frame with the source's native range, on the
// scale the stack's calibration reads (16-bit, or the samples of deeper real sources): the plain
// mean, or with `clip` the sigma-clipped mean over two passes. Frames of another size are passed
// over. Progress and cancel go through `ui`; a cancel fails.
Status CombineSourceFrames(Session& session, UiPort& ui, const std::optional<SigmaLimits>& clip,
                           ColourPlanes& master);

// The create run as the window's "create" items and master-dark / master-flat make it: the
// source's frames combined (CombineSourceFrames), a flat then less `flatDark` (SubtractFlatDark;
// the window passes the dark in use, the command line the one given; with Rawdark the readers
// took it off already). A dark series is read without Rawdark. A dark of another size than the
// frames is refused before any frame is read.
Status MakeMasterFrame(Session& session, UiPort& ui, CalibrationRole role,
                       const std::optional<SigmaLimits>& clip, const ColourPlanes* flatDark,
                       ColourPlanes& master);

// What a master flat file keeps: the combined flat less its dark (when given; of the flat's
// size), on the flats' scale; loading it divides by its mean. Fails, `flat` unchanged, for a
// dark of another size or a flat without light.
Status SubtractFlatDark(ColourPlanes& flat, const ColourPlanes* dark);

}  // namespace kalvinor
