// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "align/alignment_feature.h"
#include "align/register_frame.h"
#include "common/form_settings.h"
#include "common/session.h"
#include "input/frame_reader.h"
#include "input/read_frame.h"
#include "samples/scene.h"
#include "support/scripted_ui.h"
#include "support/status_assert.h"

namespace kalvinor::testing {

// Serves frames kept in memory, as any reader of the program would.
class MemoryReader : public FrameReader {
 public:
  explicit MemoryReader(std::vector<Bitmap24> frames) : frames_(std::move(frames)) {}
  Status Open(const std::vector<std::string>&) override { return {}; }
  SourceInfo Info() const override {
    return {
        "BMP", static_cast<int>(frames_.size()), frames_[0].Width(), frames_[0].Height(), 8, true,
        ""};
  }
  Status Read(int frame, const ReadOptions&, FrameBuffers& out, FrameResult& result) override {
    if (frame < 0 || frame >= static_cast<int>(frames_.size())) return "no such frame";
    out.bitmap = frames_[frame];
    result.width = out.bitmap.Width();
    result.height = out.bitmap.Height();
    return {};
  }

 private:
  std::vector<Bitmap24> frames_;
};

// The lunar scene (texture over the whole field) moved by `shift`, as a grey 24-bit frame.
inline Bitmap24 LunarFrame(int width, int height, samples::Shift shift) {
  const samples::SampleFrame frame = samples::QuantizeScene(
      samples::RenderScene(samples::SceneKind::Lunar, width, height, 1, shift));
  Bitmap24 bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto v = static_cast<uint8_t>(frame.At(x, y) / 257);
      bitmap.SetPixel(x, y, v, v, v);
    }
  return bitmap;
}

// A random tile of side `period` repeated over the frame and moved by `shift`: any box of
// that side sees a cyclic shift of the same content.
inline Bitmap24 PeriodicFrame(int width, int height, int period, samples::Shift shift) {
  std::vector<uint8_t> tile(static_cast<size_t>(period) * period);
  uint32_t seed = 12345;
  for (auto& v : tile) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(seed >> 24);
  }
  Bitmap24 bitmap(width, height);
  auto wrap = [period](int v) { return ((v % period) + period) % period; };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t v = tile[static_cast<size_t>(wrap(y - shift.dy)) * period + wrap(x - shift.dx)];
      bitmap.SetPixel(x, y, v, v, v);
    }
  return bitmap;
}

inline Bitmap24 UniformFrame(int width, int height, uint8_t value) {
  Bitmap24 bitmap(width, height);
  bitmap.Fill(value);
  return bitmap;
}

// A session with the frames open as a source, ready for a box size and a feature.
struct AlignBench {
  Session session;
  FormSettings settings;
  AlignState state;
  ScriptedUi ui;

  explicit AlignBench(std::vector<Bitmap24> frames) {
    const int w = frames[0].Width(), h = frames[0].Height();
    session.Source.FrameCount = static_cast<int>(frames.size());
    session.Source.Reader = std::make_shared<MemoryReader>(std::move(frames));
    session.Source.SourceOpen = true;
    session.Progress.Step = WorkflowStep::SourceOpened;
    session.Geometry.FrameWidth = session.Geometry.ImageWidth = session.Source.SourceWidth = w;
    session.Geometry.FrameHeight = session.Geometry.ImageHeight = session.Source.SourceHeight = h;
    settings.Misalignwarning_Checked = false;
    EXPECT_TRUE(Ok(ReadFrame(session, ui, 0)));
  }

  // Picks the box of side 32 << item and clicks the feature at (x, y) on frame 0.
  FeatureChoice Choose(int item, int x, int y) {
    ChooseBoxSize(session, settings, state, ui, item);
    return ChooseFeatureAt(session, settings, state, ui, nullptr, 0, false, x, y);
  }

  RegisterOutcome Register(int frame, QualityHook* quality = nullptr) {
    EXPECT_TRUE(Ok(ReadFrame(session, ui, frame)));
    session.Run.CurrentFrame = frame;
    return RegisterFrame(session, settings, state, ui, quality);
  }

  RegisterOutcome Resume(const ClickPoint* click, QualityHook* quality = nullptr) {
    return ResumeRegisterFrame(session, settings, state, ui, quality, click);
  }

  const AlignEntry& Entry(int frame, int entry = 0) const {
    return session.Tables.Frames[frame].Entries[entry];
  }
};

}  // namespace kalvinor::testing
