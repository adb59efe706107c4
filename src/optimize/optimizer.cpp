// SPDX-License-Identifier: GPL-3.0-or-later
#include "optimize/optimizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "align/alignment_feature.h"
#include "common/form_settings.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "input/frame_read_ahead.h"
#include "input/preview.h"
#include "input/read_frame.h"

namespace kalvinor {

namespace {

// Larger than any measured difference, so a search compared against it always accepts.
constexpr double kUnmeasured = 1.5e38;  // a D of exactly 1.0 was never measured

std::string Fixed3(double v) {
  char text[40];
  // Three decimals, which is ample room in 40 characters for the values shown.
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

int RoundHalfEven(double v) {
  // Under the default rounding mode nearbyint takes halves to even: 2.5 gives 2, and 3.5 gives 4.
  return static_cast<int>(std::nearbyint(v));
}

}  // namespace

double ClampSearchArea(double value) {
  return std::clamp(value, 1.0, 10.0);
}

Optimizer::Optimizer(Session& session, FormSettings& settings, AlignState& align,
                     RankingState& ranking, OptimizerControls& controls, OptimizerState& state,
                     UiPort& ui, OptimizerHooks hooks)
    : s_(session),
      f_(settings),
      align_(align),
      ranking_(ranking),
      controls_(controls),
      state_(state),
      ui_(ui),
      hooks_(std::move(hooks)) {}

int Optimizer::Margin() const {
  // Fast mode always searches 10 pixels. Otherwise the search area is rounded and kept within
  // 1..10.
  if (f_.FastOptim_Checked) return 10;
  return std::clamp(RoundHalfEven(controls_.SearchArea_Value), 1, 10);
}

bool Optimizer::PassesQuality(int r) const {
  // The ratio was taken from these same grades, so the frame at the limit passes: a relative
  // tolerance absorbs the rounding of the stored ratio.
  const double best = s_.Tables.Ranks[0].Value;
  // For example, ratio 0.5 and best 80 give a threshold of 40 × 0.99999, so a frame graded exactly
  // 40 passes.
  return s_.Tables.Ranks[r].Value >= ranking_.LimitQualityRatio * best * (1 - 1e-5);
}

void Optimizer::PrepareRegion(const Bitmap24& bitmap, int x, int y, int radius, Bitmap24& region,
                              int& left, int& top) {
  // The region is clipped to the bitmap. Near an edge it is smaller, and left/top report where it
  // starts in bitmap pixels.
  left = std::clamp(x - radius, 0, bitmap.Width());
  top = std::clamp(y - radius, 0, bitmap.Height());
  const int right = std::clamp(x + radius + 1, 0, bitmap.Width());
  const int bottom = std::clamp(y + radius + 1, 0, bitmap.Height());
  region.Resize(std::max(right - left, 0), std::max(bottom - top, 0));
  for (int row = 0; row < region.Height(); ++row)
    std::copy_n(bitmap.Row(top + row) + 3 * left, region.Stride(), region.Row(row));
  // The same treatment for the reference and the frame, so the difference compares like
  // with like.
  if (controls_.Filteralignment_Checked && !region.Empty())
    FilterBitmap3x3(f_.Prefilter, region, f_.Colourstack_Checked, scratch_);
  if (controls_.Pregamma_Checked) ApplyDisplayGamma(region, controls_.PreviewGamma);
}

void Optimizer::LoadWindow(bool reference, const Bitmap24& bitmap, int sx, int sy) {
  // Window cells run from reach pixels before the centre plus the shift.
  const int reach = windows_.Half() + windows_.Margin();
  const int cx = s_.Geometry.AlignCentreX + sx, cy = s_.Geometry.AlignCentreY + sy;
  int left = 0, top = 0;
  // One pixel more than the window, so the prefilter sees every window cell's neighbours.
  PrepareRegion(bitmap, cx, cy, reach + 1, region_, left, top);
  const AlignSampler sampler(s_, f_, align_.Controls);
  const auto cell = [&](int u, int v) -> float& {
    return reference ? windows_.Ref(u, v) : windows_.Frame(u, v);
  };
  double sum = 0;
  long count = 0;
  for (int v = 0; v < windows_.Side(); ++v) {
    const int y = cy - reach + v;
    const bool rowInside = y >= top && y < top + region_.Height();
    for (int u = 0; u < windows_.Side(); ++u) {
      const int x = cx - reach + u;
      if (!rowInside || x < left || x >= left + region_.Width()) {
        // Cells outside the clipped region are marked NaN. They are left out of the mean and
        // become 0 after it.
        cell(u, v) = NAN;
        continue;
      }
      const float value = sampler.Conditioned(region_, x - left, y - top, x, y);
      cell(u, v) = value;
      sum += value;
      ++count;
    }
  }
  // The mean covers only the filled cells. With none filled, the max keeps the division by one.
  const float mean = static_cast<float>(sum / std::max(count, 1L));
  for (int v = 0; v < windows_.Side(); ++v)
    for (int u = 0; u < windows_.Side(); ++u) {
      float& c = cell(u, v);
      // Subtracting the mean makes each window zero-mean, so a brightness offset between reference
      // and frame adds nothing to the difference.
      c = std::isnan(c) ? 0.f : c - mean;
    }
}

void Optimizer::OptimizeFrame(int f) {
  FrameRecord& rec = s_.Tables.Frames[f];
  const bool interlaced = align_.Controls.interlaced_Checked;
  const bool firstField = interlaced && s_.Run.InterlaceField == 0;
  // With interlacing, the first field reads and writes entry 2. The second field and progressive
  // frames use entry 0.
  AlignEntry& start = rec.Entries[firstField ? 2 : 0];
  const int x0 = start.X, y0 = start.Y;
  double from = start.D;
  // The stored 1.0 is also replaced, so later passes see it as unmeasured too.
  if (from == 1.0) {
    from = kUnmeasured;
    start.D = static_cast<float>(kUnmeasured);
  }
  LoadWindow(false, s_.Frame.WorkingBitmap, x0, y0);
  const auto difference = [this](int dx, int dy) { return windows_.BlockDifference(dx, dy); };
  const int m = windows_.Margin();
  // Resampled, D holds differences of the enlarged windows, which the whole-pixel ones do not
  // compare with: that search only places the finer one.
  const bool resampled = ranking_.Resampled_Checked;
  // With resampling, the whole-pixel search is compared against kUnmeasured, so it always accepts
  // and only places the finer search.
  const double wholeFrom = resampled ? kUnmeasured : from;
  const SearchResult r = f_.FastOptim_Checked ? ClimbSearch(difference, m, wholeFrom, interlaced)
                                              : FullSearch(difference, m, wholeFrom, interlaced);
  if (!r.accepted) return;
  FoundShift shift{true, r.difference, x0 + r.dx, y0 + r.dy, r.fractionX, r.fractionY};
  if (resampled) shift = RefineEnlarged(x0 + r.dx, y0 + r.dy, from, interlaced);
  if (!shift.accepted) return;
  AlignEntry& out = rec.Entries[firstField ? 2 : 0];
  out.D = static_cast<float>(shift.difference);
  out.X = shift.x;
  out.Y = shift.y;
  // Measured against the frame's difference before this search, so a frame that improved
  // much keeps being optimised.
  rec.Improvement = static_cast<float>(100 - shift.difference / (from + 1) * 100);
  // The sub-pixel fractions always go to entry 0, whichever field was searched.
  rec.Entries[0].XF = static_cast<float>(shift.fx);
  rec.Entries[0].YF = static_cast<float>(shift.fy);
}

Optimizer::FoundShift Optimizer::RefineEnlarged(int wx, int wy, double from, bool strict) {
  // The frame window around the whole-pixel best, so the finer offsets are centred on it.
  LoadWindow(false, s_.Frame.WorkingBitmap, wx, wy);
  enlarged_.EnlargeFrame(windows_);
  const auto difference = [this](int kx, int ky) { return enlarged_.BlockDifference(kx, ky); };
  // The climb starts at the whole-pixel best, not at the frame's previous shift, so it looks
  // for the lowest difference first and compares it with the previous one after.
  const SearchResult r = ClimbSearch(difference, enlarged_.Reach(), kUnmeasured, false);
  // Interlaced frames need a strictly lower difference; others also accept an equal one.
  const bool accepted = strict ? r.difference < from : r.difference <= from;
  // The offset from (wx, wy) in frame pixels, split at the nearest whole pixel.
  const double ox = (r.dx + r.fractionX) / enlarged_.Scale();
  const double oy = (r.dy + r.fractionY) / enlarged_.Scale();
  // For example, dx 3 with fraction 0.2 at scale 2 gives ox 1.6, so the whole pixel moves by 2 and
  // fx is −0.4.
  const double nx = std::floor(ox + 0.5), ny = std::floor(oy + 0.5);
  FoundShift found{accepted, r.difference, wx + static_cast<int>(nx), wy + static_cast<int>(ny)};
  found.fx = ox - nx;
  found.fy = oy - ny;
  return found;
}

bool Optimizer::ReadForOptimizing(int frame, FrameReadAhead& ahead) {
  FrameBuffers buffers{s_.Frame.WorkingBitmap, s_.Frame.HiBitFrame, s_.Frame.FloatFrame};
  const std::optional<FrameReadAhead::Delivered> got = ahead.Next(buffers);
  const Status loaded =
      got ? got->status : Status("frame " + std::to_string(frame) + " was not read");
  // If nothing was delivered, `loaded` is not ok, so the check stops before reading `got`.
  if (!loaded.ok() || got->result.width != s_.Geometry.FrameWidth ||
      got->result.height != s_.Geometry.FrameHeight) {
    NewMessagedlg(
        ui_, "Frame error",
        loaded.ok() ? "Frame " + std::to_string(frame + 1) + " has another size" : loaded.reason(),
        "", false, mbOK, MsgKind::Error);
    return false;
  }
  NoteFrameRead(s_, ui_, frame, got->result);
  s_.Run.CurrentFrame = frame;
  return true;
}

bool Optimizer::Run_Optimizer() {
  s_.Progress.Status = ProgStatus::Optimized;
  state_.Movements.clear();
  state_.SumX = state_.SumY = 0;
  // A newly made reference replaces the alignment reference before the window is loaded from it.
  if (state_.ReferenceMade) align_.Image1 = state_.ReferenceImage;
  align_.Controls.ShowFFTbox_Checked = false;
  const int last = LastRank();

  // The reference window is the same for every frame of the pass.
  windows_.Resize(s_.Geometry.FFTSize / 2, Margin());
  LoadWindow(true, align_.Image1, 0, 0);
  if (ranking_.Resampled_Checked)
    enlarged_.EnlargeReference(windows_, std::clamp(ranking_.ResampleSpin_Value, 1.0, 4.0),
                               ResampleFilters()[static_cast<size_t>(FilterForMethodItem(
                                   std::clamp(ranking_.ResampleMethod_ItemIndex, 0, 3)))]);

  int passing = 0;
  for (int r = 0; r <= last; ++r)
    if (PassesQuality(r)) ++passing;
  const int maximum = std::max(passing, 1);
  // Progress and cancellation are checked about twenty times per pass. For example, 101 passing
  // frames give a step of 5.
  const int progressStep = std::max((maximum - 1) / 20, 1);
  const bool interlaced = align_.Controls.interlaced_Checked;
  // Every frame is measured against the same reference, so the order is free: the ranks go in
  // file order, which a video decodes in one sweep (in rank order each frame would be decoded
  // again from its key frame). The frames the pass reads are known before it starts and are
  // read ahead.
  std::vector<int> order(static_cast<size_t>(std::max(last + 1, 0)));
  std::iota(order.begin(), order.end(), 0);
  // A stable sort, so ranks that share a frame keep their rank order.
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    return s_.Tables.Ranks[a].Frame < s_.Tables.Ranks[b].Frame;
  });
  std::vector<int> reads;
  for (const int r : order) {
    const FrameRecord& rec = s_.Tables.Frames[s_.Tables.Ranks[r].Frame];
    // These conditions must match the loop below, because the loop takes one read-ahead frame for
    // each frame it optimises, in this same order. A single image reads frame 0 each time.
    if (!rec.Ex && rec.Improvement > controls_.OptimizeSpin_Value && PassesQuality(r))
      reads.push_back(s_.Source.SingleImage ? 0 : s_.Tables.Ranks[r].Frame);
  }
  // Without a reader nothing is read ahead. The first frame that needs reading then ends the pass
  // as failed.
  if (!s_.Source.Reader) {
    if (!reads.empty())
      NewMessagedlg(ui_, "Frame error", "no source is open", "", false, mbOK, MsgKind::Error);
    reads.clear();
  }
  std::optional<FrameReadAhead> ahead;
  if (!reads.empty()) ahead.emplace(*s_.Source.Reader, SessionReadOptions(s_), std::move(reads));
  int processed = 0;
  bool ok = true;
  for (size_t k = 0; k < order.size() && ok; ++k) {
    const int r = order[k];
    const int f = s_.Tables.Ranks[r].Frame;
    FrameRecord& rec = s_.Tables.Frames[f];
    if (rec.Ex) continue;
    ++processed;
    if (processed % progressStep == 0) {
      ui_.SetProgress(std::min(processed, maximum), maximum);
      if (ui_.ProcessMessages() || s_.Run.CancelRequested) {
        s_.Run.CancelRequested = true;
        break;
      }
    }
    ui_.SetStatus(2, "Processing frame " + std::to_string(f + 1) + " of " +
                         std::to_string(s_.Tables.IncludedCount));
    // Frames skipped here still count as processed and still update the status line.
    if (rec.Improvement <= controls_.OptimizeSpin_Value || !PassesQuality(r)) continue;
    if (!ahead || !ReadForOptimizing(f, *ahead)) {
      ok = false;
      break;
    }
    if (interlaced) {
      // Each field starts from the raw frame again, because deinterlacing changes the working
      // bitmap. InterlaceField picks the entry that OptimizeFrame uses.
      raw_ = s_.Frame.WorkingBitmap;
      for (int field = 0; field < 2; ++field) {
        s_.Frame.WorkingBitmap = raw_;
        s_.Run.InterlaceField = field;
        DeinterlaceField(s_.Frame.WorkingBitmap, field, align_.Controls.Interlacehoriz_Checked);
        OptimizeFrame(f);
      }
    } else {
      OptimizeFrame(f);
    }
    const AlignEntry& e = rec.Entries[0];
    if (controls_.ShowMovementwindow_Checked) {
      state_.SumX += std::abs(e.X);
      state_.SumY += std::abs(e.Y);
      // Movements are stored offset by 100.
      state_.Movements.emplace_back(e.X + 100, e.Y + 100);
    }
    if (hooks_.frameDone) hooks_.frameDone(r, f);
  }
  double sum = 0;
  // The total sums entry 0's difference over every rank up to the last one, excluded and skipped
  // frames included, scaled by 0.001.
  for (int r = 0; r <= last; ++r) sum += s_.Tables.Frames[s_.Tables.Ranks[r].Frame].Entries[0].D;
  ranking_.DiffTotal = 0.001 * sum;
  // The pass hook runs even when the pass failed or was cancelled.
  if (hooks_.passDone) hooks_.passDone();
  if (!ok || s_.Run.CancelRequested) return false;
  s_.Progress.Step = WorkflowStep::LimitSet;
  s_.Progress.OpenPagesTo(kStackPage);
  return true;
}

Optimizer::FlagDrop::~FlagDrop() {
  // Clears the busy flag on every return after Begin, because the guard is created right after it.
  s.Run.OptimizingActive = false;
}

OptimizeStatus Optimizer::Interrupted() {
  const bool cancelled = s_.Run.CancelRequested;
  // The cancel request is consumed here, so the next run starts clear.
  s_.Run.CancelRequested = false;
  return cancelled ? OptimizeStatus::Cancelled : OptimizeStatus::Failed;
}

bool Optimizer::Begin() {
  if (!s_.Source.SourceOpen || !s_.Source.Reader || s_.Source.FrameCount <= 0 ||
      align_.Image1.Empty() || s_.Progress.Status < ProgStatus::Aligned || s_.Run.Busy())
    return false;
  s_.Run.OptimizingActive = true;
  s_.Run.CancelRequested = false;
  return true;
}

int Optimizer::LastRank() const {
  return std::min(ranking_.SliderMaximum, s_.Source.FrameCount - 1);
}

Optimizer::Start Optimizer::StartFromRegistration(bool unmeasured) {
  Start start;
  for (int r = 0; r <= LastRank(); ++r) {
    FrameRecord& rec = s_.Tables.Frames[s_.Tables.Ranks[r].Frame];
    AlignEntry& e = rec.Entries[0];
    // An improvement of 90 keeps every frame open for the next pass while the spin value stays
    // below 90.
    e.D = unmeasured ? kDReset : rec.RegD;
    start.largest = std::max(start.largest, static_cast<double>(e.D));
    start.sum += e.D;
    rec.Improvement = 90;
    e.X = e.RegX;
    e.Y = e.RegY;
  }
  return start;
}

void Optimizer::OpenEveryFrame(bool unmeasured) {
  for (int r = 0; r <= LastRank(); ++r) {
    FrameRecord& rec = s_.Tables.Frames[s_.Tables.Ranks[r].Frame];
    if (unmeasured) rec.Entries[0].D = kDReset;
    rec.Improvement = 100;
  }
}

bool Optimizer::PassesUntilSettled(double& p, const std::function<void(double p)>& beforePass) {
  // The loop continues while the last pass cut the total by more than the spin percentage. For
  // example, with spin 5 and p 100, another pass follows only if the total is under 95.
  while ((1 - controls_.OptimizeSpin_Value / 100.0) * p > ranking_.DiffTotal) {
    beforePass(p);
    p = ranking_.DiffTotal;
    if (!Run_Optimizer()) return false;
    ++align_.OptimizerPasses;
    if (ranking_.DiffTotal > p) {
      // A worse pass: start again from there with every frame open for optimising.
      p = 1.5 * ranking_.DiffTotal;
      OpenEveryFrame(false);
    }
  }
  return true;
}

std::string Optimizer::ImprovementPercent(double p) const {
  // For example, p 100 and a total of 80 give "20".
  return std::to_string(RoundHalfEven((1 - ranking_.DiffTotal / p) * 100));
}

OptimizeStatus Optimizer::Optimize_Alignpoint() {
  if (!Begin()) return OptimizeStatus::NotReady;
  const FlagDrop running{s_};
  const int ranks = LastRank() + 1;
  Start start = StartFromRegistration(ranking_.Resampled_Checked);
  // After a new reference the user is asked whether to restart, unless warnings are off or this is
  // a command-line run. Without the question, restart stays true.
  if (state_.ReferenceMade) {
    bool restart = true;
    if (f_.Warnings_Checked && !s_.Run.CommandLineRun) {
      bool ignore = false;
      restart = NewMessagedlg(ui_, "Optimizer restart", " A new reference was created, continue ?",
                              "Ignore this type of warning ", true, mbYes | mbNo,
                              MsgKind::Confirmation, &ignore) == mrYes;
      if (ignore) f_.Warnings_Checked = false;
    }
    if (restart) {
      OpenEveryFrame(true);
      start.largest = kDReset;
      start.sum *= 90;
    }
  }
  const double mean = start.sum / ranks;
  ranking_.DiffTotal = 0.001 * start.sum;
  const std::string& label = ranking_.PointLabel;
  const auto differenceCaption = [&](double average) {
    return label + " Average pixel difference :" + Fixed3(std::sqrt(average)) +
           " max :" + Fixed3(std::sqrt(start.largest));
  };
  state_.DifferenceCaption = state_.ReferenceMade || start.largest == kDReset
                                 ? label + " Restarting optimizer "
                                 : differenceCaption(mean);

  double p = ranking_.DiffTotal;
  ui_.SetStatus(3, "Optimizing " + std::to_string(ranks) + " frames " + state_.ImprovementText);
  if (!Run_Optimizer()) return Interrupted();
  ++align_.OptimizerPasses;
  // A worse first pass raises p, so the settling loop below runs at least once more.
  if (ranking_.DiffTotal > p) p = 1.5 * ranking_.DiffTotal;

  // Fast mode stops after the single pass.
  if (!f_.FastOptim_Checked && !PassesUntilSettled(p, [&](double previous) {
        state_.ImprovementText = "(% improvement : " + ImprovementPercent(previous) + ")";
        state_.DifferenceCaption = start.largest == kDReset ? label + " Restart optimizer "
                                                            : differenceCaption(ranking_.DiffTotal);
      }))
    return Interrupted();
  // Skipped when p is 0, which keeps ImprovementPercent from dividing by zero.
  if (p > 0) {
    int counted = 0;
    for (int r = 0; r < ranks; ++r)
      if (!s_.Tables.Frames[s_.Tables.Ranks[r].Frame].Ex && PassesQuality(r)) ++counted;
    state_.ResultText = "Optimizer(n=" + std::to_string(counted) +
                        ") : Last improvement :" + ImprovementPercent(p) + "%";
    ui_.SetStatus(3, state_.ResultText);
  }
  return OptimizeStatus::Completed;
}

OptimizeStatus Optimizer::OptimizeBeforeStack() {
  if (!Begin()) return OptimizeStatus::NotReady;
  const FlagDrop running{s_};
  state_.ImprovementText.clear();
  // Starts unmeasured when a new reference exists or when resampling is on.
  const Start start = StartFromRegistration(state_.ReferenceMade || ranking_.Resampled_Checked);
  ranking_.DiffTotal = 0.001 * start.sum;
  s_.Progress.PageLimit = kStackPage;
  double p = ranking_.DiffTotal;
  if (!Run_Optimizer()) return Interrupted();
  ++align_.OptimizerPasses;
  if (ranking_.DiffTotal > p) {
    // The differences grew because the reference changed.
    bool restart = true;
    if (f_.Warnings_Checked && !s_.Run.CommandLineRun) {
      bool ignore = false;
      restart =
          NewMessagedlg(ui_, "Optimizing", "Differences increased due to new reference, continue ?",
                        " Do not repeat this type of warning ", true, mbYes | mbNo,
                        MsgKind::Confirmation, &ignore) == mrYes;
      if (ignore) f_.Warnings_Checked = false;
    }
    if (restart) {
      OpenEveryFrame(true);
      // With p at 100 times the total and the total at 90 times, the loop condition (1 − spin /
      // 100) × 100 > 90 holds for any spin value below 10.
      p = 100 * ranking_.DiffTotal;
      ranking_.DiffTotal *= 90;
    } else {
      // Putting the total back to p fails the loop condition for any spin value of 0 or more, so
      // no further pass runs.
      ranking_.DiffTotal = p;
    }
  }
  // Whatever FastOptim says: the stack deserves settled shifts.
  if (!PassesUntilSettled(p, [&](double previous) {
        state_.ImprovementText = "(% improvement :" + ImprovementPercent(previous) + ")";
      }))
    return Interrupted();
  ui_.SetStatus(2, "");
  return OptimizeStatus::Completed;
}

}  // namespace kalvinor
