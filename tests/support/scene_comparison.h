// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bitmap24.h"
#include "common/t2d_arrays.h"
#include "common/tiff_bitmap.h"
#include "input/open_source.h"
#include "samples/sequence.h"
#include "support/image_metrics.h"

namespace kalvinor {

// An image file the program wrote, read back through the program's own readers.
struct Picture {
  int width = 0, height = 0;
  bool hiBit = false;        // more than 8 bits per sample
  std::vector<double> grey;  // green channel (16-bit scale, or the FITS values)
};

inline Picture ReadPicture(const std::string& path) {
  Picture p;
  std::unique_ptr<FrameReader> reader;
  if (const Status opened = OpenFrameReader({path}, reader); !opened.ok()) {
    ADD_FAILURE() << opened.reason();
    return p;
  }
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays real;
  FrameBuffers buffers{bitmap, hiBit, real};
  FrameResult result;
  if (const Status read = reader->Read(0, ReadOptions{}, buffers, result); !read.ok()) {
    ADD_FAILURE() << read.reason();
    return p;
  }
  p = {result.width, result.height, result.hiBit || result.floatData, {}};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.grey.push_back(result.floatData ? real[x][y]
                       : result.hiBit   ? hiBit.Row(y)[3 * x + 1]
                                        : bitmap.Row(y)[3 * x + 1] * 257.0);
  return p;
}

// Samples inside the border that shifted frames do not all reach.
inline std::vector<double> Interior(const std::vector<double>& image, int width, int height,
                                    int margin) {
  std::vector<double> out;
  for (int y = margin; y < height - margin; ++y)
    for (int x = margin; x < width - margin; ++x)
      out.push_back(image[static_cast<size_t>(y) * width + x]);
  return out;
}

// How close a result of a synthetic sequence is to the scene, beside the sharpest frame of
// the sequence moved back onto the scene; inside `margin`, PSNR after the best gain and offset.
struct SceneComparison {
  double result = 0;
  double sharpest = 0;
};
inline SceneComparison CompareWithScene(const samples::SequenceSpec& spec, const Picture& result,
                                        int margin) {
  const samples::SampleFrame truth = samples::MakeTruthFrame(spec);
  const std::vector<double> want(truth.samples.begin(), truth.samples.end());
  int sharpest = 0;
  for (int n = 1; n < spec.frames; ++n)
    if (samples::SequenceTruth(spec, n).blur < samples::SequenceTruth(spec, sharpest).blur)
      sharpest = n;
  const samples::SampleFrame best = samples::MakeSequenceFrame(spec, sharpest);
  const samples::FrameTruth t = samples::SequenceTruth(spec, sharpest);
  std::vector<double> back(want.size(), 0);
  for (int y = 0; y < spec.height; ++y)
    for (int x = 0; x < spec.width; ++x)
      if (x + t.dx >= 0 && x + t.dx < spec.width && y + t.dy >= 0 && y + t.dy < spec.height)
        back[static_cast<size_t>(y) * spec.width + x] = best.At(x + t.dx, y + t.dy);
  const std::vector<double> scene = Interior(want, spec.width, spec.height, margin);
  return {FittedPsnr(scene, Interior(result.grey, spec.width, spec.height, margin)),
          FittedPsnr(scene, Interior(back, spec.width, spec.height, margin))};
}

}  // namespace kalvinor
