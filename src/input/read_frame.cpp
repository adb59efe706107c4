// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/read_frame.h"

#include "common/session.h"
#include "common/ui_port.h"

namespace kalvinor {

ReadOptions SessionReadOptions(const Session& s) {
  ReadOptions options;
  options.fitsStretch = s.Source.FitsStretch;
  options.tiffStretch = s.Source.TiffStretch;
  options.serStretch = s.Source.SerStretch;
  options.greenOnly = s.Run.AligningActive;
  return options;
}

bool MeasuresLuminance(const Session& s, bool Colourstack) {
  return Colourstack && !(s.Source.Reader && s.Source.Reader->Debayers());
}

bool ReadFrame(Session& s, UiPort& ui, int n, FrameResult* result, std::string* error, bool quiet) {
  std::string reason;
  FrameResult read;
  bool ok = false;
  if (!s.Source.Reader) {
    reason = "no source is open";
  } else if (n < 0 || n >= s.Source.FrameCount) {
    reason = "frame " + std::to_string(n) + " is outside the source";
  } else {
    if (s.Source.IsSequence) ui.SetStatus(2, "Processing bitmap :" + std::to_string(n));
    const ReadOptions options = SessionReadOptions(s);
    FrameBuffers buffers{s.Frame.WorkingBitmap, s.Frame.HiBitFrame, s.Frame.FloatFrame};
    // A single still image serves as two identical frames.
    ok = s.Source.Reader->Read(s.Source.SingleImage ? 0 : n, options, buffers, read, reason);
  }
  if (ok) {
    if (s.Source.InputType == InputKind::PNG) s.Source.Has16BitFrame = read.hiBit;
    if (s.Source.IsSequence) {
      const std::string prefix =
          "Kalvinor processing " + std::string(InputTypeName(s.Source.InputType));
      ui.SetCaption(s.Source.InputType == InputKind::SER
                        ? prefix + ": " + s.Source.SerFileName + " " + std::to_string(n)
                        : prefix + ": " + s.Source.FrameFileNames[n]);
    }
    if (n < kMaxFrames) s.Tables.Frames[n].Dropped = read.dropped;
  } else {
    if (!quiet) NewMessagedlg(ui, "Frame error", reason, "", false, mbOK, MsgKind::Error);
    if (error) *error = reason;
  }
  if (result) *result = read;
  return ok;
}

}  // namespace kalvinor
