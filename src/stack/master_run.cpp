// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/master_run.h"

#include <numeric>
#include <vector>

#include "calibrate/master_frames.h"
#include "common/session.h"
#include "common/tiff_bitmap.h"
#include "common/ui_port.h"
#include "stack/frame_loop.h"

namespace kalvinor {

// Builds the index list 0..FrameCount-1 and reads the whole source once per combiner pass, ending
// each pass with EndPass until Done; the same `planes` buffer is refilled for every frame before
// Add.
Status CombineSourceFrames(Session& s, UiPort& ui, const std::optional<SigmaLimits>& clip,
                           ColourPlanes& master) {
  const int w = s.Geometry.FrameWidth, h = s.Geometry.FrameHeight;
  // Refused before anything is allocated: without a reader, or with a zero frame size or frame
  // count, there is nothing to combine.
  if (!s.Source.Reader || w <= 0 || h <= 0 || s.Source.FrameCount <= 0) return "no source is open";
  std::vector<int> all(static_cast<size_t>(s.Source.FrameCount));
  std::iota(all.begin(), all.end(), 0);
  // Taken once from the reader; only the Real case below uses it.
  const bool byteReal = s.Source.Reader->Info().bitsPerSample <= 8;
  MasterCombiner combiner(w, h, clip);
  ColourPlanes planes;
  std::string firstError;
  int added = 0;
  while (!combiner.Done()) {
    int position = 0;
    const int total = static_cast<int>(all.size());
    // The callback reports progress and returns false on a cancel, which ends the visit and fails
    // below; a frame of another size returns true, so it is passed over without being added.
    const bool finished = VisitFrames(
        s, ui, all,
        [&](int frame, const FrameResult& read) {
          ui.SetProgress(position++, total);
          if (ui.ProcessMessages()) return false;
          if (read.width != w || read.height != h) return true;
          const StackFrame input = SessionStackFrame(s, read, frame);
          switch (input.kind) {
            case SampleKind::Bytes:
              PlanesFromBitmap(*input.bitmap, planes);
              break;
            case SampleKind::HiBit:
              PlanesFromHiBit(*input.hiBit, planes);
              break;
            case SampleKind::Real:
              PlanesFromReal(*input.real, planes);
              // Real samples of up to 8 bits are on the 8-bit scale, as the stack reads them.
              if (byteReal)
                for (T2dArrays& p : planes)
                  for (int y = 0; y < h; ++y)
                    for (float* v = p.Row(y); v != p.Row(y) + w; ++v) *v *= kHiBitPerByte;
              break;
          }
          added += combiner.Add(planes) ? 1 : 0;
          return true;
        },
        firstError);
    ui.SetProgress(total, total);
    if (!finished) return "cancelled";
    // With nothing added, the first read error the visit recorded is reported when there is one.
    if (added == 0) return firstError.empty() ? "no frame of the source could be read" : firstError;
    combiner.EndPass();
  }
  master = combiner.Result();
  return Status();
}

Status MakeMasterFrame(Session& s, UiPort& ui, CalibrationRole role,
                       const std::optional<SigmaLimits>& clip, const ColourPlanes* flatDark,
                       ColourPlanes& master) {
  const ColourPlanes* dark = role == CalibrationRole::Flat ? flatDark : nullptr;
  const int w = s.Geometry.FrameWidth, h = s.Geometry.FrameHeight;
  if (dark && w > 0 && h > 0 && !PlanesMatch(*dark, w, h))
    return "the flat field's dark frame is not " + std::to_string(w) + "x" + std::to_string(h);
  ColourPlanes combined;
  // A dark series read with the dark taken off its mosaic (Rawdark) would come out empty.
  const bool rawDark = s.Calibration.Rawdark_Checked;
  // Cleared only for the combine and restored before any early return, so a failed or cancelled
  // dark run leaves the session's setting as it was.
  if (role == CalibrationRole::Dark) s.Calibration.Rawdark_Checked = false;
  const Status made = CombineSourceFrames(s, ui, clip, combined);
  s.Calibration.Rawdark_Checked = rawDark;
  if (!made.ok()) return made;
  if (role == CalibrationRole::Flat)
    if (const Status subtracted = SubtractFlatDark(combined, dark); !subtracted.ok())
      return subtracted;
  // Written only on success; on any failure `master` keeps what it held.
  master = std::move(combined);
  return Status();
}

Status SubtractFlatDark(ColourPlanes& flat, const ColourPlanes* dark) {
  // MakeMasterFlat is run on a copy only as a check, so a refusal returns before `flat` is
  // touched.
  ColourPlanes check = flat;
  if (const Status made = MakeMasterFlat(check, dark); !made.ok()) return made;
  if (!dark) return Status();
  // The check above has already refused a dark of another size, so the dark's rows are as long as
  // the flat's, and all three planes take the green plane's size.
  const int w = flat[1].Columns(), h = flat[1].Rows();
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < h; ++y) {
      float* f = flat[c].Row(y);
      const float* d = (*dark)[c].Row(y);
      for (int x = 0; x < w; ++x) f[x] -= d[x];
    }
  return Status();
}

}  // namespace kalvinor
