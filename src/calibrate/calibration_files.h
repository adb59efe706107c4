// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "calibrate/calibration.h"
#include "common/status.h"

namespace kalvinor {

// The dark/flat open dialog's filters in order; projects keep the number ("darkfiletype",
// "flatfiletype").
enum class CalibrationFileType : int { Bmp = 1, Fitk = 2, Fits = 3, Png = 4 };
// False for a number that names no filter (a project's −1: none loaded).
bool CalibrationFileTypeFrom(int number, CalibrationFileType& type);
// The type a file name's extension names (.bmp, .png, .fitk, .fit, .fits, .fts; any case);
// false for any other.
bool CalibrationFileTypeForName(const std::string& path, CalibrationFileType& type);
// The registry's "LastDarkFlattype": "BMP", "FTR", "FIT" or "PNG".
const char* LastDarkFlattype(CalibrationFileType type);

enum class CalibrationRole { Dark, Flat };

enum class CalibrationLoadStatus {
  Loaded,
  Truncated,   // a BMP or PNG larger than 4096: its first 4096 columns and rows were kept
  TooLarge,    // a FITS larger than 4096: refused
  Unreadable,  // missing, damaged or of an unsupported kind (reason says which)
  NoLight,     // a flat whose mean is not above 0
};

struct CalibrationLoad {
  CalibrationLoadStatus status = CalibrationLoadStatus::Unreadable;
  std::string reason;  // one line, for Unreadable and NoLight
  bool Usable() const {
    return status == CalibrationLoadStatus::Loaded || status == CalibrationLoadStatus::Truncated;
  }
};

// Reads a dark frame onto the 16-bit scale, or a flat field divided by its mean (MakeMasterFlat).
// BMP and PNG keep their three channels (16-bit PNG samples as they are, bytes x 257). FITS
// samples, BSCALE and BZERO applied, are taken as 16-bit-scale values; .fitk files hold 128 steps
// per 8-bit unit. A FITS or .fitk name ending in _R, _G or _B whose three files all exist reads
// as colour, a channel per file; any other goes into all three planes. `planes` is replaced
// only by a usable load, so a failed one leaves the previous frame in place.
CalibrationLoad LoadCalibrationFile(const std::string& path, CalibrationFileType type,
                                    CalibrationRole role, ColourPlanes& planes);

// LoadCalibrationFile into the session's frames: a usable load also records the file and its
// type (darkFile / flatFile), a failed one leaves the previous frame and file in place.
CalibrationLoad LoadCalibration(CalibrationFrames& frames, const std::string& path,
                                CalibrationFileType type, CalibrationRole role);

// Title and text of the message box a load shows; both empty for a clean load.
struct CalibrationMessage {
  std::string title, text;
};
CalibrationMessage LoadMessage(const CalibrationLoad& load, CalibrationRole role);
// A frame of another size than the source's, met when the frames are about to be corrected.
CalibrationMessage SizeMismatchMessage(CalibrationRole role);

// How a master is written. Fitk: 16-bit integers, 128 steps per 8-bit unit, the program's own
// calibration FITS that earlier versions read too. Float: BITPIX −32 on the 16-bit scale, exact
// and readable by other programs.
enum class MasterFormat { Fitk, Float };

// The files a master goes to: `path` for mono; for colour base_R, base_G, base_B with the path's
// extension. A path without extension takes ".fitk" or ".fit".
std::vector<std::string> MasterFileNames(const std::string& path, bool colour, MasterFormat format);

// Writes the master (green alone when not colour) through temporary files renamed into place.
// Files already written stay when a later one fails.
Status WriteMaster(const std::string& path, const ColourPlanes& planes, bool colour,
                   MasterFormat format);

}  // namespace kalvinor
