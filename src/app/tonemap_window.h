// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include "app/tool_window.h"
#include "app/window_context.h"

class QCheckBox;
class QDoubleSpinBox;
class QSlider;
class QSpinBox;

namespace kalvinor {

class CurveEditor;
struct RenderTools;

// "Тоновая кривая": tone mapping after the balance (the photoreceptor operator for colour, the
// histogram adjustment or logarithmic curve for mono) and the tone curve after it.
class TonemapWindow : public ToolWindow {
  Q_OBJECT
 public:
  explicit TonemapWindow(const WindowContext& context);

  // Widgets from the tone controls; the sliders follow the box and the colour mode.
  void ShowControls();

 signals:
  void RenderNeeded();

 public slots:
  void ActiveTonemapClick();
  void RxSliderChanged();    // any of the four sliders let go
  void RxSpinEdit5Change();  // the histogram adjustment is rebuilt
  void RxSpinEdit10Change();
  void TonegraphClick();
  void TonemapgraphMouseUp();
  void TonemapgraphDblClick();

 private:
  const WindowContext context_;
  RenderTools& tools_;
  QCheckBox *active_, *logHist_, *tonegraph_;
  std::array<QSlider*, 4> sliders_;  // RxSlider1 .. RxSlider4
  QDoubleSpinBox *spin5_, *spin10_;
  QSpinBox* spin8_;
  CurveEditor* graph_;
  bool showing_ = false;
};

}  // namespace kalvinor
