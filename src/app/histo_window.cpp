// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/histo_window.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "app/histogram_chart.h"
#include "app/range_slider.h"
#include "app/widgets.h"
#include "enhance/histogram_stretch.h"
#include "enhance/wavelet_stage.h"

namespace kalvinor {

// `stretch_` is the render tools' stretch. Every widget edit goes to it first and ShowStretch then
// redraws every widget from it, so the stretch is the only state.
HistoWindow::HistoWindow(const WindowContext& context)
    : ToolWindow(context.window, "HistoWindow", "Гистограмма"),
      context_(context),
      stretch_(context.bench.wavelets.Tools.Stretch) {
  auto* layout = new QVBoxLayout(this);
  chart_ = new HistogramChart("Chart4");
  layout->addWidget(chart_, 1);
  slider_ = new RangeSlider("mkRangeSlider1");
  layout->addWidget(slider_);
  auto* labels = new QHBoxLayout;
  lowLabel_ = new QLabel;
  lowLabel_->setObjectName("Label4");
  highLabel_ = new QLabel;
  highLabel_->setObjectName("Label1");
  labels->addWidget(lowLabel_);
  labels->addStretch();
  labels->addWidget(highLabel_);
  layout->addLayout(labels);
  auto* form = new QFormLayout;
  // Lo and Hi run 0..255. The smoother runs 1..20 bins on either side and starts at 5.
  low_ = AddSpin(form, "LovalSpin", "Lo", 0, 255, 0);
  high_ = AddSpin(form, "Hivalspin", "Hi", 0, 255, 255);
  smoother_ = AddSpin(form, "HistoSmoother", "Сглаживание", 1, 20, 5);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  QPushButton* stretch = AddButton(buttons, "stretchbutton", "Растянуть");
  QPushButton* reset = AddButton(buttons, "Historeset", "Сброс");
  layout->addLayout(buttons);
  auto* boxes = new QHBoxLayout;
  log_ = AddCheck(boxes, "Log", "Логарифм шкала");
  peak_ = AddCheck(boxes, "Showpeak", "Показать пик");
  layout->addLayout(boxes);

  // Dragging, releasing and the spins only change the stretch and its display; a render is
  // requested only by Растянуть, Сброс and opening the window.
  connect(slider_, &RangeSlider::Dragged, this, &HistoWindow::mkRangeSlider1Change);
  connect(slider_, &RangeSlider::Released, this, &HistoWindow::mkRangeSlider1Released);
  connect(low_, &QSpinBox::valueChanged, this, &HistoWindow::LovalSpinChange);
  connect(high_, &QSpinBox::valueChanged, this, &HistoWindow::HivalspinChange);
  connect(stretch, &QPushButton::clicked, this, &HistoWindow::StretchClick);
  connect(reset, &QPushButton::clicked, this, &HistoWindow::HistoResetClick);
  // Scale and peak toggles redraw the chart from the last histograms without a render.
  for (QCheckBox* box : {log_, peak_})
    connect(box, &QCheckBox::toggled, this, &HistoWindow::Refresh);
  connect(smoother_, &QSpinBox::valueChanged, this, &HistoWindow::Refresh);
  // Opening asks for a render, whose histograms then arrive through Refresh.
  connect(this, &ToolWindow::Opened, this, &HistoWindow::RenderNeeded);
  ShowStretch();
}

void HistoWindow::ShowStretch() {
  // The labels round to the nearest integer, for example 12.5 shows as 13.
  lowLabel_->setText("  lo: " + QString::number(std::lround(stretch_.StretchLow)));
  highLabel_->setText("  hi: " + QString::number(std::lround(stretch_.StretchHigh)));
  slider_->SetPositions(stretch_.MinPosition, stretch_.MaxPosition);
  // The markers are converted to pixels for the chart's current width.
  chart_->SetMarkers(stretch_.LowMarkerX(chart_->ChartWidth()),
                     stretch_.HighMarkerX(chart_->ChartWidth()));
  // Blocking keeps the spins from calling LovalSpinChange or HivalspinChange and writing back into
  // the stretch.
  const QSignalBlocker a(low_), b(high_);
  low_->setValue(stretch_.LovalSpin);
  high_->setValue(stretch_.Hivalspin);
}

int HistoWindow::SmoothingRadius() const {
  return smoother_->value();
}

void HistoWindow::Refresh() {
  if (!isVisible()) return;
  const RenderHistograms& h = context_.bench.wavelets.Histograms;
  // Count[3] is drawn as a filled grey area, smoothed over the HistoSmoother radius.
  HistogramChart::Series luminance{QColor(128, 128, 128), true,
                                   SmoothHistogram(h.Count[3], smoother_->value())};
  chart_->SetSeries({luminance});
  chart_->SetLogScale(log_->isChecked());
  chart_->SetShowPeak(peak_->isChecked());
  ShowStretch();
}

void HistoWindow::mkRangeSlider1Change(int minPosition, int maxPosition) {
  stretch_.SliderDragged(minPosition, maxPosition);
  ShowStretch();
}

void HistoWindow::mkRangeSlider1Released() {
  stretch_.SliderReleased();
  ShowStretch();
}

void HistoWindow::LovalSpinChange(int value) {
  stretch_.LovalSpinChanged(value);
  ShowStretch();
}

void HistoWindow::HivalspinChange(int value) {
  stretch_.HivalspinChanged(value);
  ShowStretch();
}

void HistoWindow::StretchClick() {
  // When Stretch refuses, the message goes to status field 2 and no render is requested.
  if (!stretch_.Stretch()) {
    context_.ui.SetStatus(2, "Lo must lie below Hi to stretch");
    return;
  }
  ShowStretch();
  emit RenderNeeded();
}

void HistoWindow::HistoResetClick() {
  stretch_.Reset();
  ShowStretch();
  emit RenderNeeded();
}

}  // namespace kalvinor
