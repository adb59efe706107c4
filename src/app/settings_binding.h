// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace kalvinor {

struct FormSettings;

// Stored settings live in FormSettings under the key "Control_Property"; the window's widget of
// that objectName shows them. These two loops move every stored value between the two, so a
// widget added with the right name is persisted without further code.
void ApplySettingsToControls(const FormSettings& settings, QWidget* window);
void CollectSettingsFromControls(QWidget* window, FormSettings& settings);

}  // namespace kalvinor
