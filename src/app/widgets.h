// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QWidget;

namespace kalvinor {

// Small builders that give every control its objectName, the name settings and tests use.
QCheckBox* AddCheck(QBoxLayout* layout, const char* name, const QString& caption);
QPushButton* AddButton(QBoxLayout* layout, const char* name, const QString& caption);
QSpinBox* AddSpin(QFormLayout* layout, const char* name, const QString& caption, int minimum,
                  int maximum, int value);
QDoubleSpinBox* AddRealSpin(QFormLayout* layout, const char* name, const QString& caption,
                            double minimum, double maximum, double step, double value);
QComboBox* AddCombo(QFormLayout* layout, const char* name, const QString& caption,
                    const QStringList& items);
// A group of radio buttons whose ids are the item indexes, in a titled box named `name` (the
// group's parent).
QButtonGroup* AddRadioGroup(QBoxLayout* layout, const char* name, const QString& caption,
                            const QStringList& items, int columns = 1);
// A titled group box with a vertical layout, added to layout.
QGroupBox* AddGroup(QBoxLayout* layout, const char* name, const QString& caption);

// The file a save dialog named `name` was accepted with, or empty. The writer behind it asks
// about an existing file in its own words, so the dialog does not. `proposed` is a file to
// offer, or a folder to start in.
QString AskSaveFile(QWidget* parent, const QString& caption, const char* name,
                    const QString& filter, const QString& suffix, const QString& proposed = {});
// The existing file an open dialog named `name` was accepted with, or empty.
QString AskOpenFile(QWidget* parent, const QString& caption, const char* name,
                    const QStringList& filters, const QString& suffix);

}  // namespace kalvinor
