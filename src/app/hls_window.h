// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "app/tool_window.h"
#include "final/hue_curves.h"

namespace kalvinor {

class CurveEditor;
class HueHistogramView;

// "Оттенок Насыщенность Яркость": the hue, saturation and lightness curves over hue, the hue
// histogram of the final picture under the hue graph, and the marker of the hue under the
// pointer. Every release on a graph asks for the final picture again.
class HlsWindow : public ToolWindow {
  Q_OBJECT
 public:
  explicit HlsWindow(QWidget* mainWindow);

  HueTables Tables() const { return curves_.Tables(); }
  void ShowHistogram(const HueHistogram& counts);
  // "huepoint" on the hue graph at this hue; hidden for none.
  void MarkHue(std::optional<double> hue);
  // A point of the hue curve at this hue, at the no-change level; false where it cannot go.
  bool InsertHuePoint(double hue);
  void ResetCurves();

 signals:
  void CurvesEdited();

 private:
  HueCurves curves_;
  CurveEditor* hueGraph_;
  CurveEditor* saturationGraph_;
  CurveEditor* lightnessGraph_;
  HueHistogramView* histogram_;
  QWidget* huepoint_;
};

}  // namespace kalvinor
