// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <array>

class QAbstractButton;
class QComboBox;
class QSpinBox;
class QWidget;

namespace kalvinor {

struct PrefilterKernel;

// The nine weights of the 3 × 3 prefilter with their preset list and the Reset and Set buttons,
// as the Optimize page and the Stack page each carry them. Both write the one kernel the
// optimizer and the stack apply, so the kernel taken last, on either page, is the one in force;
// each page shows that kernel in its weights whenever it opens.
class PrefilterEditor : public QObject {
  Q_OBJECT
 public:
  // The widgets belong to `page`; `enable` switches the page's filter on or off, which takes the
  // kernel as well. The kernel must outlive this.
  PrefilterEditor(QWidget* page, const std::array<QSpinBox*, 9>& weights, QComboBox* presets,
                  QAbstractButton* reset, QAbstractButton* set, QAbstractButton* enable,
                  PrefilterKernel& kernel, QObject* parent);

 public slots:
  // FiltertypeChange, StackfiltermethodChange: the preset into the weights, then taken.
  void PresetChosen(int item);
  // ResetPrefilterClick, StackfilterresetbuttonClick: every weight 1, then taken.
  void ResetClick();
  // SetprefilterClick, StackfiltersetbuttonClick, FilteralignmentClick, StackfiltersetClick: the
  // kernel from the weights, its divisor their sum or 1 when they cancel out.
  void TakeKernel();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::array<QSpinBox*, 9> weights_;
  PrefilterKernel& kernel_;
};

}  // namespace kalvinor
