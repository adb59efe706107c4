// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <array>
#include <functional>

#include "app/window_context.h"
#include "common/status.h"
#include "enhance/colour_shift.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QSlider;
class QSpinBox;

namespace kalvinor {

struct WaveletControls;

// The "   RGB сдвиг   " tab: the red and blue shifts against green (spins, arrow buttons, reset
// and the estimate "Оценить" over the feature), the channels shown, the LRGB mixer and the
// luminance formula for alignment.
class RgbShiftPanel : public QWidget {
  Q_OBJECT
 public:
  RgbShiftPanel(const WindowContext& context,
                std::function<void(const std::function<Status()>&)> runStage);

  // Widgets from the controls and the session's weights.
  void ShowControls();

 signals:
  void RenderNeeded();
  void ShowChannelsChanged();

 public slots:
  // RDXSpinChange and its three siblings: the shift is taken and the page reprocessed.
  void RDXSpinChange();
  void resetrgbbuttonClick();
  void RGBShifterClick();
  void ShowredClick();
  void RedLRGBsliderChanged();
  void LumichannelClick();
  void RxSpinEdit1Change();
  void ResetluminanceformulaClick();

 private:
  void Reprocess();

  const WindowContext context_;
  WaveletControls& controls_;
  std::function<void(const std::function<Status()>&)> runStage_;
  std::array<QSpinBox*, 4> spins_;   // RDXSpin, RdySpin, BDXspin, BDYSpin
  std::array<QCheckBox*, 3> shows_;  // Showred, Showgreen, Showblue
  QGroupBox* mixer_;
  std::array<QSlider*, 3> mixerSliders_;  // RedLRGBslider, GreenLRGBSlider, BlueLRGBSlider
  QCheckBox* lumichannel_;
  std::array<QDoubleSpinBox*, 3> luma_;  // RxSpinEdit1, RxSpinEdit2, RxSpinEdit3
};

}  // namespace kalvinor
