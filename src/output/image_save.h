// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "common/bitmap24.h"
#include "common/tiff_bitmap.h"
#include "output/jpeg_writer.h"
#include "output/output_naming.h"

namespace kalvinor {

struct Session;
class UiPort;

// What the user accepted in a save dialog.
struct SaveChoice {
  std::string path;  // the chosen file, with its folder
  SaveFilter filter;
  int jpegQuality = kJpegDefaultQuality;
};

struct SaveOutcome {
  bool saved = false;              // at least one file written and no write failed
  std::vector<std::string> files;  // files written
  std::string directory;           // folder of the chosen file, remembered as "SaveDir"
  std::string error;               // one-line reason when a write failed
};

// The save actions after their dialog was accepted. Each names the file
// (NormaliseSaveName), asks before replacing an existing file, writes through a temporary
// file renamed into place, and sets `ResultSaved` only when the write succeeded. A FITS
// failure is shown as "FIT not SAVED"; other failures come back in `error` for the caller.
// Without Colourstack every type holds one grey channel, the green one (a mono image keeps the
// same value in every channel): 16-bit grey TIFF and PNG, one FITS file, 8-bit grey BMP and JPEG.
//
// Stack save (`SaveButtonClick`): BMP and JPEG of `Stackimage`; FITS of `StackSum`; TIFF and
// PNG of `StackSum` converted to 16 bits (StackToHiBit).
SaveOutcome SaveStackImage(Session& session, UiPort& ui, const SaveChoice& choice, bool Colourstack,
                           bool& CalibrationMode);

// Wavelet save (`SaveBMP2buttonClick`): BMP and JPEG of output (the preview copy, stamped
// when chosen); FITS, TIFF and PNG of `HiBitImage` at the image (TIFF) or preview size. With
// `CommandLineRun` an existing file is replaced without asking.
SaveOutcome SaveWaveletImage(Session& session, UiPort& ui, const SaveChoice& choice,
                             const Bitmap24& output, bool Colourstack);

// Final save (`savefinalbuttonClick`): BMP and JPEG of the final image, FITS, TIFF and PNG of
// its 16-bit samples (final16), so every type holds the turned, adjusted and cropped picture.
SaveOutcome SaveFinalImage(Session& session, UiPort& ui, const SaveChoice& choice,
                           const Bitmap24& finalImage, const TTIFFBitMap& final16,
                           bool Colourstack);

// Resize window's save (`SaveShrinkClick`): BMP or JPEG of the resized picture.
SaveOutcome SaveResizedImage(Session& session, UiPort& ui, const SaveChoice& choice,
                             const Bitmap24& resized, bool Colourstack);

// Before a wavelet save of an image not processed as a whole: true when the user wants
// "Do all" run first.
bool AskProcessWholeImage(UiPort& ui);

}  // namespace kalvinor
