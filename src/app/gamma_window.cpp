// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gamma_window.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/curve_editor.h"
#include "app/widgets.h"
#include "enhance/render_tools.h"
#include "enhance/tone_curve_file.h"
#include "enhance/tone_tables.h"

namespace kalvinor {

namespace {

const char* const kGammaFilter = "Kalvinor Gamma (*.kgs)";

}  // namespace

// The tool tables live in the workbench's render tools; the graph edits `tools_.GammaCurve` in
// place, and every handler below reports changes back to `tools_` before asking for a render.
GammaWindow::GammaWindow(const WindowContext& context)
    : ToolWindow(context.window, "Gammawindow", "Гамма"),
      context_(context),
      tools_(context.bench.wavelets.Tools) {
  auto* layout = new QVBoxLayout(this);
  graph_ = new CurveEditor("GammaSplineGraph", tools_.GammaCurve);
  layout->addWidget(graph_, 0, Qt::AlignHCenter);
  auto* instruction = new QLabel(
      " правый клик : вставить точку\n двойной клик : сброс  ctrl-левый клик : убрать точку");
  instruction->setObjectName("Gammainstruction");
  layout->addWidget(instruction);
  auto* row = new QHBoxLayout;
  QPushButton* reset = AddButton(row, "ResetGamma", "Сброс");
  linear_ = AddCheck(row, "Linearspline", "Сгладить");
  layout->addLayout(row);
  auto* form = new QFormLayout;
  // The spin runs from 0.1 to 10 in steps of 0.1 and starts at 1.0, the value the reset below
  // restores.
  gamma_ = AddRealSpin(form, "Gamma1spin", "Arcsin (overrules graph)", 0.1, 10, 0.1, 1.0);
  layout->addLayout(form);
  auto* files = new QHBoxLayout;
  QPushButton* load = AddButton(files, "Loadgammabutton", "Загрузить");
  QPushButton* save = AddButton(files, "Savegammabutton", "Сохранить");
  layout->addLayout(files);

  connect(graph_, &CurveEditor::CurveEdited, this, &GammaWindow::GammaSplineGraphMouseUp);
  connect(graph_, &CurveEditor::ResetRequested, this, &GammaWindow::GammaSplineGraphDblClick);
  connect(reset, &QPushButton::clicked, this, &GammaWindow::GammaSplineGraphDblClick);
  // The smoothing check goes straight to the editor and does not emit RenderNeeded here.
  connect(linear_, &QCheckBox::toggled, graph_, &CurveEditor::SetLinearSpline);
  connect(gamma_, &QDoubleSpinBox::valueChanged, this, &GammaWindow::Gamma1spinChange);
  connect(load, &QPushButton::clicked, this, &GammaWindow::LoadgammabuttonClick);
  connect(save, &QPushButton::clicked, this, &GammaWindow::savegammabuttonClick);
}

void GammaWindow::ShowControls() {
  {
    // Blocking stops the restored value from running Gamma1spinChange again, which would call
    // tools_ and emit another render.
    const QSignalBlocker quiet(gamma_);
    gamma_->setValue(tools_.Gamma1spin);
  }
  // While the power law rules, the graph shows the curve taken from GammaTable as an override. An
  // empty vector clears that override and leaves the editable curve visible.
  graph_->ShowOverride(tools_.PowerLawRules ? PowerCurvePolyline(tools_.GammaTable)
                                            : std::vector<CurvePoint>{});
}

void GammaWindow::Gamma1spinChange(double value) {
  // The tools take the value first, so ShowControls reads the PowerLawRules and GammaTable that
  // this value produced.
  tools_.Gamma1spinChange(value);
  ShowControls();
  emit RenderNeeded();
}

void GammaWindow::GammaSplineGraphMouseUp() {
  // GammaCurveChanged turns the edited curve into the tables before the render reads them.
  tools_.GammaCurveChanged();
  emit RenderNeeded();
}

// The spin is set quietly and Gamma1spin is written directly, so Gamma1spinChange never runs and
// the power law cannot take over again. The curve is reset and the override cleared before
// GammaSplineGraphMouseUp recomputes the tables and asks for one render.
void GammaWindow::GammaSplineGraphDblClick() {
  {
    const QSignalBlocker quiet(gamma_);
    gamma_->setValue(1);
  }
  tools_.Gamma1spin = 1;
  tools_.GammaCurve.Reset();
  graph_->ShowOverride({});
  GammaSplineGraphMouseUp();
}

bool GammaWindow::LoadCurveFrom(const QString& path) {
  // On failure nothing is redrawn and the caller gets false; the curve object is whatever the
  // loader left it.
  if (!kalvinor::LoadgammabuttonClick(context_.ui, path.toStdString(), tools_.GammaCurve))
    return false;
  // A loaded curve replaces any power-law override on the graph.
  graph_->ShowOverride({});
  GammaSplineGraphMouseUp();
  return true;
}

bool GammaWindow::SaveCurveTo(const QString& path) {
  // Only the curve is written; the spin's value is not part of the file.
  return kalvinor::savegammabuttonClick(context_.ui, path.toStdString(), tools_.GammaCurve);
}

void GammaWindow::LoadgammabuttonClick() {
  const QString path = AskOpenFile(this, "Загрузить", "GammaLoad", {kGammaFilter}, "kgs");
  // An empty path means the dialog was cancelled, so nothing is done.
  if (!path.isEmpty()) LoadCurveFrom(path);
}

void GammaWindow::savegammabuttonClick() {
  const QString path = AskSaveFile(this, "Сохранить", "GammaSave", "Kalvinor Gama (*.kgs)", "kgs");
  if (!path.isEmpty()) SaveCurveTo(path);
}

}  // namespace kalvinor
