// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/register_frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "align/alignment_feature.h"
#include "align/subpixel_refine.h"
#include "common/form_settings.h"
#include "common/limits.h"
#include "common/session.h"
#include "common/ui_port.h"

namespace kalvinor {

namespace {

struct Ctx {
  Session& s;
  FormSettings& f;
  AlignState& st;
  UiPort& ui;
  QualityHook* quality;
  RegisterOutcome outcome;
};

FrameRecord& Record(Ctx& c) {
  return c.s.Tables.Frames[c.s.Run.CurrentFrame];
}

bool Ready(const Session& s, AlignState& st) {
  const int n = st.Fft.Size();
  const size_t cells = static_cast<size_t>(n) * n;
  return n >= 32 && st.ReferenceSize == n && s.Geometry.FFTSize == n &&
         st.RefSpectrumRe.size() == cells && st.Fft.FFTFilterMask().size() == cells &&
         s.Run.CurrentFrame >= 0 && s.Run.CurrentFrame < static_cast<int>(s.Tables.Frames.size()) &&
         !s.Frame.WorkingBitmap.Empty();
}

void Exclude(Ctx& c) {
  FrameRecord& rec = Record(c);
  rec.Ex = true;
  rec.Dropped = false;
  c.outcome.excluded = true;
}

// Adds n values to a running double sum one by one. Whole values (bytes) keep every partial sum
// exact, so any order gives the same total: they take the fast integer path.
void AddValues(double& sum, const float* values, int n, bool whole) {
  if (whole) {
    int64_t total = 0;
    for (int k = 0; k < n; ++k) total += static_cast<int32_t>(values[k]);
    sum += static_cast<double>(total);
    return;
  }
  for (int k = 0; k < n; ++k) sum += values[k];
}

// Reads the search box at offset (m, n), correlates it with the reference and leaves the
// correlation peak and its cell in Pending.
void Correlate(Ctx& c, int m, int n) {
  AlignState& st = c.st;
  FFTWorkspace& fft = st.Fft;
  const Bitmap24& bitmap = c.s.Frame.WorkingBitmap;
  const int size = fft.Size();
  const size_t cells = static_cast<size_t>(size) * size;
  const int left = st.AlignBoxLeft + m, top = st.AlignBoxTop + n;
  const int width = bitmap.Width(), height = bitmap.Height();

  PendingRegistration& p = st.Pending;
  p = PendingRegistration{};
  p.offsetX = m;
  p.offsetY = n;
  p.searchOffscreen = top < 0 || left < 0 || top + size - 1 >= height || left + size - 1 >= width;

  // The box goes straight into the transform's cells and the correlation is read there: the
  // reference spectrum is ready, so a frame costs one forward and one inverse transform.
  const AlignSampler sampler(c.s, c.f, st.Controls);
  FFTWorkspace::Cell* cell = fft.Cells();
  const int first = std::max(0, -left), last = std::min(size, width - left);  // columns inside
  const bool rowsInside = first < last;
  st.BoxRow.resize(static_cast<size_t>(size));
  const bool whole = sampler.ConditionedWhole();
  double sum = 0;
  long count = 0;
  for (int j = 0; j < size; ++j) {
    FFTWorkspace::Cell* row = cell + static_cast<size_t>(j) * size;
    const int y = top + j;
    if (y < 0 || y >= height || !rowsInside) {
      for (int i = 0; i < size; ++i) row[i][0] = row[i][1] = 0.f;
      continue;
    }
    float* values = st.BoxRow.data();
    sampler.ConditionedRow(bitmap, left + first, y, last - first, values);
    for (int i = 0; i < first; ++i) row[i][0] = row[i][1] = 0.f;
    for (int i = first; i < last; ++i) {
      row[i][0] = values[i - first];
      row[i][1] = 0.f;
    }
    AddValues(sum, values, last - first, whole);
    for (int i = last; i < size; ++i) row[i][0] = row[i][1] = 0.f;
    count += last - first;
  }
  double mean = sum / static_cast<double>(count > 0 ? count : 1);
  if (mean == 0) mean = 0.000001;
  for (size_t k = 0; k < cells; ++k) cell[k][0] = static_cast<float>(cell[k][0] - mean);
  fft.ForwardCells();
  // The box's profile is for the window's graph; an unattended run shows none.
  if (!c.s.Run.CommandLineRun && st.ProfileWanted)
    fft.BuildCellsRadialProfile(c.f.QualityMethodCombo_ItemIndex == 1 ? 1 : 0,
                                static_cast<int>(std::nearbyint(st.Controls.CentralHVS_Value)));

  // Unit-magnitude frame spectrum inside the filter, times the conjugate into the reference.
  const auto& mask = fft.FFTFilterMask();
  const float* rr = st.RefSpectrumRe.data();
  const float* ri = st.RefSpectrumIm.data();
  for (size_t k = 0; k < cells; ++k) {
    const float re = cell[k][0], im = cell[k][1];
    const float scale = 1.f / std::sqrt(re * re + im * im + 0.000001f);
    const float fr = re * scale, fi = im * scale;
    const float productRe = rr[k] * fr + ri[k] * fi, productIm = ri[k] * fr - fi * rr[k];
    const bool pass = mask[k] != 0;
    cell[k][0] = pass ? productRe : 0.f;
    cell[k][1] = pass ? productIm : 0.f;
  }
  fft.InverseCells();

  // The first maximum in column-major order wins ties. Each row's largest value comes first (a
  // maximum is the same in any order, so eight running maxima share the work), then the rows
  // that hold the largest are scanned for its first column.
  const float inverseScale = fft.InverseScale();
  std::array<float, FFTWorkspace::kMaxSize> rowBest;
  float best = -1e11f;
  for (int y = 0; y < size; ++y) {
    const FFTWorkspace::Cell* row = cell + static_cast<size_t>(y) * size;
    std::array<float, 8> lanes;
    lanes.fill(-1e11f);
    for (int x = 0; x < size; x += static_cast<int>(lanes.size()))
      for (size_t l = 0; l < lanes.size(); ++l) {
        const float v = row[x + l][0] * inverseScale;
        lanes[l] = v > lanes[l] ? v : lanes[l];
      }
    float most = -1e11f;
    for (const float v : lanes) most = v > most ? v : most;
    rowBest[static_cast<size_t>(y)] = most;
    best = most > best ? most : best;
  }
  if (best > -1e11f) {
    int peakX = size;
    for (int y = 0; y < size; ++y) {
      if (rowBest[static_cast<size_t>(y)] != best) continue;
      const FFTWorkspace::Cell* row = cell + static_cast<size_t>(y) * size;
      for (int x = 0; x < peakX; ++x) {
        if (row[x][0] * inverseScale == best) {
          peakX = x;
          p.peakY = y;
          break;
        }
      }
    }
    p.peakX = peakX;
    best = cell[static_cast<size_t>(p.peakY) * size + peakX][0] * inverseScale;
  }
  p.peak = best;
  if (st.Controls.ShowFFTbox_Checked) {
    float* re = fft.ReData();
    float* im = fft.ImData();
    for (size_t k = 0; k < cells; ++k) {
      re[k] = cell[k][0] * inverseScale;
      im[k] = cell[k][1] * inverseScale;
    }
    st.CorrelationPicture = fft.SpectrumBitmap(re, im, 1);
  }
}

void StartClickWait(Ctx& c, PendingRegistration::Wait wait) {
  c.st.Pending.wait = wait;
  c.st.WaitingForClick = true;
  c.outcome.status = RegisterStatus::WaitingForClick;
}

// The click gives the feature's position in this frame; the peak cell becomes the click's
// place in the search box, read as a manual result.
void TakeClick(Ctx& c, const ClickPoint& click) {
  AlignState& st = c.st;
  PendingRegistration& p = st.Pending;
  st.ManualClickX = click.x;
  st.ManualClickY = click.y;
  p.peakX = click.x - st.AlignBoxLeft - p.offsetX;
  p.peakY = click.y - st.AlignBoxTop - p.offsetY;
  p.manual = true;
  c.outcome.manual = true;
}

// The fraction of a pixel beyond the whole shift, from the windows of this frame and of the
// reference (Image1) around the feature; at most 128 pixels square, where the feature is.
SubPixelShift RefineAtFeature(Ctx& c, int shiftX, int shiftY) {
  const Session& s = c.s;
  AlignState& st = c.st;
  const Bitmap24& frame = s.Frame.WorkingBitmap;
  const Bitmap24& ref = st.Image1;
  const int side = std::min(st.Fft.Size(), 128), wide = side + 2 * kRefineMargin;
  const int left = s.Geometry.AlignCentreX - side / 2, top = s.Geometry.AlignCentreY - side / 2;
  const AlignSampler sampler(s, c.f, st.Controls);
  // The square of `n` from (x0, y0), NaN outside the bitmap.
  const auto read = [&](const Bitmap24& bitmap, int x0, int y0, int n, std::vector<float>& out) {
    out.assign(static_cast<size_t>(n) * n, NAN);
    const int first = std::max(0, -x0), last = std::min(n, bitmap.Width() - x0);
    for (int j = 0; j < n && first < last; ++j) {
      const int y = y0 + j;
      if (y < 0 || y >= bitmap.Height()) continue;
      sampler.PlainRow(bitmap, x0 + first, y, last - first,
                       out.data() + static_cast<size_t>(j) * n + first);
    }
  };
  read(ref, left, top, side, st.RefWindow);
  read(frame, left + shiftX - kRefineMargin, top + shiftY - kRefineMargin, wide, st.FrameWindow);
  return RefineSubPixel(st.RefWindow, st.FrameWindow, side);
}

// Steps after the shift is known: storing, tracking, difference window, quality.
void Finish(Ctx& c) {
  Session& s = c.s;
  AlignState& st = c.st;
  PendingRegistration& p = st.Pending;
  FFTWorkspace& fft = st.Fft;
  const int size = fft.Size(), half = fft.Half();
  const size_t cells = static_cast<size_t>(size) * size;
  FrameRecord& rec = Record(c);
  AlignEntry& e0 = rec.Entries[0];
  AlignEntry& e2 = rec.Entries[2];

  st.LastPeak = p.peak;
  int dx, dy;  // displacement of the feature from the search box's centre
  if (p.manual) {
    dx = p.peakX - half;
    dy = p.peakY - half;
  } else {
    dx = -(p.peakX > half ? p.peakX - size : p.peakX);
    dy = -(p.peakY > half ? p.peakY - size : p.peakY);
  }
  // The box was read at the search offset, so the shift is that offset plus the displacement
  // found in the box, whatever moved it (tracking, prediction, a realignment click).
  int shiftX = p.offsetX + dx, shiftY = p.offsetY + dy;
  // A clicked position has no fraction; a found one is refined to a fraction of a pixel. Where
  // the refinement settled, the whole shift becomes the nearest whole pixel to its result (the
  // correlation's peak leans toward zero shift); where it did not, the correlation's stays.
  SubPixelShift fraction;
  if (!p.manual) {
    fraction = RefineAtFeature(c, shiftX, shiftY);
    const int wholeX = fraction.settled ? static_cast<int>(std::lround(fraction.x)) : 0;
    const int wholeY = fraction.settled ? static_cast<int>(std::lround(fraction.y)) : 0;
    shiftX += wholeX;
    shiftY += wholeY;
    fraction.x = std::clamp(fraction.x - wholeX, -0.5, 0.5);
    fraction.y = std::clamp(fraction.y - wholeY, -0.5, 0.5);
  }

  const bool interlaced = st.Controls.interlaced_Checked;
  const bool stores = !interlaced || s.Run.InterlaceField == 1;
  if (stores) {
    e0.X = e0.RegX = shiftX;
    e0.Y = e0.RegY = shiftY;
    rec.Entries[0].XF = static_cast<float>(fraction.x);
    rec.Entries[0].YF = static_cast<float>(fraction.y);
    if (interlaced) {
      e2.X = shiftX;
      e2.Y = shiftY;
    }
  }
  const int method = c.f.QualityMethodCombo_ItemIndex;
  RegistrationMarks& marks = st.Marks;
  marks = RegistrationMarks{};
  marks.valid = true;
  marks.featureX = s.Geometry.AlignCentreX + shiftX;
  marks.featureY = s.Geometry.AlignCentreY + shiftY;
  marks.featureCircle = method == 0 || method == 1;

  if (p.realign) {
    st.RealignPending = true;
    st.RealignFrame = s.Run.CurrentFrame;
    st.RealignOffsetX = shiftX;
    st.RealignOffsetY = shiftY;
  } else if (c.f.Trackobject_Checked) {
    // The prediction extrapolates the last frame-to-frame motion.
    if (s.Run.CurrentFrame < 1 || p.newSequence) {
      st.PredictX = st.PredictY = 0;
    } else {
      st.PredictX = shiftX - st.PreviousShiftX;
      st.PredictY = shiftY - st.PreviousShiftY;
    }
    if (p.searchOffscreen) {
      st.PredictX = st.PredictY = 0;
    } else {
      st.TrackOffsetX = shiftX;
      st.TrackOffsetY = shiftY;
    }
  }
  st.PreviousShiftX = shiftX;
  st.PreviousShiftY = shiftY;

  // Difference window: this frame at the shift against Image1 at the feature.
  const Bitmap24& frame = s.Frame.WorkingBitmap;
  const Bitmap24& ref = st.Image1;
  const AlignSampler sampler(s, c.f, st.Controls);
  float* re = fft.ReData();
  float* im = fft.ImData();
  std::fill(re, re + cells, 0.f);
  std::fill(im, im + cells, 0.f);
  double frameSum = 0, refSum = 0;
  long count = 0;
  const int cx = s.Geometry.AlignCentreX, cy = s.Geometry.AlignCentreY;
  // Columns where both the reference's and the frame's pixel lie inside their bitmaps.
  const int u0 = std::max({-half, -cx, -cx - shiftX});
  const int u1 =
      std::min({half, std::min(ref.Width(), frame.Width()) - cx, frame.Width() - cx - shiftX});
  for (int v = -half; v < half && u0 < u1; ++v) {
    const int ry = cy + v, fy = ry + shiftY;
    if (ry < 0 || fy < 0 || ry >= ref.Height() || ry >= frame.Height() || fy >= frame.Height())
      continue;
    const size_t k0 = static_cast<size_t>(v + half) * size + (u0 + half);
    const int width = u1 - u0;
    sampler.PlainRow(frame, cx + u0 + shiftX, fy, width, re + k0);
    sampler.PlainRow(ref, cx + u0, ry, width, im + k0);
    if (sampler.PlainWhole()) {
      AddValues(frameSum, re + k0, width, true);
      AddValues(refSum, im + k0, width, true);
    } else {
      for (int k = 0; k < width; ++k) {
        frameSum += re[k0 + k];
        refSum += im[k0 + k];
      }
    }
    count += width;
  }
  const long n = count > 0 ? count : 1;
  const float frameMean = static_cast<float>(frameSum / n),
              refMean = static_cast<float>(refSum / n);
  e0.Brightness = rec.FrameBrightness = frameMean;
  const bool windowOffscreen = cy + shiftY - half < 0 || cx + shiftX - half < 0 ||
                               half + cy + shiftY >= frame.Height() ||
                               half + cx + shiftX >= frame.Width();
  double sumSq = 0;
  for (size_t k = 0; k < cells; ++k) {
    re[k] -= frameMean;
    const double d = static_cast<double>(re[k]) - (im[k] - refMean);
    sumSq += d * d;
    im[k] = 0.f;
  }
  const float difference = static_cast<float>(sumSq / static_cast<double>(cells));
  if (stores) {
    e0.D = difference;
    if (interlaced) e2.D = difference;
  }
  if (st.FreeBoxMode && st.OptimizerPasses == 0) e0.D = kDFreeBox;
  rec.RegD = e0.D;
  marks.windowLeft = cx + shiftX - half;
  marks.windowTop = cy + shiftY - half;
  marks.windowSize = size;
  marks.offscreen = windowOffscreen;

  // A realigned frame is registered again at once and graded then.
  if (p.realign) return;
  const RegisteredWindow window{fft,       s.Run.CurrentFrame, s.Run.InterlaceField, interlaced,
                                frameMean, marks.windowLeft,   marks.windowTop,      size,
                                p.manual};
  if (c.quality) c.quality->Estimate(s, st, window);
  marks.drawWindow = !p.manual;
  // Frames aligned by hand are graded too: a run in manual mode would otherwise rank nothing.
  if (c.quality) c.quality->Update(s, st, window);
  if (windowOffscreen) {
    if (!st.OffscreenWarned && c.f.Misalignwarning_Checked && !c.f.Ignoredefault_Checked)
      NewMessagedlg(c.ui, "Warning", kOffscreenText, "", false, mbOK, MsgKind::Warning);
    st.OffscreenWarned = true;
    if (interlaced && s.Run.InterlaceField == 0)
      e2.Q *= 0.01f;
    else
      e0.Q *= 0.01f;
  }
}

// The misalignment test and its prompt, then the rest of the registration.
void CheckAndFinish(Ctx& c, bool interactive) {
  AlignState& st = c.st;
  PendingRegistration& p = st.Pending;
  FrameRecord& rec = Record(c);
  if (st.UserInterrupt) {
    st.LastPeak *= 2;
    st.ForceWarning = true;
  }
  rec.Entries[0].Peak = rec.FramePeak = p.peak;
  const double tested = st.RecalcMode ? st.LastPeak : p.peak;
  // A new AVI file always asks for the feature, whatever the warning setting.
  const bool prompt = interactive && ((0.7 * st.LastPeak > tested && c.f.Misalignwarning_Checked) ||
                                      st.ForceWarning || st.NextAviSequence);
  if (prompt) {
    st.LastPeak = p.peak;
    const bool newSequence = st.NextAviSequence;
    std::string text = kMisalignText;
    if (newSequence) {
      text = kNextSequenceText;
      st.ZeroTracking();
    } else if (st.UserInterrupt) {
      text = kUserInterruptText;
    }
    st.UserInterrupt = false;
    st.ForceWarning = false;
    st.NextAviSequence = false;
    p.newSequence = newSequence;
    if (!c.f.Ignoredefault_Checked || newSequence) {
      const int answer = NewMessagedlg(c.ui, kMisalignTitle, text, "", false,
                                       mbOK | mbIgnore | mbAll, MsgKind::Warning);
      if (answer == mrOK) {
        StartClickWait(c, PendingRegistration::Wait::Realign);
        return;
      }
      if (answer == mrAll)
        c.f.Ignoredefault_Checked = true;
      else
        Exclude(c);  // Ignore, or the prompt closed without an answer
    } else {
      Exclude(c);
    }
  }
  Finish(c);
}

}  // namespace

RegisterOutcome RegisterFrame(Session& session, FormSettings& settings, AlignState& state,
                              UiPort& ui, QualityHook* quality, const RegisterOptions& options) {
  Ctx c{session, settings, state, ui, quality, {}};
  if (state.UserInterrupt) return c.outcome;
  if (state.WaitingForClick || !Ready(session, state)) return {RegisterStatus::NotReady};

  int m = 0, n = 0;
  if (state.RealignPending && state.RealignFrame == session.Run.CurrentFrame) {
    m = state.RealignOffsetX;
    n = state.RealignOffsetY;
  } else if (settings.Trackobject_Checked) {
    m = state.TrackOffsetX;
    n = state.TrackOffsetY;
    if (settings.predicttrack_Checked) {
      m += state.PredictX;
      n += state.PredictY;
    }
  }
  state.RealignPending = false;
  Correlate(c, m, n);
  if (state.ManualAlignMode && options.interactive) {
    StartClickWait(c, PendingRegistration::Wait::ManualAlign);
    return c.outcome;
  }
  CheckAndFinish(c, options.interactive);
  if (c.outcome.status == RegisterStatus::Done && state.Pending.realign)
    c.outcome.status = RegisterStatus::Realign;
  return c.outcome;
}

RegisterOutcome ResumeRegisterFrame(Session& session, FormSettings& settings, AlignState& state,
                                    UiPort& ui, QualityHook* quality, const ClickPoint* click) {
  Ctx c{session, settings, state, ui, quality, {}};
  if (!state.WaitingForClick || !Ready(session, state)) return {RegisterStatus::NotReady};
  state.WaitingForClick = false;
  PendingRegistration& p = state.Pending;
  const auto wait = p.wait;
  p.wait = PendingRegistration::Wait::None;

  if (wait == PendingRegistration::Wait::ManualAlign) {
    if (!click) {
      // Nothing is stored; the cancel stays raised so that the run stops.
      state.ManualAlignMode = false;
      state.Controls.Manualalignbox_Checked = false;
      return {RegisterStatus::Cancelled};
    }
    TakeClick(c, *click);
    CheckAndFinish(c, true);
  } else {
    if (!click) {
      // The user would not point at the feature: the frame leaves the selection rather than
      // keep a shift nobody found, and the run goes on.
      session.Run.CancelRequested = false;
      Exclude(c);
      return c.outcome;
    }
    TakeClick(c, *click);
    p.realign = true;
    Finish(c);
  }
  if (c.outcome.status == RegisterStatus::Done && p.realign)
    c.outcome.status = RegisterStatus::Realign;
  return c.outcome;
}

}  // namespace kalvinor
