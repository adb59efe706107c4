// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QString>

#include <vector>

#include "lang/language_template.h"

class QMainWindow;
class QObject;

namespace kalvinor {

struct Pages;

// Which text of a control a language file line names, by its key's suffix.
enum class TextProperty {
  Caption,     // ".caption": label, button, check box, group box, menu item, tool window title
  Items,       // ".items": a combo box's items, a radio group's buttons
  Tabs,        // ".tabs": the tabs of a tab strip or a tabbed box
  BtnCaption,  // ".btncaption": a speed-bar button
  RowLabel,    // ".label": the label of a control's row in a form
  Hint,        // ".hint": the tooltip
};

// One translatable text of the window: the control, its key ("Alignbutton.caption") and its
// tag (page x 100 + option group; page 0 is the window's own strip, bars and tool windows).
struct TranslatableText {
  QPointer<QObject> target;
  QString key;
  TextProperty property;
  int tag;
};

// The window's table of translatable texts, in component order: every named control of the
// pages, the page strip, the speed bar, the status bar and the tool windows that shows a text
// with a letter in it, except the ones the program writes itself (frame counts, status
// panels, the language list). The language applier, the translator's template and the tests
// all go by it, so a control added to a page is translatable as soon as it has a name.
std::vector<TranslatableText> TranslatableTexts(QMainWindow* window, const Pages& pages);

// The text as a language file holds it (lists joined by ",", line breaks as "*").
QString TextValue(const TranslatableText& text);
// Writes a file's value into the control: texts get their line breaks back, lists rename the
// items they reach and never add or remove one (item indexes are stored settings).
void SetTextValue(const TranslatableText& text, const QString& value);

std::vector<TemplateEntry> TemplateEntries(const std::vector<TranslatableText>& texts);

}  // namespace kalvinor
