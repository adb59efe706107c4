// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/calibration_frames.h"
#include "common/form_settings.h"
#include "common/session.h"
#include "input/frame_reader.h"
#include "samples/scene.h"
#include "support/scripted_ui.h"

namespace kalvinor::testing {

// A dark with a hot pixel pattern and a flat of uneven light, each channel its own.
inline CalibrationFrames PatternedMasters(int width, int height) {
  // The dark repeats every 23 steps in units of 257, one 8-bit level in 16-bit terms, plus 0.3 * c
  // so channels differ. The flat ranges from 0.7 to 0.7 + 0.01 * 36 = 1.06.
  CalibrationFrames frames;
  for (int c = 0; c < 3; ++c) {
    frames.dark[c].Create(width, height);
    frames.flat[c].Create(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        frames.dark[c][x][y] = 257.f * ((x * 7 + y * 3 + c * 5) % 23) + 0.3f * c;
        frames.flat[c][x][y] = 0.7f + 0.01f * ((x * 3 + y * 11 + c) % 37);
      }
  }
  return frames;
}

// Serves 16-bit sample frames from memory: the 8-bit bitmap always, HiBitFrame when hiBit.
class SampleMemoryReader : public FrameReader {
 public:
  // The reader owns the frames. Info reads `frames_[0]`, so the list must not be empty.
  SampleMemoryReader(std::vector<samples::SampleFrame> frames, bool hiBit)
      : frames_(std::move(frames)), hiBit_(hiBit) {}
  Status Open(const std::vector<std::string>&) override { return {}; }
  // The reported depth is 16 bits only when high-bit frames are served, and the source counts as
  // colour when the first frame has three channels.
  SourceInfo Info() const override {
    return {"PNG",
            static_cast<int>(frames_.size()),
            frames_[0].width,
            frames_[0].height,
            hiBit_ ? 16 : 8,
            frames_[0].channels == 3,
            ""};
  }
  Status Read(int n, const ReadOptions&, FrameBuffers& out, FrameResult& result) override {
    // Out-of-range frame numbers return an error Status built from the message and leave `out` and
    // `result` untouched.
    if (n < 0 || n >= static_cast<int>(frames_.size())) return "no such frame";
    const samples::SampleFrame& f = frames_[n];
    out.bitmap.Resize(f.width, f.height);
    if (hiBit_) out.hiBitFrame.Allocate(f.width, f.height);
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        // Mono frames read channel 0 for all three colours, so r, g and b are equal.
        const int c1 = f.channels == 3 ? 1 : 0, c2 = f.channels == 3 ? 2 : 0;
        const uint16_t r = f.At(x, y), g = f.At(x, y, c1), b = f.At(x, y, c2);
        // Dividing by 257 maps 65535 to 255 and turns any v * 257 from GreyFrame back into exactly
        // v.
        out.bitmap.SetPixel(x, y, uint8_t(r / 257), uint8_t(g / 257), uint8_t(b / 257));
        if (hiBit_) {
          // The high-bit frame is interleaved with three uint16 values per pixel, in the same
          // order as the bitmap.
          uint16_t* p = out.hiBitFrame.Row(y) + 3 * x;
          p[0] = r;
          p[1] = g;
          p[2] = b;
        }
      }
    // The result is reset first so that fields from an earlier read do not carry over.
    result = FrameResult{};
    result.width = f.width;
    result.height = f.height;
    result.hiBit = hiBit_;
    return {};
  }

 private:
  std::vector<samples::SampleFrame> frames_;
  bool hiBit_;
};

// A grey frame from a list of 8-bit rows.
inline samples::SampleFrame GreyFrame(const std::vector<std::vector<int>>& rows) {
  samples::SampleFrame f;
  f.height = static_cast<int>(rows.size());
  // The width comes from the first row, so `rows` must not be empty and every row must be that
  // long.
  f.width = static_cast<int>(rows[0].size());
  for (const auto& row : rows)
    for (int v : row) f.samples.push_back(static_cast<uint16_t>(v * 257));
  return f;
}

// A session with the frames open as a still series, every frame ranked in frame order with
// quality falling by frame, shift 0 and a measured difference of 0.
struct StackBench {
  Session session;
  FormSettings settings;
  ScriptedUi ui;

  StackBench(std::vector<samples::SampleFrame> frames, bool hiBit = false) {
    // Width, height and count are read before `frames` is moved into the reader below.
    const int w = frames[0].width, h = frames[0].height, n = static_cast<int>(frames.size());
    session.Source.FrameCount = n;
    session.Source.Reader = std::make_shared<SampleMemoryReader>(std::move(frames), hiBit);
    session.Source.SourceOpen = true;
    session.Source.IsSequence = true;
    session.Source.InputType = InputKind::PNG;
    session.Geometry.FrameWidth = session.Geometry.ImageWidth = session.Source.SourceWidth = w;
    session.Geometry.FrameHeight = session.Geometry.ImageHeight = session.Source.SourceHeight = h;
    // Image data is set up only after all the geometry sizes above are assigned.
    session.SetupImageData(w, h);
    for (int f = 0; f < n; ++f) {
      session.Tables.Ranks[f].Frame = f;
      // With n frames, rank f holds frame f with quality n - f: for three frames that is 3, 2 and
      // 1, the same as the rank value.
      session.Tables.Frames[f].Entries[0].Q = session.Tables.Ranks[f].Value =
          static_cast<float>(n - f);
    }
  }
};

}  // namespace kalvinor::testing
