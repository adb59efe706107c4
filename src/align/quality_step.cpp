// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/quality_step.h"

#include "align/quality_update.h"
#include "common/session.h"

namespace kalvinor {

namespace {

QualitySlot SlotOf(const RegisteredWindow& window) {
  return {window.frame, window.field, window.interlaced};
}

// The methods that look at the window's pixels as a bitmap rather than at the planes.
bool NeedsBitmap(QualityMethod m) {
  return m == QualityMethod::Compress || m == QualityMethod::Gradient || m == QualityMethod::Plugin;
}

}  // namespace

void QualityStep::Estimate(Session& session, AlignState&, const RegisteredWindow& window) {
  const QualityMethod method = estimator_.Settings().Method;
  if (NeedsBitmap(method))
    CopyWindowBitmap(session.Frame.WorkingBitmap, window.left, window.top, window.size, window_);
  // A repeated align run grades by the plain band sum.
  grade_ = estimator_.Grade(window.fft, window.mean, window_,
                            session.Progress.Status == ProgStatus::Aligned, ui_);
  if (!grade_) {
    failed_ = true;
    return;
  }
  if (!IsSpectrumMethod(method))
    StoreEstimatorQuality(session, SlotOf(window), static_cast<float>(*grade_));
}

void QualityStep::Update(Session& session, AlignState& state, const RegisteredWindow& window) {
  if (!grade_) return;
  UpdateQuality(session, SlotOf(window), static_cast<float>(*grade_), state.BestQuality,
                state.BestQualityFrame);
  title_ = QualityGraphTitle(window.frame, *grade_);
}

}  // namespace kalvinor
