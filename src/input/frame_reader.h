// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/bitmap24.h"
#include "common/calibration_frames.h"
#include "common/status.h"
#include "common/t2d_arrays.h"
#include "common/tiff_bitmap.h"
#include "input/debayer.h"

namespace kalvinor {

// What a source holds, as `kalvinor-cli info` prints it.
struct SourceInfo {
  std::string format;  // "AVI", "BMP", "FIT", "JPG", "TIF", "PNG", "SER"
  int frames = 0;
  int width = 0;  // as stored in the source (may exceed the 4096 processing limit)
  int height = 0;
  int bitsPerSample = 8;
  bool colour = false;
  std::string note;  // a fact worth showing in status panel 3 (e.g. a corrected flag)
};

// How samples above 8 bits are scaled; the session sets these from the user's choice.
struct ReadOptions {
  bool fitsStretch = false;  // stretch FITS samples to the full range
  bool tiffStretch = false;  // stretch 16-bit grey TIFF samples to the largest sample
  bool serStretch = false;   // stretch SER samples to the full range
  int maxWidth = 4096;       // frames are delivered cut to this size
  int maxHeight = 4096;
  // A mosaic is debayered in green only: the alignment run measures nothing else, and the
  // colour pass is most of the conversion's cost.
  bool greenOnly = false;
  // With Rawdark, the dark frame (16-bit scale) a mosaic loses before it is debayered; one that
  // is not the frame's size is passed by. Sources that do not debayer ignore it.
  const ColourPlanes* rawDark = nullptr;
};

// Where a reader leaves frame n: the 24-bit bitmap always, and HiBitFrame (16-bit samples on
// the program's high-bit scale) or FloatFrame (real samples) when the source has more bits.
struct FrameBuffers {
  Bitmap24& bitmap;
  TTIFFBitMap& hiBitFrame;
  T2dArrays& floatFrame;
};

// What one read delivered.
struct FrameResult {
  int width = 0;  // size of what was read (already cut to the options' maximum)
  int height = 0;
  bool hiBit = false;      // hiBitFrame was filled
  bool floatData = false;  // floatFrame was filled
  bool dropped = false;    // a duplicate frame repeated by the capture program
};

// One reader per format. Open() validates everything it can before any frame is read; Read()
// checks the rest and never writes past the buffers it sized itself. Errors are one line.
class FrameReader {
 public:
  virtual ~FrameReader() = default;
  virtual Status Open(const std::vector<std::string>& files) = 0;
  virtual SourceInfo Info() const = 0;
  virtual Status Read(int frame, const ReadOptions& options, FrameBuffers& out,
                      FrameResult& result) = 0;
  // Sources whose samples may be a colour mosaic (single-channel SER, grey AVI streams) are
  // debayered with `pattern` while `on`. False, with nothing changed, for any other source.
  virtual bool SetDebayer(bool /*on*/, BayerPattern /*pattern*/) { return false; }
  // Frames are delivered debayered.
  virtual bool Debayers() const { return false; }
};

}  // namespace kalvinor
