// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "align/quality_estimator.h"
#include "align/register_frame.h"

namespace kalvinor {

// Frame grading as registration calls it during an align run: each registered window is graded
// with the chosen estimator and the grade written into the frame table.
class QualityStep : public QualityHook {
 public:
  QualityStep(const QualitySettings& settings, UiPort& ui) : estimator_(settings), ui_(ui) {}

  // Loads what the estimator needs before the first frame; false (the user has been told)
  // when the run must not start.
  bool Prepare() { return estimator_.Prepare(ui_); }

  void Estimate(Session& session, AlignState& state, const RegisteredWindow& window) override;
  void Update(Session& session, AlignState& state, const RegisteredWindow& window) override;

  // An estimator could not grade a frame (the user has been told): the run must stop.
  bool Failed() const { return failed_; }
  // The registration graph's title after the last update.
  const std::string& GraphTitle() const { return title_; }

 private:
  QualityEstimator estimator_;
  UiPort& ui_;
  Bitmap24 window_;
  std::optional<double> grade_;
  bool failed_ = false;
  std::string title_;
};

}  // namespace kalvinor
