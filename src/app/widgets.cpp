// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets.h"

#include <QFileDialog>
#include <QFileInfo>

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace kalvinor {

// The control is created without a parent; adding it to the layout reparents it to the widget the
// layout is installed on, so that widget owns the returned pointer, not the caller.
QCheckBox* AddCheck(QBoxLayout* layout, const char* name, const QString& caption) {
  auto* box = new QCheckBox(caption);
  box->setObjectName(name);
  layout->addWidget(box);
  return box;
}

QPushButton* AddButton(QBoxLayout* layout, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  layout->addWidget(button);
  return button;
}

QSpinBox* AddSpin(QFormLayout* layout, const char* name, const QString& caption, int minimum,
                  int maximum, int value) {
  auto* spin = new QSpinBox;
  spin->setObjectName(name);
  // The range is set before the value, because a QSpinBox starts at 0..99: with minimum 0, maximum
  // 500 and value 150, setting the value first would clamp it to 99.
  spin->setRange(minimum, maximum);
  spin->setValue(value);
  layout->addRow(caption, spin);
  return spin;
}

QDoubleSpinBox* AddRealSpin(QFormLayout* layout, const char* name, const QString& caption,
                            double minimum, double maximum, double step, double value) {
  auto* spin = new QDoubleSpinBox;
  spin->setObjectName(name);
  // The range comes first for the same reason as in AddSpin, since a QDoubleSpinBox starts at
  // 0..99.99 and would clamp an earlier value.
  spin->setRange(minimum, maximum);
  spin->setSingleStep(step);
  spin->setValue(value);
  layout->addRow(caption, spin);
  return spin;
}

QComboBox* AddCombo(QFormLayout* layout, const char* name, const QString& caption,
                    const QStringList& items) {
  auto* combo = new QComboBox;
  combo->setObjectName(name);
  // Adding items to an empty combo makes the first one current, so the combo starts at index 0, or
  // at -1 when `items` is empty.
  combo->addItems(items);
  layout->addRow(caption, combo);
  return combo;
}

QButtonGroup* AddRadioGroup(QBoxLayout* layout, const char* name, const QString& caption,
                            const QStringList& items, int columns) {
  auto* box = new QGroupBox(caption);
  box->setObjectName(name);
  auto* grid = new QGridLayout(box);
  // The group is a child of the box, so it is destroyed with the box; no radio starts checked.
  auto* group = new QButtonGroup(box);
  for (int i = 0; i < items.size(); ++i) {
    auto* radio = new QRadioButton(items[i]);
    // The radios are named after the box and their index: with name "mode" they are "mode_0",
    // "mode_1" and so on.
    radio->setObjectName(QString("%1_%2").arg(name).arg(i));
    group->addButton(radio, i);
    // The grid fills row by row and `columns` must be positive: with two columns and five items,
    // item 3 lands in row 1, column 1 and item 4 in row 2, column 0.
    grid->addWidget(radio, i / columns, i % columns);
  }
  layout->addWidget(box);
  return group;
}

QGroupBox* AddGroup(QBoxLayout* layout, const char* name, const QString& caption) {
  auto* box = new QGroupBox(caption);
  box->setObjectName(name);
  // A layout built with the box as parent installs itself on it; callers reach it through
  // box->layout().
  new QVBoxLayout(box);
  layout->addWidget(box);
  return box;
}

QString AskSaveFile(QWidget* parent, const QString& caption, const char* name,
                    const QString& filter, const QString& suffix, const QString& proposed) {
  QFileDialog dialog(parent, caption);
  dialog.setObjectName(name);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilter(filter);
  dialog.setDefaultSuffix(suffix);
  // An empty `proposed` is not a folder and skips both branches, so the dialog keeps its own
  // starting folder.
  if (QFileInfo(proposed).isDir())
    dialog.setDirectory(proposed);
  else if (!proposed.isEmpty())
    dialog.selectFile(proposed);
  // A cancelled dialog, or an accepted one with no selection, gives an empty string, because
  // value(0) of an empty list is empty.
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString AskOpenFile(QWidget* parent, const QString& caption, const char* name,
                    const QStringList& filters, const QString& suffix) {
  QFileDialog dialog(parent, caption);
  dialog.setObjectName(name);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(suffix);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

}  // namespace kalvinor
