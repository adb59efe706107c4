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
class QPushButton;
class QSlider;
class QSpinBox;

namespace kalvinor {

struct ImageMarks;
struct WaveletControls;

// The "   RGB сдвиг   " tab: the red and blue shifts against green (spins, arrow buttons, reset
// and the estimate "Оценить"), the area the estimate compares (shown on the processed image,
// drawn there or moved with the alignment feature), the channels shown, the LRGB mixer and the
// luminance formula for alignment.
class RgbShiftPanel : public QWidget {
  Q_OBJECT
 public:
  RgbShiftPanel(const WindowContext& context,
                std::function<void(const std::function<Status()>&)> runStage);

  // Widgets from the controls and the session's weights.
  void ShowControls();

  // The area and its search range while "Показать обл" is checked or the area is being moved,
  // and the rectangle being drawn, in stack pixels.
  void AddAreaMarks(ImageMarks& marks) const;
  // The left button on the processed image (stack pixels). While the area is being drawn or
  // moved these take the mouse, and return true; otherwise they leave it to the page.
  bool AreaMouseDown(int x, int y);
  bool AreaMouseMove(int x, int y);
  bool AreaMouseUp(int x, int y);

 signals:
  void RenderNeeded();
  void ShowChannelsChanged();
  // The area marks changed; the image needs no new render for them.
  void AreaMarksChanged();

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
  void RGBSHIFTClick();
  void RGBshiftsetClick();
  void setrgbareacheckboxClick();

 private:
  enum class AreaMode { None, Define, Move };

  void Reprocess();
  bool HasStack() const;
  void EndAreaMode();

  const WindowContext context_;
  WaveletControls& controls_;
  std::function<void(const std::function<Status()>&)> runStage_;
  std::array<QSpinBox*, 4> spins_;  // RDXSpin, RdySpin, BDXspin, BDYSpin
  QCheckBox* showArea_;             // RGBshiftactive, "Показать обл"
  QPushButton* defineArea_;         // RGBshiftset, "Определить обл"
  QCheckBox* moveArea_;             // setrgbareacheckbox, "Переместить обл"
  AreaMode mode_ = AreaMode::None;
  bool pressed_ = false;             // the left button went down on the image in this mode
  QPoint pressedAt_, pointer_;       // the rectangle being drawn runs between these
  std::array<QCheckBox*, 3> shows_;  // Showred, Showgreen, Showblue
  QGroupBox* mixer_;
  std::array<QSlider*, 3> mixerSliders_;  // RedLRGBslider, GreenLRGBSlider, BlueLRGBSlider
  QCheckBox* lumichannel_;
  std::array<QDoubleSpinBox*, 3> luma_;  // RxSpinEdit1, RxSpinEdit2, RxSpinEdit3
};

}  // namespace kalvinor
