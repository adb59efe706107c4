// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>

#include "common/t2d_arrays.h"

namespace kalvinor {

// Red, green, blue.
using ColourPlanes = std::array<T2dArrays, 3>;

// A calibration frame's file as the open dialog chose it; projects keep both. type is the
// dialog's filter number (CalibrationFileType), -1 while none is loaded.
struct CalibrationSource {
  std::string path;
  int type = -1;
};

// The dark frame and flat field a session calibrates with. The dark is on the 16-bit scale of
// HiBitFrame's samples (an 8-bit value v reads 257 v); the flat is divided by its mean and
// holds no value below kFlatFloor. Empty planes: no such frame.
struct CalibrationFrames {
  ColourPlanes dark;
  ColourPlanes flat;
  CalibrationSource darkFile, flatFile;
  // "Raw": the readers take the dark off a colour mosaic before debayering it, so the later
  // stages leave it alone (Usedarkframe is off meanwhile).
  bool Rawdark_Checked = false;
};

}  // namespace kalvinor
