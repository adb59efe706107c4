// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrate/master_frames.h"

#include <cmath>

namespace kalvinor {

namespace {

// Reallocates only the planes whose size differs, so a series of same-sized frames keeps one
// allocation from frame to frame.
void Size(ColourPlanes& out, int width, int height) {
  for (T2dArrays& p : out)
    if (p.Columns() != width || p.Rows() != height) p.Create(width, height);
}

}  // namespace

void PlanesFromBitmap(const Bitmap24& bitmap, ColourPlanes& out) {
  const int w = bitmap.Width(), h = bitmap.Height();
  Size(out, w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = bitmap.Row(y);
    float *r = out[0].Row(y), *g = out[1].Row(y), *b = out[2].Row(y);
    for (int x = 0; x < w; ++x, p += 3) {
      // The bitmap's bytes run blue, green, red per pixel, so p[0] goes to the blue plane out[2]
      // and p[2] to red out[0].
      b[x] = p[0] * kHiBitPerByte;
      g[x] = p[1] * kHiBitPerByte;
      r[x] = p[2] * kHiBitPerByte;
    }
  }
}

void PlanesFromHiBit(const TTIFFBitMap& hiBit, ColourPlanes& out) {
  // An unallocated bitmap gives 0x0 planes and its rows are never read.
  const int w = hiBit.Allocated() ? hiBit.Width() : 0, h = hiBit.Allocated() ? hiBit.Height() : 0;
  Size(out, w, h);
  for (int y = 0; y < h; ++y) {
    const uint16_t* p = hiBit.Row(y);
    float *r = out[0].Row(y), *g = out[1].Row(y), *b = out[2].Row(y);
    // These samples run red, green, blue per pixel and are copied without scaling.
    for (int x = 0; x < w; ++x, p += 3) {
      r[x] = p[0];
      g[x] = p[1];
      b[x] = p[2];
    }
  }
}

void PlanesFromReal(const T2dArrays& real, ColourPlanes& out) {
  for (T2dArrays& p : out) p = real;
}

MasterCombiner::MasterCombiner(int width, int height, std::optional<SigmaLimits> clip)
    : width_(width), height_(height), clip_(clip.has_value()) {
  // The stack always keeps colour statistics; without `clip` the default limits are stored but
  // BeginClipping is never reached, so only pass 0's plain mean is used.
  stack_.Start(width, height, true, clip.value_or(SigmaLimits{}));
}

bool MasterCombiner::Add(const ColourPlanes& frame) {
  if (Done() || !PlanesMatch(frame, width_, height_)) return false;
  // Every frame covers the whole canvas from column 0 with weight 1.
  for (int y = 0; y < height_; ++y)
    stack_.AddRow(y, 0, width_, frame[0].Row(y), frame[1].Row(y), frame[2].Row(y), 1.f);
  return true;
}

void MasterCombiner::EndPass() {
  if (Done()) return;
  // Only a clipped series gets accumulators: pass 1 adds its accepted values x weight into sums_
  // and the weights into weight_.
  if (pass_ == 0 && clip_) {
    Size(sums_, width_, height_);
    weight_.Create(width_, height_);
    stack_.BeginClipping({{&sums_[0], &sums_[1], &sums_[2]}, &weight_});
  } else if (pass_ == 1) {
    // Finish fills the pixels that accepted no value with their plain mean.
    stack_.Finish();
  }
  ++pass_;
}

ColourPlanes MasterCombiner::Result() const {
  ColourPlanes mean;
  if (!Done()) return mean;
  if (!clip_) {
    stack_.PlainMean(mean);
    return mean;
  }
  // Dividing the accepted sums by the accepted weight gives the clipped mean: green values 10, 12
  // and 100, with 100 rejected, give 22 / 2 = 11.
  mean = sums_;
  for (int y = 0; y < height_; ++y) {
    const float* w = weight_.Row(y);
    for (T2dArrays& p : mean) {
      float* v = p.Row(y);
      for (int x = 0; x < width_; ++x) v[x] = w[x] > 0 ? v[x] / w[x] : 0.f;
    }
  }
  return mean;
}

Status MakeMasterFlat(ColourPlanes& flat, const ColourPlanes* dark) {
  const int w = flat[1].Columns(), h = flat[1].Rows();
  if (!PlanesMatch(flat, w, h)) return "the flat field is empty or its channels differ in size";
  if (dark && !PlanesMatch(*dark, w, h))
    return "the flat field's dark frame is not " + std::to_string(w) + "x" + std::to_string(h);
  double sum = 0;
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < h; ++y) {
      const float* f = flat[c].Row(y);
      const float* d = dark ? (*dark)[c].Row(y) : nullptr;
      // Both passes read the same green size, so the planes are left untouched when the mean check
      // fails.
      for (int x = 0; x < w; ++x) sum += d ? double(f[x]) - d[x] : f[x];
    }
  }
  // One mean over all three channels: six samples of a 2x1 flat summing to 600 give 100, and a
  // sample of 150 becomes 1.5.
  const double mean = sum / (3.0 * w * h);
  // The negated test also catches a NaN mean.
  if (!(mean > 0) || !std::isfinite(mean)) return "the flat field holds no light";
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < h; ++y) {
      float* f = flat[c].Row(y);
      const float* d = dark ? (*dark)[c].Row(y) : nullptr;
      for (int x = 0; x < w; ++x) {
        const float v = static_cast<float>(((d ? double(f[x]) - d[x] : f[x])) / mean);
        f[x] = v >= kFlatFloor && std::isfinite(v) ? v : 1.f;
      }
    }
  }
  return Status();
}

}  // namespace kalvinor
