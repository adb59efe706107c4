// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/register_frame.h"

#include <algorithm>
#include <cmath>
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

  const AlignSampler sampler(c.s, c.f, st.Controls);
  st.BoxPlane.assign(cells, 0.f);
  double sum = 0;
  long count = 0;
  for (int j = 0; j < size; ++j) {
    const int y = top + j;
    if (y < 0 || y >= height) continue;
    float* row = st.BoxPlane.data() + static_cast<size_t>(j) * size;
    for (int i = 0; i < size; ++i) {
      const int x = left + i;
      if (x < 0 || x >= width) continue;
      row[i] = sampler.Conditioned(bitmap, x, y);
      sum += row[i];
      ++count;
    }
  }
  double mean = sum / static_cast<double>(count > 0 ? count : 1);
  if (mean == 0) mean = 0.000001;
  fft.ForwardOfReal(st.BoxPlane.data(), mean);
  float* re = fft.ReData();
  float* im = fft.ImData();
  fft.BuildRadialProfile(c.f.QualityMethodCombo_ItemIndex == 1 ? 1 : 0,
                         static_cast<int>(std::nearbyint(st.Controls.CentralHVS_Value)));

  // Unit-magnitude frame spectrum inside the filter, times the conjugate into the reference.
  const auto& mask = fft.FFTFilterMask();
  const float* rr = st.RefSpectrumRe.data();
  const float* ri = st.RefSpectrumIm.data();
  for (size_t k = 0; k < cells; ++k) {
    if (!mask[k]) {
      re[k] = im[k] = 0.f;
      continue;
    }
    const float scale = 1.f / std::sqrt(re[k] * re[k] + im[k] * im[k] + 0.000001f);
    const float fr = re[k] * scale, fi = im[k] * scale;
    re[k] = rr[k] * fr + ri[k] * fi;
    im[k] = ri[k] * fr - fi * rr[k];
  }
  fft.InverseFFT2D();

  // The first maximum in column-major order wins ties: rows are scanned here, so an equal
  // value replaces the best only from a smaller column.
  float best = -1e11f;
  for (int y = 0; y < size; ++y) {
    const float* row = re + static_cast<size_t>(y) * size;
    for (int x = 0; x < size; ++x) {
      if (row[x] > best || (row[x] == best && x < p.peakX)) {
        best = row[x];
        p.peakX = x;
        p.peakY = y;
      }
    }
  }
  p.peak = best;
  if (st.Controls.ShowFFTbox_Checked) st.CorrelationPicture = fft.SpectrumBitmap(re, im, 1);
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
  const auto read = [&](const Bitmap24& bitmap, int x, int y) {
    return x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height()
               ? NAN
               : sampler.Plain(bitmap, x, y);
  };
  st.RefWindow.resize(static_cast<size_t>(side) * side);
  st.FrameWindow.resize(static_cast<size_t>(wide) * wide);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i)
      st.RefWindow[static_cast<size_t>(j) * side + i] = read(ref, left + i, top + j);
  for (int j = 0; j < wide; ++j)
    for (int i = 0; i < wide; ++i)
      st.FrameWindow[static_cast<size_t>(j) * wide + i] =
          read(frame, left + shiftX + i - kRefineMargin, top + shiftY + j - kRefineMargin);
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
  for (int v = -half; v < half; ++v) {
    const int ry = cy + v, fy = ry + shiftY;
    if (ry < 0 || fy < 0 || ry >= ref.Height() || ry >= frame.Height() || fy >= frame.Height())
      continue;
    for (int u = -half; u < half; ++u) {
      const int rx = cx + u, fx = rx + shiftX;
      if (rx < 0 || fx < 0 || rx >= ref.Width() || rx >= frame.Width() || fx >= frame.Width())
        continue;
      const size_t k = static_cast<size_t>(v + half) * size + (u + half);
      re[k] = sampler.Plain(frame, fx, fy);
      im[k] = sampler.Plain(ref, rx, ry);
      frameSum += re[k];
      refSum += im[k];
      ++count;
    }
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
