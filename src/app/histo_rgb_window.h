// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>

#include "app/tool_window.h"
#include "app/window_context.h"
#include "common/status.h"

class QCheckBox;
class QDoubleSpinBox;
class QSlider;

namespace kalvinor {

class HistogramChart;
class RgbShiftPanel;
struct WaveletControls;

// "RGB баланс": the balance offsets and factors with the colour histograms of the last render
// and the automatic balance; its second tab holds the RGB shift and the LRGB mixer.
class HistoRGBWindow : public ToolWindow {
  Q_OBJECT
 public:
  // runStage runs a stage operation for the page (controls read first, the result shown).
  HistoRGBWindow(const WindowContext& context,
                 std::function<void(const std::function<Status()>&)> runStage);

  RgbShiftPanel* shiftPanel() const { return shift_; }

 signals:
  void RenderNeeded();

 public slots:
  // After a render: the chart (smoothed over `radius` bins), and the automatic balance while
  // "Autobalance" is checked.
  void Refresh(int radius);
  // Widgets from the controls (after a project load or a batch of changes).
  void ShowControls();
  void RedSliderChanged();
  void RbalanceChange();
  void RedshowClick();
  void resethisto1buttonClick();
  void AutobalancebuttonClick();

 private:
  const WindowContext context_;
  WaveletControls& controls_;
  std::function<void(const std::function<Status()>&)> runStage_;
  HistogramChart* chart_;
  std::array<QSlider*, 3> offsets_;         // RedSlider, GreenSlider, blueslider
  std::array<QDoubleSpinBox*, 3> factors_;  // Rbalance, Gbalance, Bbalance
  std::array<QCheckBox*, 3> shows_;         // Redshow, Greenshow, Blueshow
  QCheckBox* autobalance_;
  RgbShiftPanel* shift_;
  bool balancing_ = false;  // the render an automatic balance asked for is running
};

}  // namespace kalvinor
