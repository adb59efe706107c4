// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/frame_loop.h"

#include "common/session.h"
#include "input/avi_reader.h"
#include "input/fits_reader.h"
#include "input/read_frame.h"

namespace kalvinor {

bool VisitFrames(Session& s, UiPort& ui, const std::vector<int>& list, const FrameVisitor& visit,
                 std::string& firstError) {
  if (list.empty()) return true;
  auto* avi = s.InputType == InputKind::AVI ? dynamic_cast<AviReader*>(s.Reader.get()) : nullptr;
  if (!avi) {
    for (int frame : list) {
      FrameResult read;
      std::string error;
      if (!ReadFrame(s, ui, frame, &read, &error, true)) {
        if (firstError.empty()) firstError = error;
        continue;
      }
      if (!visit(frame, read)) return false;
    }
    return true;
  }
  std::vector<bool> listed(kMaxFrames, false);
  for (int frame : list) listed[frame] = true;
  bool stopped = false;
  FrameBuffers buffers{s.WorkingBitmap, s.HiBitFrame, s.FloatFrame};
  const auto callback = [&](int frame, const FrameResult& read) {
    if (!visit(frame, read)) {
      stopped = true;
      return false;
    }
    return frame < list.back();
  };
  const auto skip = [&](int frame) { return !listed[frame]; };
  std::string error;
  if (!ReadAviFrames(*avi, list.front(), SessionReadOptions(s), buffers, callback, error, skip) &&
      firstError.empty())
    firstError = error;
  return !stopped;
}

StackFrame SessionStackFrame(const Session& s, const FrameResult& read, int frame) {
  StackFrame input{&s.WorkingBitmap, &s.HiBitFrame, &s.FloatFrame, SampleKind::Bytes, -1};
  const bool colourSource = s.Reader && s.Reader->Info().colour;
  if (read.floatData && !colourSource) {
    input.kind = SampleKind::Real;
    if (s.InputType == InputKind::FIT) input.channel = FitsChannelFromName(s.FrameFileNames[frame]);
  } else if (read.hiBit) {
    input.kind = SampleKind::HiBit;
  }
  return input;
}

AccumulateSettings SessionLuminanceSettings(const Session& s, int width, int height, FrameResampler* resampler) {
  AccumulateSettings a;
  a.colour = false;
  a.lrgb = {s.LrgbWeightR, s.LrgbWeightG, s.LrgbWeightB};
  a.canvasWidth = width;
  a.canvasHeight = height;
  a.resampler = resampler;
  return a;
}

}  // namespace kalvinor
