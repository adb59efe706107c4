// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/tool_window.h"
#include "app/window_context.h"

class QCheckBox;
class QLabel;
class QSpinBox;

namespace kalvinor {

class HistogramChart;
class RangeSlider;
struct HistogramStretch;

// "Гистограмма": the luminance histogram of the last render, and the stretch that chooses the
// input range mapped to 0..255, by the range slider or the two spins and "Растянуть".
class HistoWindow : public ToolWindow {
  Q_OBJECT
 public:
  explicit HistoWindow(const WindowContext& context);

  // HistoSmoother: the bins each chart point averages on either side.
  int SmoothingRadius() const;
  // The slider, markers, labels and spins from the stretch.
  void ShowStretch();

 signals:
  void RenderNeeded();

 public slots:
  // After a render: the chart and the labels, when the window is shown.
  void Refresh();
  void mkRangeSlider1Change(int minPosition, int maxPosition);
  void mkRangeSlider1Released();
  void LovalSpinChange(int value);
  void HivalspinChange(int value);
  void StretchClick();     // "Растянуть"
  void HistoResetClick();  // "Сброс"

 private:
  const WindowContext context_;
  HistogramStretch& stretch_;
  HistogramChart* chart_;
  RangeSlider* slider_;
  QSpinBox *low_, *high_, *smoother_;
  QLabel *lowLabel_, *highLabel_;
  QCheckBox *log_, *peak_;
};

}  // namespace kalvinor
