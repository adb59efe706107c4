// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/alignment_feature.h"

#include <algorithm>
#include <cmath>

#include "common/form_settings.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "input/read_frame.h"

namespace kalvinor {

namespace {

// The automatic quality band is clamped into these ranges.
constexpr int kQualityFilterMin = 1, kQualityFilterMax = 250;
constexpr int kQualFilterDXMin = 1, kQualFilterDXMax = 50;
// Values of QualityMethodCombo_ItemIndex that get an automatic band; any other method leaves the
// band settings as they are.
constexpr int kClassicMethod = 0, kVisualMethod = 1;

// With the default rounding mode, nearbyint rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double v) {
  return static_cast<int>(std::nearbyint(v));
}

// Steps shared by the click and the rectangle once the feature centre is known.
void AcceptFeature(Session& s, FormSettings& f, AlignState& st, UiPort& ui, QualityHook* q,
                   int shownFrame, int x, int y) {
  // The step must be MakingReference before RecalcReference runs. Otherwise it returns NotReady,
  // and CalculateReferenceFFT would not set the automatic filter radius.
  const int half = s.Geometry.FFTSize / 2;
  s.Progress.Step = WorkflowStep::MakingReference;
  st.FeatureChosen = true;
  s.Progress.Status = ProgStatus::FeatureChosen;
  st.FeatureFrame = shownFrame;
  // The old correlation picture belongs to the previous feature, so it is dropped.
  st.CorrelationPicture = Bitmap24();
  st.ZeroTracking();
  s.Geometry.AlignCentreX = x;
  s.Geometry.AlignCentreY = y;
  // This centres the box on the point. RecalcReference places the box again from AlignCentre using
  // the workspace half; both callers have already set the workspace to FFTSize.
  st.AlignBoxLeft = x - half;
  st.AlignBoxTop = y - half;
  st.Controls.ShowGraphbox_Checked = true;
  f.Optimizegraph_Checked = true;
  s.Frame.AlignImage = s.Frame.WorkingBitmap;
  // The first pass sets the automatic filter radius, the second registers with its mask.
  RecalcReference(s, f, st, ui, q);
  // Checked before the second pass, so that registration fills CorrelationPicture.
  st.Controls.ShowFFTbox_Checked = true;
  RecalcReference(s, f, st, ui, q);
  s.Progress.Step = WorkflowStep::FeatureSet;
  st.OutlineShown = false;
  // The chosen centre is kept so that one-point alignment can restore it.
  st.SavedFeatureX = s.Geometry.AlignCentreX;
  st.SavedFeatureY = s.Geometry.AlignCentreY;
}

// A click is ignored while a registration waits for a click, without an open source, before
// SourceOpened, during a run, or on an excluded frame.
bool ClickAllowed(const Session& s, const AlignState& st, bool frameExcluded) {
  return !st.WaitingForClick && s.Source.SourceOpen &&
         s.Progress.Step >= WorkflowStep::SourceOpened && !s.Run.Busy() && !frameExcluded;
}

}  // namespace

std::string FFTWindowCaption(int size) {
  return "FFT spectrum " + std::to_string(size) + "x" + std::to_string(size);
}

// Worked example: with n = 64, low is 8, so a radius of 10 with n4 passes only cells at 8 ≤ d <
// 10. Without n4 the zero frequency (d = 0) always passes, since the radius is at least 2 after
// SetFFTFilterRadius.
void BuildFFTFilterMask(FFTWorkspace& fft, double radius, bool n4) {
  const int n = fft.Size();
  auto& mask = fft.FFTFilterMask();
  mask.assign(static_cast<size_t>(n) * n, 0);
  const double low = n * 0.125;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double d = fft.FreqDistance(x, y);
      mask[static_cast<size_t>(y) * n + x] = radius > d && !(n4 && d < low);
    }
  }
}

void EnsureAlignTransform(Session& s, AlignState& st) {
  int size = s.Geometry.FFTSize;
  // A size is a power of two only when size & (size - 1) is 0; for 96, 96 & 95 = 64. A size
  // outside 32..512 or not a power of two is written back as 32.
  if (size < 32 || size > 512 || (size & (size - 1)) != 0) size = s.Geometry.FFTSize = 32;
  if (st.Fft.Size() != size) {
    st.Fft.InitFFT(size);
    // The old reference no longer matches the new size.
    st.ReferenceSize = 0;
    BuildFFTFilterMask(st.Fft, st.Controls.FFTFilterspin_Value, st.Controls.N4_Checked);
  }
}

int ChooseBoxSize(Session& s, FormSettings& f, AlignState& st, UiPort& ui, int item) {
  // Items 0..4 are the boxes 32..512.
  item = std::clamp(item, 0, 4);
  // Changing the box discards a fixed-box feature after telling the user. In free-box mode the
  // feature stays chosen, because the rectangle path accepts the feature right after choosing the
  // size.
  if (st.FeatureChosen && !st.FreeBoxMode) {
    NewMessagedlg(ui, "Alignment", " Changed alignment area: Please choose the alignment feature",
                  "", false, mbOK, MsgKind::Information);
    st.FeatureChosen = false;
  }
  f.FFTsizeGroup_ItemIndex = item;
  // Before the workflow starts, only the selection is stored.
  if (s.Progress.Step <= WorkflowStep::None) return item;
  // Box work happens on frames, whatever size a stack has grown the image to.
  while (item >= 0 && (s.Geometry.FrameWidth < BoxSizeForItem(item) ||
                       s.Geometry.FrameHeight < BoxSizeForItem(item)))
    --item;
  if (item < 0) {
    NewMessagedlg(ui, "Alignment", " Frame is smaller than the smallest alignment box (32 x 32) ",
                  "", false, mbOK, MsgKind::Warning);
    return -1;
  }
  f.FFTsizeGroup_ItemIndex = item;
  const int size = BoxSizeForItem(item);
  if (size != st.ReferenceSize) {
    // A reference of another size can never be correlated with boxes of this one.
    st.ReferenceSize = 0;
    st.FeatureChosen = false;
  }
  s.Geometry.FFTSize = size;
  if (st.Fft.Size() != size) st.Fft.InitFFT(size);
  // Unlike EnsureAlignTransform, this rebuilds the mask even when the size is unchanged.
  BuildFFTFilterMask(st.Fft, st.Controls.FFTFilterspin_Value, st.Controls.N4_Checked);
  const int half = size / 2;
  // A box that would reach past 351 on the right or 287 at the bottom is recentred on 176 or 144.
  // For example, size 128 with left 250 gives 378 > 351, so left becomes 112.
  if (size + st.AlignBoxLeft > 351) st.AlignBoxLeft = 176 - half;
  if (size + st.AlignBoxTop > 287) st.AlignBoxTop = 144 - half;
  s.Progress.Step = WorkflowStep::BoxChosen;
  return item;
}

// Wheel deltas within ±10 change nothing. A larger delta moves one item per call and stays within
// 0..4.
int WheelBoxItem(ProgStatus status, int item, int delta) {
  if (status != ProgStatus::FeatureChosen) return item;
  if (delta > 10) return std::min(item + 1, 4);
  if (delta < -10) return std::max(item - 1, 0);
  return item;
}

// There must be half pixels on each side of the centre pixel. For width 100 and half 16, x may run
// from 16 to 83.
bool BoxFitsAt(int x, int y, int half, int width, int height) {
  return x >= half && y >= half && width - x - 1 >= half && height - y - 1 >= half;
}

// This test is one pixel stricter on each side than BoxFitsAt. For width 100 and half 16, x may
// run from 17 to 81.
bool FeatureClickInside(int x, int y, int half, int width, int height) {
  return half < x && x < width - half - 1 && half < y && y < height - half - 1;
}

// Extents up to 64 give 64, 65..128 give 128, 129..256 give 256, and anything larger gives 512.
int FreeBoxSizeFor(int extent) {
  if (extent > 256) return 512;
  if (extent > 128) return 256;
  if (extent <= 64) return 64;
  return 128;
}

// While the status is Aligned the outline is left as it was, but the cursor still shows whether
// the box would fit.
PreviewCursor MoveBoxOutline(const Session& s, AlignState& st, int x, int y, bool frameExcluded) {
  if (!s.Source.SourceOpen) return PreviewCursor::Arrow;
  if (frameExcluded) return PreviewCursor::Forbidden;
  if (st.FreeBoxMode) return PreviewCursor::Arrow;
  const int size = s.Geometry.FFTSize, half = size / 2;
  const bool fits = BoxFitsAt(x, y, half, s.Geometry.FrameWidth, s.Geometry.FrameHeight);
  if (s.Progress.Status != ProgStatus::Aligned) {
    st.OutlineShown = fits;
    st.OutlineLeft = x - half;
    st.OutlineTop = y - half;
    st.OutlineSize = size;
  }
  return fits ? PreviewCursor::Cross : PreviewCursor::Arrow;
}

// Returns the number of rings summed, which includes the ring that reaches the target. For profile
// 4, 3, 2, 1 and target 7 the result is 2; a target of 0 gives 0.
int RingsToReach(const std::array<float, 256>& profile, double target, int maxRings) {
  maxRings = std::min(maxRings, static_cast<int>(profile.size()));
  int k = 0;
  double sum = 0;
  while (k < maxRings && sum < target) sum += profile[k++];
  return k;
}

// The radius is the number of rings holding 75% of the profile's total. For profile 4, 3, 2, 1
// (total 10) the target is 7.5, giving 3.
int AutoFFTRadius(const std::array<float, 256>& profile) {
  double total = 0;
  for (float p : profile) total += p;
  return RingsToReach(profile, 0.75 * total, 256);
}

void ApplyAutoQualityBand(const std::array<float, 256>& profile, int method, int half,
                          bool recalcMode, bool manualBand, FormSettings& f) {
  // Rings beyond the profile's last one hold nothing (a 512 box has half 256).
  const int last = std::min(half, 255);
  double total = 0;
  for (int i = 0; i <= last; ++i) total += profile[i];
  // Classic method: the filter starts where 65% of the total is reached. The band width is the
  // number of further rings, up to last, needed to add another 20%, measured from the unclamped
  // start.
  if (method == kClassicMethod) {
    int k = RingsToReach(profile, 0.65 * total, 256);
    // In recalc mode the filter start is set even for a manual band; the width is set only for an
    // automatic band.
    if (recalcMode || !manualBand)
      f.QualityFilter_Value = std::clamp(k, kQualityFilterMin, kQualityFilterMax);
    double sum = 0;
    while (k <= last && sum < 0.2 * total) sum += profile[k++];
    if (!manualBand)
      f.QualFilterDX_Value =
          std::clamp(k - f.QualityFilter_Value, kQualFilterDXMin, kQualFilterDXMax);
  } else if (method == kVisualMethod) {
    // Visual method: the ring where half the total is reached, counting only rings 0..last.
    const int k = RingsToReach(profile, 0.5 * total, last + 1);
    if (!manualBand) f.QualityFilter_Value = std::clamp(k, kQualityFilterMin, kQualityFilterMax);
  }
}

// ManualFFTRadius stops CalculateReferenceFFT from replacing the radius later, except in recalc
// mode.
bool SetFFTFilterRadius(Session& s, AlignState& st, double value, bool userEdit) {
  st.Controls.FFTFilterspin_Value =
      std::clamp(value, static_cast<double>(kFFTFilterMin), static_cast<double>(kFFTFilterMax));
  if (userEdit) {
    st.ManualFFTRadius = true;
    st.Controls.ManualFFT_Checked = true;
  }
  // A workspace of size 0 has no mask yet; EnsureAlignTransform or ChooseBoxSize builds it once a
  // size is set.
  if (st.Fft.Size() > 0)
    BuildFFTFilterMask(st.Fft, st.Controls.FFTFilterspin_Value, st.Controls.N4_Checked);
  // Without a feature there is nothing to recompute.
  return s.Progress.Step != WorkflowStep::MakingReference && st.FeatureChosen;
}

bool CalculateReferenceFFT(Session& s, FormSettings& f, AlignState& st) {
  const Bitmap24& bitmap = s.Frame.WorkingBitmap;
  if (bitmap.Empty()) return false;
  EnsureAlignTransform(s, st);
  FFTWorkspace& fft = st.Fft;
  const int n = fft.Size(), half = fft.Half();
  const size_t cells = static_cast<size_t>(n) * n;
  st.Image1 = bitmap;
  const AlignSampler sampler(s, f, st.Controls);
  // Box cells outside the bitmap stay 0, but they still count in the mean.
  st.BoxPlane.assign(cells, 0.f);
  double sum = 0;
  for (int j = 0; j < n; ++j) {
    const int y = st.AlignBoxTop + j;
    if (y < 0 || y >= bitmap.Height()) continue;
    for (int i = 0; i < n; ++i) {
      const int x = st.AlignBoxLeft + i;
      if (x < 0 || x >= bitmap.Width()) continue;
      const float v = sampler.Conditioned(bitmap, x, y);
      st.BoxPlane[static_cast<size_t>(j) * n + i] = v;
      sum += v;
    }
  }
  double mean = sum / static_cast<double>(cells);
  if (mean == 0) mean = 1e-10;
  // Subtracting the mean from every cell removes the constant level before the transform; cells
  // outside the bitmap become minus the mean.
  fft.ForwardOfReal(st.BoxPlane.data(), mean);

  const int hvs = RoundEven(st.Controls.CentralHVS_Value);
  fft.BuildRadialProfile(0, hvs);
  // Only during reference making, and only in recalc mode or for a radius that is not manual. On a
  // feature's first pass this sets the mask that the second pass uses.
  if (s.Progress.Step == WorkflowStep::MakingReference && (st.RecalcMode || !st.ManualFFTRadius))
    SetFFTFilterRadius(s, st, AutoFFTRadius(fft.RadialProfile()), false);
  const int method = f.QualityMethodCombo_ItemIndex;
  if (method == kClassicMethod || method == kVisualMethod) {
    // The radius above always uses the plain profile (mode 0). The visual method rebuilds the
    // profile with the eye weighting (mode 1).
    fft.BuildRadialProfile(method == kVisualMethod ? 1 : 0, hvs);
    ApplyAutoQualityBand(fft.RadialProfile(), method, half, st.RecalcMode, st.ManualQualityBand, f);
  }

  const auto& mask = fft.FFTFilterMask();
  st.RefSpectrumRe.resize(cells);
  st.RefSpectrumIm.resize(cells);
  // The reference keeps only the cells the filter mask passes.
  for (size_t k = 0; k < cells; ++k) {
    st.RefSpectrumRe[k] = mask[k] ? fft.ReData()[k] : 0.f;
    st.RefSpectrumIm[k] = mask[k] ? fft.ImData()[k] : 0.f;
  }
  // From here on, boxes of size n can be correlated with this reference.
  st.ReferenceSize = n;
  // Only the copy in Image1 is deinterlaced; the spectrum was taken from the frame as it was.
  if (st.Controls.interlaced_Checked)
    DeinterlaceField(st.Image1, 0, st.Controls.Interlacehoriz_Checked);
  return true;
}

void DeinterlaceField(Bitmap24& bitmap, int field, bool horizontal) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const int first = field == 0 ? 1 : 2;
  if (!horizontal) {
    for (int y = first; y <= h - 2; y += 2) {
      const uint8_t* above = bitmap.Row(y - 1);
      const uint8_t* below = bitmap.Row(y + 1);
      uint8_t* row = bitmap.Row(y);
      // Rows are averaged byte by byte over the whole stride.
      for (int i = 0; i < bitmap.Stride(); ++i)
        row[i] = static_cast<uint8_t>((above[i] + below[i]) >> 1);
    }
    return;
  }
  // Horizontal mode averages columns instead, per colour channel, on every row.
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bitmap.Row(y);
    for (int x = first; x <= w - 2; x += 2)
      for (int c = 0; c < 3; ++c)
        row[3 * x + c] = static_cast<uint8_t>((row[3 * (x - 1) + c] + row[3 * (x + 1) + c]) >> 1);
  }
}

RegisterOutcome RecalcReference(Session& s, FormSettings& f, AlignState& st, UiPort& ui,
                                QualityHook* q) {
  if (s.Progress.Step < WorkflowStep::MakingReference) return {RegisterStatus::NotReady};
  EnsureAlignTransform(s, st);
  // Tracking is reset before registering, so the search starts at the feature box itself.
  st.ZeroTracking();
  st.LastPeak = 0;
  st.RealignPending = false;
  const int half = st.Fft.Half();
  st.AlignBoxLeft = s.Geometry.AlignCentreX - half;
  st.AlignBoxTop = s.Geometry.AlignCentreY - half;
  // The feature frame is read only when a reader exists; otherwise the current working bitmap is
  // used.
  if (s.Source.Reader && !ReadFrame(s, ui, st.FeatureFrame).ok()) return {RegisterStatus::NotReady};
  if (!CalculateReferenceFFT(s, f, st)) return {RegisterStatus::NotReady};
  // The feature frame's own record receives the result, whatever frame a run left current.
  const int saved = s.Run.CurrentFrame;
  s.Run.CurrentFrame = st.FeatureFrame;
  RegisterOptions options;
  options.interactive = false;
  RegisterOutcome outcome = RegisterFrame(s, f, st, ui, q, options);
  // A Realign outcome gets exactly one more registration. If that one also asks to realign, its
  // outcome is returned as it is.
  if (outcome.status == RegisterStatus::Realign) outcome = RegisterFrame(s, f, st, ui, q, options);
  s.Run.CurrentFrame = saved;
  return outcome;
}

FeatureChoice ChooseFeatureAt(Session& s, FormSettings& f, AlignState& st, UiPort& ui,
                              QualityHook* q, int shownFrame, bool frameExcluded, int x, int y) {
  if (!ClickAllowed(s, st, frameExcluded)) return FeatureChoice::Ignored;
  s.Run.CancelRequested = false;
  EnsureAlignTransform(s, st);
  const int half = s.Geometry.FFTSize / 2;
  if (!FeatureClickInside(x, y, half, s.Geometry.FrameWidth, s.Geometry.FrameHeight)) {
    NewMessagedlg(ui, "Alignment warning", " Choosen feature too close to image border ", "", false,
                  mbOK, MsgKind::Warning);
    return FeatureChoice::Refused;
  }
  // Recalc mode makes CalculateReferenceFFT set the radius and the filter start automatically,
  // even where they were manual. It is cleared again once the feature is accepted.
  st.RecalcMode = true;
  AcceptFeature(s, f, st, ui, q, shownFrame, x, y);
  st.RecalcMode = false;
  return FeatureChoice::Accepted;
}

FeatureChoice ChooseFeatureByRectangle(Session& s, FormSettings& f, AlignState& st, UiPort& ui,
                                       QualityHook* q, int shownFrame, bool frameExcluded, int x0,
                                       int y0, int x1, int y1) {
  if (!ClickAllowed(s, st, frameExcluded)) return FeatureChoice::Ignored;
  const int left = std::min(x0, x1), right = std::max(x0, x1);
  const int top = std::min(y0, y1), bottom = std::max(y0, y1);
  s.Run.CancelRequested = false;
  // The rectangle's corners are put in order first, and its longer side picks the box.
  const int extent = std::max(right - left, bottom - top);
  const int wanted = FreeBoxSizeFor(extent);
  int item = 0;
  while (BoxSizeForItem(item) < wanted) ++item;
  if (ChooseBoxSize(s, f, st, ui, item) < 0) return FeatureChoice::Refused;
  const int size = s.Geometry.FFTSize, half = size / 2;
  // The fitted box is smaller than the rectangle, so free-box mode ends.
  if (size < extent) {
    NewMessagedlg(ui, "Alignment box problem", "Box larger then maximum available size", "", false,
                  mbOK, MsgKind::Information);
    st.FreeBoxMode = false;
  }
  // The centre is kept 10 pixels beyond the half from each edge. For width 130 and half 64, cx is
  // clamped to 74 and then to 56, which fails the check below.
  int cx = (left + right) / 2, cy = (top + bottom) / 2;
  cx = std::max(cx, half + 10);
  cy = std::max(cy, half + 10);
  cx = std::min(cx, s.Geometry.FrameWidth - half - 10);
  cy = std::min(cy, s.Geometry.FrameHeight - half - 10);
  if (!FeatureClickInside(cx, cy, half, s.Geometry.FrameWidth, s.Geometry.FrameHeight)) {
    NewMessagedlg(ui, "Alignment warning", " Alignment feature too close to image border ", "",
                  false, mbOK, MsgKind::Error);
    return FeatureChoice::Refused;
  }
  st.RecalcMode = true;
  AcceptFeature(s, f, st, ui, q, shownFrame, cx, cy);
  st.RecalcMode = false;
  return FeatureChoice::Accepted;
}

}  // namespace kalvinor
