// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/prefilter_editor.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QSpinBox>

#include "align/prefilter.h"

namespace kalvinor {

// Wires one page's copy of the prefilter widgets to the shared kernel. QComboBox::activated fires
// only on a user's choice, so setting the combo from code takes no kernel. The page's event filter
// keeps the weights in step with the kernel.
PrefilterEditor::PrefilterEditor(QWidget* page, const std::array<QSpinBox*, 9>& weights,
                                 QComboBox* presets, QAbstractButton* reset, QAbstractButton* set,
                                 QAbstractButton* enable, PrefilterKernel& kernel, QObject* parent)
    : QObject(parent), weights_(weights), kernel_(kernel) {
  connect(presets, &QComboBox::activated, this, &PrefilterEditor::PresetChosen);
  connect(reset, &QAbstractButton::clicked, this, &PrefilterEditor::ResetClick);
  for (QAbstractButton* button : {set, enable})
    connect(button, &QAbstractButton::clicked, this, &PrefilterEditor::TakeKernel);
  // Each time the page is shown, eventFilter copies the shared kernel back into the nine spin
  // boxes.
  page->installEventFilter(this);
}

void PrefilterEditor::PresetChosen(int item) {
  const auto& presets = PrefilterPresets();
  // An index outside the preset list, such as -1 from an empty combo, leaves both the weights and
  // the kernel as they were.
  if (item < 0 || item >= static_cast<int>(presets.size())) return;
  for (int i = 0; i < 9; ++i) weights_[i]->setValue(presets[item].weights[i]);
  TakeKernel();
}

void PrefilterEditor::ResetClick() {
  for (QSpinBox* weight : weights_) weight->setValue(1);
  TakeKernel();
}

// The whole kernel is rebuilt from the nine boxes in index order. Whatever the other page took
// last is replaced.
void PrefilterEditor::TakeKernel() {
  std::array<int, 9> weights;
  for (int i = 0; i < 9; ++i) weights[i] = weights_[i]->value();
  kernel_ = MakePrefilterKernel(weights);
}

// Only the Show event is acted on. Every event is still passed to the base filter, so the page
// shows normally.
bool PrefilterEditor::eventFilter(QObject* watched, QEvent* event) {
  // The other page may have taken a kernel since this one was last shown.
  if (event->type() == QEvent::Show)
    for (int i = 0; i < 9; ++i) weights_[i]->setValue(kernel_.weights[i]);
  return QObject::eventFilter(watched, event);
}

}  // namespace kalvinor
