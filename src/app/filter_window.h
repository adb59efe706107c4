// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>

#include "app/tool_window.h"
#include "app/window_context.h"

class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace kalvinor {

struct WaveletsPage;

// "Вейвлет фильтр": the 25 cells of the 5 × 5 wavelet kernel, the Gaussian widths of the six
// layers, and kernel files (".ksf"). Both kernels are built by the workbench's wavelet stage;
// a new kernel asks the page to process again.
class FilterWindow : public ToolWindow {
  Q_OBJECT
 public:
  explicit FilterWindow(const WindowContext& context);

  // The file halves of "Сохранить" and "Загрузить", without their dialogs.
  bool SaveFilterTo(const QString& path);
  bool LoadFilterFrom(const QString& path);
  // Widgets from the controls.
  void ShowControls();

 signals:
  // A kernel was built: the filter method and the layers changed.
  void KernelChanged();

 public slots:
  void SetwaveletbuttonClick();
  void REsetwaveletbuttonClick();
  void Filter22Change();
  void GaussianClick();
  void SetFilterlayersClick();
  void Gausslayer1Change();
  void SaveFilterClick();
  void LoadFilterClick();

 private:
  void ReadGrid();
  void ReadWidths();

  const WindowContext context_;
  const WaveletsPage& page_;
  std::array<QSpinBox*, 25> cells_;  // row by row: Filter00, Filter10, … Filter44
  QDoubleSpinBox *gauss_, *start_, *step_;
  std::array<QDoubleSpinBox*, 6> layers_;  // Gausslayer1 .. Gausslayer6
  QLabel *centreWavelet_, *centreGaussian_;
  bool showing_ = false;  // widgets being filled: their change handlers wait
};

}  // namespace kalvinor
