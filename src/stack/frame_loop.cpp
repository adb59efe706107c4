// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/frame_loop.h"

#include "common/session.h"
#include "common/ui_port.h"
#include "input/avi_reader.h"
#include "input/fits_reader.h"
#include "input/read_frame.h"

namespace kalvinor {

bool VisitFrames(Session& s, UiPort& ui, const std::vector<int>& list, const FrameVisitor& visit,
                 std::string& firstError) {
  if (list.empty()) return true;
  auto* avi = s.Source.InputType == InputKind::AVI ? dynamic_cast<AviReader*>(s.Source.Reader.get())
                                                   : nullptr;
  if (!avi) {
    for (int frame : list) {
      FrameResult read;
      if (const Status loaded = ReadFrame(s, ui, frame, &read, true); !loaded.ok()) {
        if (firstError.empty()) firstError = loaded.reason();
        continue;
      }
      if (!visit(frame, read)) return false;
    }
    return true;
  }
  std::vector<bool> listed(kMaxFrames, false);
  for (int frame : list) listed[frame] = true;
  bool stopped = false;
  FrameBuffers buffers{s.Frame.WorkingBitmap, s.Frame.HiBitFrame, s.Frame.FloatFrame};
  const auto callback = [&](int frame, const FrameResult& read) {
    if (!visit(frame, read)) {
      stopped = true;
      return false;
    }
    return frame < list.back();
  };
  const auto skip = [&](int frame) { return !listed[frame]; };
  if (const Status read =
          ReadAviFrames(*avi, list.front(), SessionReadOptions(s), buffers, callback, skip);
      !read.ok() && firstError.empty())
    firstError = read.reason();
  return !stopped;
}

StackFrame SessionStackFrame(const Session& s, const FrameResult& read, int frame) {
  StackFrame input{&s.Frame.WorkingBitmap, &s.Frame.HiBitFrame, &s.Frame.FloatFrame,
                   SampleKind::Bytes, -1};
  const bool colourSource = s.Source.Reader && s.Source.Reader->Info().colour;
  if (read.floatData && !colourSource) {
    input.kind = SampleKind::Real;
    if (s.Source.InputType == InputKind::FIT)
      input.channel = FitsChannelFromName(s.Source.FrameFileNames[frame]);
  } else if (read.hiBit) {
    input.kind = SampleKind::HiBit;
  }
  return input;
}

bool VisitLuminance(Session& s, UiPort& ui, const std::vector<int>& list,
                    const LuminanceVisitor& visit, std::string& firstError) {
  const int w = s.Geometry.FrameWidth, h = s.Geometry.FrameHeight;
  const AccumulateSettings lum = SessionLuminanceSettings(s, w, h);
  std::vector<float> pixels;
  int done = 0;
  const int total = static_cast<int>(list.size());
  const bool finished = VisitFrames(
      s, ui, list,
      [&](int frame, const FrameResult& read) {
        ui.SetProgress(done++, total);
        if (ui.ProcessMessages()) return false;
        int fw = 0, fh = 0;
        if (read.width != w || read.height != h ||
            CopyFramePixels(SessionStackFrame(s, read, frame), lum, pixels, fw, fh) != 1)
          return true;
        return visit(frame, pixels.data());
      },
      firstError);
  ui.SetProgress(total, total);
  return finished;
}

AccumulateSettings SessionLuminanceSettings(const Session& s, int width, int height,
                                            FrameResampler* resampler) {
  AccumulateSettings a;
  a.colour = false;
  a.lrgb = {s.Weights.LrgbWeightR, s.Weights.LrgbWeightG, s.Weights.LrgbWeightB};
  a.canvasWidth = width;
  a.canvasHeight = height;
  a.resampler = resampler;
  return a;
}

}  // namespace kalvinor
