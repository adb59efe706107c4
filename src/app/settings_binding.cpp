// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_binding.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>

#include <cmath>
#include <string>

#include "common/form_settings.h"

namespace kalvinor {

namespace {

struct KeyParts {
  QString control;
  QString property;
};

// The key is split at its last underscore: "Subdirname_Text" gives control "Subdirname" and
// property "Text", and "A_B_C" gives "A_B" and "C". A key with no underscore yields empty parts,
// which the caller skips.
KeyParts Split(const std::string& key) {
  const auto underscore = key.rfind('_');
  if (underscore == std::string::npos) return {};
  return {QString::fromStdString(key.substr(0, underscore)),
          QString::fromStdString(key.substr(underscore + 1))};
}

// A radio group is a QGroupBox holding a QButtonGroup; its item index is the checked id.
QButtonGroup* RadioGroup(QWidget* widget) {
  // The first QButtonGroup found among the widget's children is used.
  return widget->findChild<QButtonGroup*>();
}

template <class Visit>
void ForEachBoundWidget(QWidget* window, Visit&& visit) {
  // Keys with no widget of that objectName in the window are skipped without notice.
  for (const FormSettingKey& key : FormSettingKeys()) {
    if (key.window >= 0) continue;  // tool window positions are placed by the windows
    const KeyParts parts = Split(key.key);
    if (parts.control.isEmpty()) continue;
    QWidget* widget = window->findChild<QWidget*>(parts.control);
    if (widget) visit(key, parts.property, widget);
  }
}

}  // namespace

// std::visit dispatches on the type of the key's member pointer, and WindowPosition int members
// are skipped. Booleans go to buttons, and strings go to combos by text or to line edits. Numbers
// go to a combo or radio index when the property is ItemIndex, and otherwise to a spin, real spin
// or slider.
void ApplySettingsToControls(const FormSettings& settings, QWidget* window) {
  ForEachBoundWidget(window, [&](const FormSettingKey& key, const QString& property, QWidget* w) {
    std::visit(
        [&](auto member) {
          using M = decltype(member);
          if constexpr (!std::is_same_v<M, int WindowPosition::*>) {
            const auto& value = settings.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
              if (auto* box = qobject_cast<QAbstractButton*>(w)) box->setChecked(value);
            } else if constexpr (std::is_same_v<T, std::string>) {
              if (auto* combo = qobject_cast<QComboBox*>(w)) {
                const int index = combo->findText(QString::fromStdString(value));
                // Text that is not among the combo's items leaves the combo unchanged.
                if (index >= 0) combo->setCurrentIndex(index);
              } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                edit->setText(QString::fromStdString(value));
              }
            } else if (property == "ItemIndex") {
              const int index = static_cast<int>(value);
              if (auto* combo = qobject_cast<QComboBox*>(w)) {
                // An index outside the combo's range is ignored. For a radio group the index is
                // the button's id, and an id with no button changes nothing.
                if (index >= 0 && index < combo->count()) combo->setCurrentIndex(index);
              } else if (QButtonGroup* group = RadioGroup(w)) {
                if (QAbstractButton* button = group->button(index)) button->setChecked(true);
              }
            } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
              // std::lround rounds half away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
              spin->setValue(static_cast<int>(std::lround(value)));
            } else if (auto* real = qobject_cast<QDoubleSpinBox*>(w)) {
              real->setValue(value);
            } else if (auto* slider = qobject_cast<QSlider*>(w)) {
              slider->setValue(static_cast<int>(std::lround(value)));
            }
          }
        },
        key.field);
  });
}

// This is the reverse of ApplySettingsToControls, using the same dispatch. A widget of a kind the
// field does not match leaves the stored value untouched.
void CollectSettingsFromControls(QWidget* window, FormSettings& settings) {
  ForEachBoundWidget(window, [&](const FormSettingKey& key, const QString& property, QWidget* w) {
    std::visit(
        [&](auto member) {
          using M = decltype(member);
          if constexpr (!std::is_same_v<M, int WindowPosition::*>) {
            auto& value = settings.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
              if (auto* box = qobject_cast<QAbstractButton*>(w)) value = box->isChecked();
            } else if constexpr (std::is_same_v<T, std::string>) {
              if (auto* combo = qobject_cast<QComboBox*>(w))
                value = combo->currentText().toStdString();
              else if (auto* edit = qobject_cast<QLineEdit*>(w))
                value = edit->text().toStdString();
            } else if (property == "ItemIndex") {
              if (auto* combo = qobject_cast<QComboBox*>(w)) {
                value = static_cast<T>(combo->currentIndex());
              } else if (QButtonGroup* group = RadioGroup(w)) {
                // When no radio button is checked, checkedId() is -1, and that is stored as it is.
                value = static_cast<T>(group->checkedId());
              }
            } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
              value = static_cast<T>(spin->value());
            } else if (auto* real = qobject_cast<QDoubleSpinBox*>(w)) {
              value = static_cast<T>(real->value());
            } else if (auto* slider = qobject_cast<QSlider*>(w)) {
              value = static_cast<T>(slider->value());
            }
          }
        },
        key.field);
  });
}

}  // namespace kalvinor
