// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/read_frame.h"

#include "common/session.h"
#include "common/ui_port.h"

namespace kalvinor {

ReadOptions SessionReadOptions(const Session& s) {
  ReadOptions options;
  options.fitsStretch = s.FitsStretch;
  options.tiffStretch = s.TiffStretch;
  options.serStretch = s.SerStretch;
  options.greenOnly = s.AligningActive;
  return options;
}

bool MeasuresLuminance(const Session& s, bool Colourstack) {
  return Colourstack && !(s.Reader && s.Reader->Debayers());
}

bool ReadFrame(Session& s, UiPort& ui, int n, FrameResult* result, std::string* error,
               bool quiet) {
  std::string reason;
  FrameResult read;
  bool ok = false;
  if (!s.Reader) {
    reason = "no source is open";
  } else if (n < 0 || n >= s.FrameCount) {
    reason = "frame " + std::to_string(n) + " is outside the source";
  } else {
    if (s.IsSequence) ui.SetStatus(2, "Processing bitmap :" + std::to_string(n));
    const ReadOptions options = SessionReadOptions(s);
    FrameBuffers buffers{s.WorkingBitmap, s.HiBitFrame, s.FloatFrame};
    // A single still image serves as two identical frames.
    ok = s.Reader->Read(s.SingleImage ? 0 : n, options, buffers, read, reason);
  }
  if (ok) {
    if (s.InputType == InputKind::PNG) s.Has16BitFrame = read.hiBit;
    if (s.IsSequence) {
      const std::string prefix = "Kalvinor processing " + std::string(InputTypeName(s.InputType));
      ui.SetCaption(s.InputType == InputKind::SER
                        ? prefix + ": " + s.SerFileName + " " + std::to_string(n)
                        : prefix + ": " + s.FrameFileNames[n]);
    }
    if (n < kMaxFrames) s.Frames[n].Dropped = read.dropped;
  } else {
    if (!quiet) NewMessagedlg(ui, "Frame error", reason, "", false, mbOK, MsgKind::Error);
    if (error) *error = reason;
  }
  if (result) *result = read;
  return ok;
}

}  // namespace kalvinor
