// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <vector>

#include "calibrate/calibration.h"
#include "calibrate/sigma_clip.h"
#include "common/bitmap24.h"
#include "common/t2d_arrays.h"
#include "common/tiff_bitmap.h"
#include "stack/subpixel_shift.h"

namespace kalvinor {

// Where the values of a frame come from: the 8-bit working bitmap, the 16-bit samples of
// HiBitFrame (read as s / 257), or the real samples of FloatFrame (FITS, SER).
enum class SampleKind { Bytes, HiBit, Real };

// One frame as a reader left it. Each buffer's own size bounds every read from it.
struct StackFrame {
  const Bitmap24* bitmap = nullptr;
  const TTIFFBitMap* hiBit = nullptr;
  const T2dArrays* real = nullptr;
  SampleKind kind = SampleKind::Bytes;
  // Real samples of one colour channel of a channel-split series (0 red, 1 green, 2 blue,
  // 3 luminance); -1 when the frame carries every channel.
  int channel = -1;
};

// The accumulator. Every channel has its own weight plane, so channels fed by different frames
// (channel-split FITS series) are each divided by their own weights; the green weight is
// StackWeight, which the coverage view shows.
struct StackPlanes {
  std::array<T2dArrays, 3>* sum = nullptr;  // red, green (the mono stack), blue
  T2dArrays* floatSum = nullptr;            // luminance files of a channel-split series
  std::array<T2dArrays*, 4> weight{};       // per channel; [0] = [1] = [2] = StackWeight normally
};

// Sigma clipping: a frame's values go to the clipping stack (which keeps their statistics in
// the first pass and adds what it accepts in the second) instead of straight into the planes.
struct SigmaFeed {
  SigmaClipStack* stack = nullptr;
  std::vector<float> rows;  // red, green, blue of one output row per band, kept from frame to frame
};

struct AccumulateSettings {
  bool colour = false;                                // Colourstack: red, green, blue apart
  std::array<float, 3> lrgb{0.299f, 0.587f, 0.114f};  // mono mix of red, green, blue
  int edgeWidth = 0;                                  // Edgewidth: pixels left out at the edges
  bool expand = false;                                // Expandstack
  int inset = 0;                                      // further pixels left out (debayered AVI: 2)
  int canvasWidth = 0;                                // the output image
  int canvasHeight = 0;
  // Sub-pixel stacking: frames are placed at their whole shift plus its fraction, resampled
  // here. Null stacks whole-pixel shifts only.
  FrameResampler* resampler = nullptr;
  // Dark and flat, taken off every frame at its source pixel before any shift: `calibrator`
  // for values on the 8-bit scale (bytes, 16-bit samples / 257), `realCalibrator` for real
  // samples. Null: not calibrated.
  const ColourCalibrator* calibrator = nullptr;
  const ColourCalibrator* realCalibrator = nullptr;
  // Where calibrated frame rows are corrected (one row per band of rows), kept by the run so
  // that no frame allocates them. Null: each frame makes its own.
  std::vector<float>* calibratedRow = nullptr;
  // Not null: the frame goes to sigma clipping (not with a channel-split series).
  SigmaFeed* sigma = nullptr;
};

// ShiftX, ShiftY: output pixel (i, a) shows source pixel (i + x, a + y), or with sub-pixel
// stacking the source at (i + x + fx, a + y + fy).
struct FrameShift {
  int x = 0;
  int y = 0;
  float fx = 0, fy = 0;  // the fraction beyond (x, y), −0.5..0.5
};

// Output columns colFirst..colLast and rows rowFirst..rowLast (before the canvas offset) that
// a frame of frameWidth x frameHeight feeds; empty when colFirst > colLast or rowFirst > rowLast.
// Clipped to the frame and to the canvas, so no read or write leaves its buffer.
struct PixelRange {
  int colFirst = 0, colLast = -1, rowFirst = 0, rowLast = -1;
  bool Empty() const { return colFirst > colLast || rowFirst > rowLast; }
};
PixelRange FramePixelRange(int frameWidth, int frameHeight, FrameShift shift, FrameShift offset,
                           const AccumulateSettings& settings);

// FrameWeight: 1, or the frame's brightness with IntensBalance; a weight of 0 or below (a
// black or over-subtracted frame) becomes 0.001 so it cannot cancel or invert the others.
float FrameWeight(float brightness, bool intensBalance);

// The size of the buffer that holds the frame's sample kind; false when it is missing.
bool FrameSize(const StackFrame& frame, int& width, int& height);

// Where a frame's values go: its channel of a channel-split series (or -1 for every channel),
// and the settings with the canvas narrowed to every plane it writes (and, for real samples,
// no channel mix).
struct FrameTargets {
  int channel = -1;
  AccumulateSettings settings;
};
// False when a plane the frame writes is missing.
bool ResolveTargets(const StackFrame& frame, const AccumulateSettings& settings,
                    const StackPlanes& planes, FrameTargets& targets);

// The frame's samples as floats, row after row: one value per pixel for real samples and for
// a mono stack (the channels mixed by settings.lrgb), three (red, green, blue) for a colour
// stack. Returns the values per pixel, 0 when the buffers do not hold the sample kind.
int CopyFramePixels(const StackFrame& frame, const AccumulateSettings& settings,
                    std::vector<float>& out, int& width, int& height);

// AccumulateFrame: adds value x weight to the sums and weight to the weights for every output
// pixel the shifted frame covers, at the output position + offset (ExpandOffsetX/Y).
// The frame's rows go in bands over the worker threads; the sums are the same whatever their
// number. Allocates nothing but the kept buffers when they grow. Returns false when the frame's
// buffers do not hold its sample kind.
bool AccumulateFrame(const StackFrame& frame, FrameShift shift, FrameShift offset, float weight,
                     const AccumulateSettings& settings, StackPlanes& planes);

}  // namespace kalvinor
