// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/read_frame.h"

#include "common/session.h"
#include "common/ui_port.h"

namespace kalvinor {

// rawDark points into the session, so the options must not outlive it; greenOnly follows whether
// an alignment run is active.
ReadOptions SessionReadOptions(const Session& s) {
  ReadOptions options;
  options.fitsStretch = s.Source.FitsStretch;
  options.tiffStretch = s.Source.TiffStretch;
  options.serStretch = s.Source.SerStretch;
  options.greenOnly = s.Run.AligningActive;
  if (s.Calibration.Rawdark_Checked) options.rawDark = &s.Calibration.dark;
  return options;
}

bool MeasuresLuminance(const Session& s, bool Colourstack) {
  // A null reader counts as not debayering.
  return Colourstack && !(s.Source.Reader && s.Source.Reader->Debayers());
}

void NoteFrameRead(Session& s, UiPort& ui, int n, const FrameResult& read) {
  // Only a PNG source updates Has16BitFrame from the frame just read.
  if (s.Source.InputType == InputKind::PNG) s.Source.Has16BitFrame = read.hiBit;
  if (s.Source.IsSequence) {
    ui.SetStatus(2, "Processing bitmap :" + std::to_string(n));
    const std::string prefix =
        "Kalvinor processing " + std::string(InputTypeName(s.Source.InputType));
    ui.SetCaption(s.Source.InputType == InputKind::SER
                      ? prefix + ": " + s.Source.SerFileName + " " + std::to_string(n)
                      : prefix + ": " + s.Source.FrameFileNames[n]);
  }
  // The range check guards the Frames table for callers that skip ReadFrame's own bounds check.
  if (n >= 0 && n < kMaxFrames) s.Tables.Frames[n].Dropped = read.dropped;
}

Status ReadFrame(Session& s, UiPort& ui, int n, FrameResult* result, bool quiet) {
  Status status;
  FrameResult read;
  if (!s.Source.Reader) {
    status = "no source is open";
  } else if (n < 0 || n >= s.Source.FrameCount) {
    status = "frame " + std::to_string(n) + " is outside the source";
  } else {
    const ReadOptions options = SessionReadOptions(s);
    FrameBuffers buffers{s.Frame.WorkingBitmap, s.Frame.HiBitFrame, s.Frame.FloatFrame};
    // A single still image serves as two identical frames.
    status = s.Source.Reader->Read(s.Source.SingleImage ? 0 : n, options, buffers, read);
  }
  // Caption, status and dropped mark change only on success; a quiet failure is returned without
  // any dialog.
  if (status.ok()) {
    NoteFrameRead(s, ui, n, read);
  } else if (!quiet) {
    NewMessagedlg(ui, "Frame error", status.reason(), "", false, mbOK, MsgKind::Error);
  }
  // The result is written even on failure, as a default FrameResult when no read was attempted.
  if (result) *result = read;
  return status;
}

}  // namespace kalvinor
