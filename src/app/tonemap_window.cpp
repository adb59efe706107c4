// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tonemap_window.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/curve_editor.h"
#include "app/widgets.h"
#include "enhance/render_tools.h"
#include "enhance/wavelet_stage.h"

namespace kalvinor {

// tools_ refers to the wavelet page's shared RenderTools, so every handler writes straight into
// the state the renderer reads. ShowControls at the end fills the new widgets from the stored tone
// controls.
TonemapWindow::TonemapWindow(const WindowContext& context)
    : ToolWindow(context.window, "Tonemapwindow", "Тоновая кривая"),
      context_(context),
      tools_(context.bench.wavelets.Tools) {
  auto* layout = new QVBoxLayout(this);
  auto* boxes = new QHBoxLayout;
  active_ = AddCheck(boxes, "ActiveTonemap", "Включить");
  logHist_ = AddCheck(boxes, "LogHist", "LogHist");
  tonegraph_ = AddCheck(boxes, "Tonegraph", "UseGraph");
  layout->addLayout(boxes);
  auto* form = new QFormLayout;
  struct Slider {
    const char* name;
    const char* caption;
    int low, high;
  } const sliders[] = {{"RxSlider1", "Tonemap-Contrast", 1, 2000},
                       {"RxSlider2", "Tonemap-Intensity", 1, 2000},
                       {"RxSlider3", "Tonemap-light adaptation", 1, 1000},
                       {"RxSlider4", "Tonemap-color-adaptation", 1, 1000}};
  // A slider reports through two routes. Releasing a drag calls RxSliderChanged once. Changes made
  // without dragging (keys, wheel, clicks on the groove) call it at once. Skipping valueChanged
  // while the slider is held avoids a rebuild at each step of a drag.
  for (int i = 0; i < 4; ++i) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(sliders[i].name);
    slider->setRange(sliders[i].low, sliders[i].high);
    form->addRow(sliders[i].caption, slider);
    sliders_[i] = slider;
    connect(slider, &QSlider::sliderReleased, this, &TonemapWindow::RxSliderChanged);
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
      if (!slider->isSliderDown()) RxSliderChanged();
    });
  }
  spin5_ = AddRealSpin(form, "RxSpinEdit5", "Histogram adjustment", 0, 20, 0.05, 2.25);
  spin8_ = AddSpin(form, "RxSpinEdit8", "Ceiling divisor", 0, 2000, 230);
  spin10_ = AddRealSpin(form, "RxSpinEdit10", "Key", 0, 10, 0.05, 0.1);
  layout->addLayout(form);
  graph_ = new CurveEditor("Tonemapgraph", tools_.ToneCurve);
  layout->addWidget(graph_, 0, Qt::AlignHCenter);

  connect(active_, &QCheckBox::clicked, this, &TonemapWindow::ActiveTonemapClick);
  connect(logHist_, &QCheckBox::clicked, this, &TonemapWindow::RxSliderChanged);
  connect(tonegraph_, &QCheckBox::clicked, this, &TonemapWindow::TonegraphClick);
  connect(spin5_, &QDoubleSpinBox::valueChanged, this, &TonemapWindow::RxSpinEdit5Change);
  // The ceiling divisor shares the histogram-adjustment handler, because both values feed the same
  // table rebuild.
  connect(spin8_, &QSpinBox::valueChanged, this, &TonemapWindow::RxSpinEdit5Change);
  connect(spin10_, &QDoubleSpinBox::valueChanged, this, &TonemapWindow::RxSpinEdit10Change);
  connect(graph_, &CurveEditor::CurveEdited, this, &TonemapWindow::TonemapgraphMouseUp);
  connect(graph_, &CurveEditor::ResetRequested, this, &TonemapWindow::TonemapgraphDblClick);
  // Opening the window starts from the straight tone curve.
  connect(this, &ToolWindow::Opened, this, &TonemapWindow::TonemapgraphDblClick);
  ShowControls();
}

// showing_ stays true while values are pushed into the widgets, so the valueChanged signals this
// raises return early in the handlers instead of writing back. Light and colour adaptation apply
// only to a colour stack without the tone graph, so they are disabled otherwise.
void TonemapWindow::ShowControls() {
  showing_ = true;
  const ToneControls& t = tools_.Tone;
  const int values[] = {t.RxSlider1, t.RxSlider2, t.RxSlider3, t.RxSlider4};
  for (int i = 0; i < 4; ++i) sliders_[i]->setValue(values[i]);
  active_->setChecked(t.ActiveTonemap);
  logHist_->setChecked(t.LogHist);
  tonegraph_->setChecked(t.Tonegraph);
  spin5_->setValue(t.RxSpinEdit5);
  spin8_->setValue(t.RxSpinEdit8);
  spin10_->setValue(t.RxSpinEdit10);
  const bool colour = context_.bench.waveletControls.Colourstack;
  sliders_[0]->setEnabled(t.ActiveTonemap);
  sliders_[1]->setEnabled(t.ActiveTonemap);
  sliders_[2]->setEnabled(t.ActiveTonemap && colour && !t.Tonegraph);
  sliders_[3]->setEnabled(t.ActiveTonemap && colour && !t.Tonegraph);
  showing_ = false;
}

// The adjustment table is rebuilt only when tone mapping is switched on. Switching it off just
// updates the state and re-renders.
void TonemapWindow::ActiveTonemapClick() {
  tools_.Tone.ActiveTonemap = active_->isChecked();
  tools_.ActiveTonemapClick();
  if (tools_.Tone.ActiveTonemap) RebuildAdjustTable(tools_, context_.bench.session);
  ShowControls();
  emit RenderNeeded();
}

// The sliders are compared with the stored values before those are overwritten, which tells which
// slider moved. For example, moving Intensity from 500 to 600 makes only `intensity` true:
// RxSlider2Changed runs and the table is rebuilt. Light adaptation (slider 3) is stored with no
// hook and no rebuild. Only contrast and intensity need a new table. ShowControls afterwards shows
// whatever the hooks left in the tone controls. LogHist is also read here, because its box is
// wired to this slot.
void TonemapWindow::RxSliderChanged() {
  if (showing_) return;
  ToneControls& t = tools_.Tone;
  // Each slider's coupled spin follows only when that slider moved.
  const bool contrast = sliders_[0]->value() != t.RxSlider1;
  const bool intensity = sliders_[1]->value() != t.RxSlider2;
  const bool colourAdaptation = sliders_[3]->value() != t.RxSlider4;
  t.RxSlider1 = sliders_[0]->value();
  t.RxSlider2 = sliders_[1]->value();
  t.RxSlider3 = sliders_[2]->value();
  t.RxSlider4 = sliders_[3]->value();
  t.LogHist = logHist_->isChecked();
  if (contrast) t.RxSlider1Changed();
  if (colourAdaptation) t.RxSlider4Changed();
  if (intensity) t.RxSlider2Changed();
  if (intensity || contrast) RebuildAdjustTable(tools_, context_.bench.session);
  ShowControls();
  emit RenderNeeded();
}

void TonemapWindow::RxSpinEdit5Change() {
  if (showing_) return;
  tools_.Tone.RxSpinEdit5 = spin5_->value();
  tools_.Tone.RxSpinEdit8 = spin8_->value();
  RebuildAdjustTable(tools_, context_.bench.session);
  emit RenderNeeded();
}

// The key needs no table rebuild, only a new render.
void TonemapWindow::RxSpinEdit10Change() {
  if (showing_) return;
  tools_.Tone.RxSpinEdit10 = spin10_->value();
  emit RenderNeeded();
}

// The tone graph setting changes which sliders are enabled, so the widgets are refreshed after the
// curve is updated.
void TonemapWindow::TonegraphClick() {
  tools_.Tone.Tonegraph = tonegraph_->isChecked();
  tools_.ToneCurveChanged();
  ShowControls();
  emit RenderNeeded();
}

void TonemapWindow::TonemapgraphMouseUp() {
  tools_.ToneCurveChanged();
  emit RenderNeeded();
}

// Resets the tone controls and the curve to a straight line, shows the reset values, then runs the
// curve-edit path so the change is applied and rendered. Opening the window also lands here.
void TonemapWindow::TonemapgraphDblClick() {
  tools_.Tone.TonemapgraphDblClick();
  tools_.ToneCurve.Reset();
  ShowControls();
  TonemapgraphMouseUp();
}

}  // namespace kalvinor
