// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/frame_loop.h"

#include "common/session.h"
#include "common/ui_port.h"
#include "input/avi_reader.h"
#include "input/fits_reader.h"
#include "input/frame_read_ahead.h"
#include "input/read_frame.h"

namespace kalvinor {

// The list becomes two parallel lists: visited holds the frame numbers handed to visit, and read
// holds the frames the reader fetches. FrameReadAhead then delivers the read frames in order, one
// per visited frame. An empty list, or a missing reader, returns true without calling visit.
bool VisitFrames(Session& s, UiPort& ui, const std::vector<int>& list, const FrameVisitor& visit,
                 std::string& firstError) {
  if (list.empty()) return true;
  if (!s.Source.Reader) {
    if (firstError.empty()) firstError = "no source is open";
    return true;
  }
  // The AVI path is taken only when the input type is AVI and the reader really is an AviReader.
  auto* avi = s.Source.InputType == InputKind::AVI ? dynamic_cast<AviReader*>(s.Source.Reader.get())
                                                   : nullptr;
  // The frames visited and, in the same order, the frames the reader reads for them.
  std::vector<int> visited, read;
  if (avi) {
    // For AVI, visited takes the order of AviRunFrames starting at the first listed frame, keeping
    // only frames that are in the list.
    std::vector<bool> listed(kMaxFrames, false);
    for (int frame : list) listed[frame] = true;
    for (int frame : AviRunFrames(*avi, list.front()))
      if (listed[frame]) visited.push_back(frame);
    read = visited;
  } else {
    for (int frame : list) {
      // Frames outside the source are passed over; only the first one is reported.
      if (frame < 0 || frame >= s.Source.FrameCount) {
        if (firstError.empty())
          firstError = "frame " + std::to_string(frame) + " is outside the source";
        continue;
      }
      visited.push_back(frame);
      // A single still image serves as every frame.
      read.push_back(s.Source.SingleImage ? 0 : frame);
    }
  }
  // Every delivery overwrites the session's frame buffers, so visit must finish with a frame
  // before the next one is read.
  FrameBuffers buffers{s.Frame.WorkingBitmap, s.Frame.HiBitFrame, s.Frame.FloatFrame};
  FrameReadAhead ahead(*s.Source.Reader, SessionReadOptions(s), std::move(read));
  for (const int frame : visited) {
    const std::optional<FrameReadAhead::Delivered> got = ahead.Next(buffers);
    // When the read-ahead delivers nothing more, the loop ends and still returns true.
    if (!got) break;
    if (!got->status.ok()) {
      if (firstError.empty()) firstError = got->status.reason();
      // A video decoder that failed once cannot be trusted with the frames after it.
      if (avi) return true;
      continue;
    }
    // The session notes the read before visit sees it.
    NoteFrameRead(s, ui, frame, got->result);
    if (!visit(frame, got->result)) return false;
  }
  return true;
}

// By default the frame points at the session's three buffers as 8-bit samples with no channel.
// Real samples are taken only for a mono source, and a FIT source also takes its channel from the
// frame's file name.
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

// The pixels vector is reused from frame to frame. A frame that is of another size, or that does
// not copy as exactly one plane, is skipped while the loop goes on.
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
        // Progress counts frames before each one is handled; a pending cancel from ProcessMessages
        // stops the loop.
        ui.SetProgress(done++, total);
        if (ui.ProcessMessages()) return false;
        int fw = 0, fh = 0;
        if (read.width != w || read.height != h ||
            CopyFramePixels(SessionStackFrame(s, read, frame), lum, pixels, fw, fh) != 1)
          return true;
        return visit(frame, pixels.data());
      },
      firstError);
  // Progress is set to full even after a cancel.
  ui.SetProgress(total, total);
  return finished;
}

// Only mono, the LRGB mix, the canvas size and the resampler are set; every other setting keeps
// its default.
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
