// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/filter_window.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/pages.h"
#include "app/widgets.h"
#include "common/ui_port.h"
#include "enhance/wavelet_files.h"
#include "enhance/wavelet_stage.h"

namespace kalvinor {

namespace {

// One filter string is shared by the save and open dialogs.
const char* const kKernelFilter = "Kalvinor Filter (*.ksf)";
// Bounds each of the 25 cells to ±100000.
constexpr int kCellLimit = 100000;

}  // namespace

FilterWindow::FilterWindow(const WindowContext& context)
    : ToolWindow(context.window, "Filterwindow", "Вейвлет фильтр"),
      context_(context),
      page_(context.pages.wavelets) {
  auto* layout = new QVBoxLayout(this);
  QGroupBox* grid = AddGroup(layout, "Waveletgroup", "5 × 5");
  auto* cells = new QGridLayout;
  static_cast<QVBoxLayout*>(grid->layout())->addLayout(cells);
  // Cell i sits at row i / 5, column i % 5. For example, i = 7 is row 1, column 2, named Filter21.
  for (int i = 0; i < 25; ++i) {
    auto* cell = new QSpinBox;
    // The first digit is the column, the second the row.
    cell->setObjectName(QString("Filter%1%2").arg(i % 5).arg(i / 5));
    cell->setRange(-kCellLimit, kCellLimit);
    cells->addWidget(cell, i / 5, i % 5);
    cells_[i] = cell;
  }
  auto* gridButtons = new QHBoxLayout;
  QPushButton* set = AddButton(gridButtons, "Setwaveletbutton", "Задать");
  QPushButton* reset = AddButton(gridButtons, "ResetWaveletbutton", "Сброс");
  centreWavelet_ = new QLabel("Центр%");
  centreWavelet_->setObjectName("CentreWavelet");
  gridButtons->addWidget(centreWavelet_);
  static_cast<QVBoxLayout*>(grid->layout())->addLayout(gridButtons);
  auto* files = new QHBoxLayout;
  QPushButton* save = AddButton(files, "SaveFilter", "Сохранить");
  QPushButton* load = AddButton(files, "Loadfilter", "Загрузить");
  static_cast<QVBoxLayout*>(grid->layout())->addLayout(files);

  QGroupBox* gaussian = AddGroup(layout, "Gaussgroup", "По Гауссу");
  auto* form = new QFormLayout;
  static_cast<QVBoxLayout*>(gaussian->layout())->addLayout(form);
  gauss_ = AddRealSpin(form, "Gauss", "Gauss", 0.05, 5, 0.02, 0.1);
  start_ = AddRealSpin(form, "Gaussstart", "Start", 0.5, 10, 0.1, 1);
  start_->hide();
  // The start width is hidden with its label but is still read, written and watched like the other
  // widths.
  form->labelForField(start_)->hide();
  step_ = AddRealSpin(form, "Gaussstep", "Step", -1, 10, 0.1, 0);
  for (int n = 0; n < 6; ++n) {
    // The six layer spins get the names Gausslayer1 to Gausslayer6 and the labels 1 to 6.
    layers_[n] = AddRealSpin(form, QString("Gausslayer%1").arg(n + 1).toUtf8().constData(),
                             QString("%1").arg(n + 1), 0, 5, 0.01, 0.1);
    // All six layers share one handler, so any layer change rebuilds the Gaussian kernel unless
    // the widgets are being filled.
    connect(layers_[n], &QDoubleSpinBox::valueChanged, this, &FilterWindow::Gausslayer1Change);
  }
  auto* gaussButtons = new QHBoxLayout;
  QPushButton* setGauss = AddButton(gaussButtons, "Gaussian", "Задать Гаусс");
  QPushButton* derive = AddButton(gaussButtons, "Setfilterlayers", "Загрузить слои");
  static_cast<QVBoxLayout*>(gaussian->layout())->addLayout(gaussButtons);
  centreGaussian_ = new QLabel("Центр%");
  centreGaussian_->setObjectName("CentreGaussian");
  static_cast<QVBoxLayout*>(gaussian->layout())->addWidget(centreGaussian_);

  connect(set, &QPushButton::clicked, this, &FilterWindow::SetwaveletbuttonClick);
  connect(reset, &QPushButton::clicked, this, &FilterWindow::REsetwaveletbuttonClick);
  // Index 2 × 5 + 2 = 12 is the centre cell, row 2 and column 2, shown on the page's centre label.
  connect(cells_[2 * 5 + 2], &QSpinBox::valueChanged, this, &FilterWindow::Filter22Change);
  connect(setGauss, &QPushButton::clicked, this, &FilterWindow::GaussianClick);
  connect(derive, &QPushButton::clicked, this, &FilterWindow::SetFilterlayersClick);
  // Changing the base width, start or step derives the layer widths at once, as the button does.
  for (QDoubleSpinBox* spin : {gauss_, start_, step_})
    connect(spin, &QDoubleSpinBox::valueChanged, this, &FilterWindow::SetFilterlayersClick);
  connect(save, &QPushButton::clicked, this, &FilterWindow::SaveFilterClick);
  connect(load, &QPushButton::clicked, this, &FilterWindow::LoadFilterClick);
  ShowControls();
}

void FilterWindow::ShowControls() {
  // Guards the change handlers during the fill. Without it, each setValue would read half-filled
  // widgets back into the controls and build kernels from them.
  showing_ = true;
  const WaveletControls& c = context_.bench.waveletControls;
  for (int i = 0; i < 25; ++i) cells_[i]->setValue(c.Filter.Value[i]);
  gauss_->setValue(c.Gauss);
  start_->setValue(c.Gaussstart);
  step_->setValue(c.Gaussstep);
  for (int n = 0; n < 6; ++n) layers_[n]->setValue(c.Gausslayer[n]);
  showing_ = false;
  // Called directly because valueChanged does not fire when the centre cell's value is unchanged,
  // which would leave the label stale.
  Filter22Change();
}

void FilterWindow::ReadGrid() {
  // Only the grid goes back to the controls; the Gaussian widths are read separately by
  // ReadWidths.
  for (int i = 0; i < 25; ++i) context_.bench.waveletControls.Filter.Value[i] = cells_[i]->value();
}

void FilterWindow::ReadWidths() {
  WaveletControls& c = context_.bench.waveletControls;
  c.Gauss = gauss_->value();
  c.Gaussstart = start_->value();
  c.Gaussstep = step_->value();
  for (int n = 0; n < 6; ++n) c.Gausslayer[n] = layers_[n]->value();
}

void FilterWindow::SetwaveletbuttonClick() {
  ReadGrid();
  WaveletStage& stage = context_.bench.wavelets;
  if (const Status built = stage.SetwaveletbuttonClick(context_.bench.waveletControls);
      !built.ok()) {
    NewMessagedlg(context_.ui, "Вейвлет фильтр", built.reason(), "", false, mbOK, MsgKind::Error);
    return;
  }
  centreWavelet_->setText(QString::fromStdString(WaveletCentreCaption(stage.Kernel)));
  emit KernelChanged();
}

void FilterWindow::REsetwaveletbuttonClick() {
  // The stage resets the controls, then the widgets are refreshed from them, then the page is told
  // of the new kernel.
  context_.bench.wavelets.REsetwaveletbuttonClick(context_.bench.waveletControls);
  ShowControls();
  emit KernelChanged();
}

void FilterWindow::Filter22Change() {
  page_.Waveletcentrelabel->setText(QString("Wavelet centre: %1").arg(cells_[2 * 5 + 2]->value()));
}

void FilterWindow::GaussianClick() {
  // Reads the widths first, so the kernel is built from what the spins show.
  ReadWidths();
  WaveletStage& stage = context_.bench.wavelets;
  stage.GaussianClick(context_.bench.waveletControls);
  centreGaussian_->setText(QString::fromStdString(
      GaussianCentreCaption(context_.bench.waveletControls.Gauss, stage.Gaussian)));
  emit KernelChanged();
}

void FilterWindow::SetFilterlayersClick() {
  // Needed because ShowControls below sets the width spins, whose changes would call this slot
  // again.
  if (showing_) return;
  ReadWidths();
  // The stage derives the six layer widths from the base width, start and step. ShowControls puts
  // them in the spins under the guard, and GaussianClick then builds the kernel from them.
  context_.bench.wavelets.SetFilterlayersClick(context_.bench.waveletControls);
  ShowControls();
  GaussianClick();
}

void FilterWindow::Gausslayer1Change() {
  // Ignores the changes ShowControls makes, so one fill builds at most one kernel.
  if (!showing_) GaussianClick();
}

bool FilterWindow::SaveFilterTo(const QString& path) {
  // Reads the grid first, so the file holds the cells as shown even if "Задать" was never pressed.
  ReadGrid();
  return kalvinor::SaveFilterClick(context_.ui, path.toStdString(),
                                   context_.bench.waveletControls.Filter);
}

bool FilterWindow::LoadFilterFrom(const QString& path) {
  // On a failed load, false is returned and the widgets keep their values.
  if (!kalvinor::LoadFilterClick(context_.ui, path.toStdString(),
                                 context_.bench.waveletControls.Filter))
    return false;
  // The kernel itself waits for "Задать".
  ShowControls();
  return true;
}

void FilterWindow::SaveFilterClick() {
  const QString path = AskSaveFile(this, "Сохранить", "SaveDialog5", kKernelFilter, "ksf");
  // An empty path means the dialog was cancelled, and nothing is written.
  if (!path.isEmpty()) SaveFilterTo(path);
}

void FilterWindow::LoadFilterClick() {
  const QString path = AskOpenFile(this, "Загрузить", "OpenDialog3", {kKernelFilter}, "ksf");
  // An empty path means the dialog was cancelled, and nothing is loaded.
  if (!path.isEmpty()) LoadFilterFrom(path);
}

}  // namespace kalvinor
