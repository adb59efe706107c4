// SPDX-License-Identifier: GPL-3.0-or-later
#include "optimize/point_measure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "align/local_shift.h"
#include "common/parallel.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "optimize/align_points.h"
#include "stack/frame_loop.h"
#include "stack/stack_finish.h"
#include "stack/stack_options.h"
#include "stack/stack_selection.h"

namespace kalvinor {

namespace {

// Local shifts beyond this many whole pixels from the global one are not seeing but a miss.
constexpr int kSearchRadius = 3;
// The reference is stacked from at most this many of the best frames: enough to beat the noise,
// few enough that the seeing's own warp does not blur it much.
constexpr int kReferenceFrames = 40;
// A batch of frames measured together holds at most this many frames and samples.
constexpr size_t kBatchFrames = 8;
constexpr size_t kBatchFloats = size_t(8) << 20;

// The first frames of `byRank` (the best) stacked at their global shifts, as luminance. False
// when cancelled; a frame that cannot be read is passed over, the first reason kept.
bool StackReference(Session& s, UiPort& ui, const std::vector<int>& byRank,
                    std::vector<float>& reference, std::string& firstError) {
  const int w = s.Geometry.FrameWidth, h = s.Geometry.FrameHeight;
  std::vector<int> list(byRank.begin(),
                        byRank.begin() + std::min<size_t>(kReferenceFrames, byRank.size()));
  std::sort(list.begin(), list.end());
  std::array<T2dArrays, 3> sum;
  T2dArrays weight;
  for (auto& plane : sum) plane.Create(w, h);
  weight.Create(w, h);
  StackPlanes planes{&sum, nullptr, {&weight, &weight, &weight, nullptr}};
  FrameResampler resampler;
  const AccumulateSettings settings = SessionLuminanceSettings(s, w, h, &resampler);
  const bool finished = VisitFrames(
      s, ui, list,
      [&](int frame, const FrameResult& read) {
        if (read.width != w || read.height != h) return true;
        const AlignEntry& e = s.Tables.Frames[frame].Entries[0];
        AccumulateFrame(SessionStackFrame(s, read, frame), {e.X, e.Y, e.XF, e.YF}, {}, 1.f,
                        settings, planes);
        return !ui.ProcessMessages();
      },
      firstError);
  if (!finished) return false;
  NormaliseStack(planes, w, h, false);
  reference.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y) std::copy_n(sum[1].Row(y), w, reference.begin() + size_t(y) * w);
  return true;
}

// Point p's entry of the frame: its shift found by its template around the frame's global
// shift, its sharpness and residual; the global shift when not found.
void MeasureEntry(const LocalShiftTemplate& point, bool enabled, const float* pixels, int w, int h,
                  FrameRecord& rec, int p) {
  const AlignEntry& global = rec.Entries[0];
  const double gx = global.X + global.XF, gy = global.Y + global.YF;
  const LocalShift found =
      enabled ? point.Measure(pixels, w, h, gx, gy, kSearchRadius) : LocalShift{};
  const double x = gx + found.dx, y = gy + found.dy;
  AlignEntry& e = rec.Entries[p];
  e.X = static_cast<int32_t>(std::lround(x));
  e.Y = static_cast<int32_t>(std::lround(y));
  e.XF = static_cast<float>(x - e.X);
  e.YF = static_cast<float>(y - e.Y);
  e.RegX = e.X;
  e.RegY = e.Y;
  e.Q = found.found ? static_cast<float>(found.sharpness) : 0.f;
  e.D = found.found ? static_cast<float>(found.residual) : kDReset;
  e.Brightness = global.Brightness;
}

}  // namespace

MeasureStatus MeasurePoints(Session& s, AlignPointSet& points, StackOptions& stack, int keep,
                            UiPort& ui) {
  if (s.Run.Busy() || !s.Source.Reader || s.Geometry.FrameWidth <= 0 || points.Count() == 0)
    return MeasureStatus::NotReady;
  const std::vector<int> frames =
      BuildStackList(s, s.Source.FrameCount - 1, stack.differencecutslider_Value);
  if (frames.empty()) return MeasureStatus::NotReady;
  std::unordered_set<int> listed(frames.begin(), frames.end());
  std::vector<int> byRank;
  for (int r = 0; r < s.Source.FrameCount && r < static_cast<int>(s.Tables.Ranks.size()); ++r)
    if (listed.erase(s.Tables.Ranks[r].Frame) > 0) byRank.push_back(s.Tables.Ranks[r].Frame);
  ui.SetStatus(3, "Measuring alignment points");
  std::string error;
  std::vector<float> reference;
  const int w = s.Geometry.FrameWidth, h = s.Geometry.FrameHeight;
  std::vector<LocalShiftTemplate> templates(points.Count());
  int measured = 0;
  s.Run.AligningActive = true;
  // (Measuring once more against the warped stack of the kept frames was tried: it gains a few
  // hundredths of a dB for twice the time.)
  bool finished = StackReference(s, ui, byRank, reference, error);
  if (finished) {
    for (int p = 1; p <= points.Count(); ++p) {
      AlignPoint& point = points.Point(p);
      // A point with nothing to register on (a box on the sky or off the frame) could keep no
      // frame: it takes no part in the stack, rather than leave its zone empty.
      if (!templates[p - 1].Prepare(reference.data(), w, h, point.PointX, point.PointY,
                                    point.PointBoxSize))
        point.PointEnabled = false;
    }
    // Frames are measured a batch at a time, so that the threads meet once per batch rather
    // than once per frame (which costs most when other work shares the cores). Each point
    // measures the batch's frames in turn with its own template and writes only its entries.
    const size_t frameFloats = size_t(w) * h;
    const int batchSize =
        WorkerThreads() > 1
            ? static_cast<int>(std::min<size_t>(
                  {std::max<size_t>(1, kBatchFloats / frameFloats), kBatchFrames, frames.size()}))
            : 1;
    std::vector<float> batch(batchSize > 1 ? frameFloats * batchSize : 0);
    std::vector<std::pair<int, const float*>> pending;
    const auto measurePending = [&] {
      ParallelFor(points.Count(), 1, [&](int begin, int end) {
        for (int p = begin + 1; p <= end; ++p)
          for (const auto& [frame, pixels] : pending)
            MeasureEntry(templates[p - 1], points.Point(p).PointEnabled, pixels, w, h,
                         s.Tables.Frames[frame], p);
      });
      pending.clear();
    };
    finished = VisitLuminance(
        s, ui, frames,
        [&](int frame, const float* pixels) {
          if (batchSize > 1) {
            float* slot = batch.data() + frameFloats * pending.size();
            std::copy_n(pixels, frameFloats, slot);
            pixels = slot;
          }
          pending.emplace_back(frame, pixels);
          if (static_cast<int>(pending.size()) == batchSize) measurePending();
          ++measured;
          return true;
        },
        error);
    if (finished) measurePending();
  }
  s.Run.AligningActive = false;
  if (!finished) {
    s.Run.CancelRequested = false;
    return MeasureStatus::Cancelled;
  }
  // A frame that could not be read is passed over, as the stack does; the user hears why.
  if (!error.empty()) NewMessagedlg(ui, "Frame error", error, "", false, mbOK, MsgKind::Error);
  if (measured == 0) return MeasureStatus::Failed;
  KeepSharpestPerPoint(s, points.Points, stack, frames, std::max(1, keep));
  for (int p = 1; p <= points.Count(); ++p) {
    float best = 0;
    for (int frame : frames) best = std::max(best, s.Tables.Frames[frame].Entries[p].Q);
    points.Point(p).PointBestQuality = best;
  }
  ui.SetStatus(3, "Alignment points measured: " + std::to_string(points.Count()) + " points, " +
                      std::to_string(std::max(1, keep)) + " frames each");
  return MeasureStatus::Completed;
}

}  // namespace kalvinor
