// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/fine_grid_controls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

#include "app/pages.h"
#include "common/ui_port.h"
#include "stack/stack_options.h"

namespace kalvinor {

namespace {

// These values match the button ids of ResampleDrizzlegroup; ShowState looks its buttons up by
// them.
enum GroupItem : int { kNoGrid = 0, kResampleItem = 1, kDrizzleItem = 2 };

// A form row shows or hides with its caption.
void ShowRow(QWidget* field, bool visible) {
  // Looks through the parent's form layouts for one that holds the field, so the whole row,
  // caption included, is hidden. A field outside any form is hidden on its own.
  for (QFormLayout* form : field->parentWidget()->findChildren<QFormLayout*>())
    if (form->indexOf(field) >= 0) return form->setRowVisible(field, visible);
  field->setVisible(visible);
}

}  // namespace

// options_ refers to the bench's shared stack options, so every handler writes straight into them.
// ShowState at the end makes the controls show the flags as they were loaded.
FineGridControls::FineGridControls(const WindowContext& context)
    : context_(context), page_(context.pages.stack), options_(context.bench.stack) {
  connect(page_.ResampleDrizzlegroup, &QButtonGroup::idClicked, this,
          &FineGridControls::ResampleDrizzlegroupClick);
  connect(page_.ResampleSpin, &QDoubleSpinBox::valueChanged, this,
          &FineGridControls::ResampleSpinChange);
  connect(page_.Drizzle2, &QAbstractButton::clicked, this, &FineGridControls::Drizzle2Click);
  connect(page_.FastStack, &QAbstractButton::clicked, this, &FineGridControls::FastStackClick);
  connect(page_.Expandstack, &QAbstractButton::clicked, this, &FineGridControls::ShowRestartalign);
  connect(page_.ResampleMethod, &QComboBox::activated, this, &FineGridControls::ReadControls);
  connect(page_.Drizzlefact, &QDoubleSpinBox::valueChanged, this, &FineGridControls::ReadControls);
  connect(page_.Pixfrac, &QSpinBox::valueChanged, this, &FineGridControls::ReadControls);
  ShowState();
}

void FineGridControls::ReadControls() {
  // currentIndex is -1 when the combo is empty; this stores 0 instead.
  options_.ResampleMethod_ItemIndex = std::max(0, page_.ResampleMethod->currentIndex());
  options_.ResampleSpin_Value = page_.ResampleSpin->value();
  options_.Drizzlefact_Value = page_.Drizzlefact->value();
  options_.Pixfrac_Value = page_.Pixfrac->value();
  SyncOptimizer();
}

void FineGridControls::SyncOptimizer() {
  // With resampling the optimizer measures the shifts on the grid the stack resamples onto.
  RankingState& ranking = context_.bench.ranking;
  // Drizzling wins over resampling, so the optimizer measures on a resampled grid only when
  // resampling alone is set.
  ranking.Resampled_Checked = options_.Resampled_Checked && !options_.Drizzling_Checked;
  ranking.ResampleSpin_Value = options_.ResampleSpin_Value;
  ranking.ResampleMethod_ItemIndex = options_.ResampleMethod_ItemIndex;
}

void FineGridControls::SyncControls() {
  // The index is kept to 0..3. setCurrentIndex does not emit activated, so ReadControls does not
  // run here.
  page_.ResampleMethod->setCurrentIndex(std::clamp(options_.ResampleMethod_ItemIndex, 0, 3));
  // The blockers stop ResampleSpinChange and ReadControls from writing the half-restored values
  // back into the options.
  const QSignalBlocker blockResample(page_.ResampleSpin), blockDrizzle(page_.Drizzlefact),
      blockPixfrac(page_.Pixfrac);
  page_.ResampleSpin->setValue(options_.ResampleSpin_Value);
  page_.Drizzlefact->setValue(options_.Drizzlefact_Value);
  page_.Pixfrac->setValue(options_.Pixfrac_Value);
  ShowState();
}

// Each group item sets the two flags exclusively, and the fast method stays on only with no finer
// grid. The resample item goes through ResampledClick, which also clears the expanded canvas.
void FineGridControls::ResampleDrizzlegroupClick(int item) {
  options_.Resampled_Checked = item == kResampleItem;
  options_.Drizzling_Checked = item == kDrizzleItem;
  // The zones' fast method cannot place frames on a finer grid.
  options_.FastStack_Checked = item == kNoGrid;
  page_.FastStack->setChecked(options_.FastStack_Checked);
  if (item == kResampleItem)
    ResampledClick();
  else
    ShowState();
}

void FineGridControls::ResampledClick() {
  // Resampling also clears drizzling and the expanded stack, both in the options and on the box.
  if (options_.Resampled_Checked) {
    options_.Drizzling_Checked = false;
    options_.Expandstack_Checked = false;
    page_.Expandstack->setChecked(false);
  }
  options_.ResampleSpin_Value = page_.ResampleSpin->value();
  ShowState();
}

// Keeps the resampling factor within 1..4 and copies it to the drizzle factor. That box's
// valueChanged then runs ReadControls, which rereads every control into the options and syncs the
// optimizer.
void FineGridControls::ResampleSpinChange(double value) {
  options_.ResampleSpin_Value = std::clamp(value, 1.0, 4.0);
  page_.Drizzlefact->setValue(options_.ResampleSpin_Value);  // the spin box keeps it to 1..3
}

void FineGridControls::Drizzle2Click(bool checked) {
  options_.Drizzling_Checked = checked;
  // Ticking drizzle clears resampling; ShowState then moves the group to the drizzle item.
  if (checked) options_.Resampled_Checked = false;
  ShowState();
}

void FineGridControls::FastStackClick(bool checked) {
  // Only warns; the fast method stays ticked as the user left it.
  if (checked && (options_.Resampled_Checked || options_.Drizzling_Checked))
    NewMessagedlg(context_.ui, "WARNING",
                  "Drizzling/Resampling cannot be done using the Fast Method in multi-point "
                  "alignment",
                  "", false, mbOK, MsgKind::Information);
}

void FineGridControls::ShowRestartalign() {
  context_.pages.optimize.Restartalign->setVisible(!page_.Expandstack->isChecked() &&
                                                   !options_.Resampled_Checked &&
                                                   !options_.Drizzling_Checked);
}

void FineGridControls::ShowState() {
  // When both flags are set, the group shows drizzle, matching the priority SyncOptimizer gives
  // it.
  const int item = options_.Drizzling_Checked   ? kDrizzleItem
                   : options_.Resampled_Checked ? kResampleItem
                                                : kNoGrid;
  page_.ResampleDrizzlegroup->button(item)->setChecked(true);
  page_.Drizzle2->setChecked(options_.Drizzling_Checked);
  ShowRow(page_.ResampleMethod, options_.Resampled_Checked);
  ShowRow(page_.ResampleSpin, options_.Resampled_Checked);
  ShowRestartalign();
  SyncOptimizer();
}

}  // namespace kalvinor
