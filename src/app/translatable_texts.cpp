// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/translatable_texts.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QRadioButton>
#include <QSet>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>

#include "app/pages.h"
#include "lang/language_file.h"

namespace kalvinor {

namespace {

// Texts the program writes as it works: a translation would only be overwritten.
const QSet<QString>& Untranslated() {
  // Matched against object names, and for form rows against the field's name, so a row label is
  // also skipped when its field is listed.
  static const QSet<QString> names = {"Languagebox",
                                      "Frames",
                                      "Framelabel",
                                      "Stacklabel",
                                      "RxLabel4",
                                      "RxLabel5",
                                      "Label22",
                                      "Panel0",
                                      "Panel1",
                                      "Panel2",
                                      "Panel3",
                                      "Huelabel",
                                      "logolabel",
                                      "Saturationlabel",
                                      "Lightnesslabel",
                                      "Croppedarea",
                                      "Waveletcentrelabel",
                                      "UseFramesign"};
  return names;
}

// Page 0: the window's own parts, each a group of its own; tool windows from 10 on.
enum WindowGroup {
  kCharsetGroup = 1,
  kStripGroup = 2,
  kSpeedBarGroup = 3,
  kStatusGroup = 4,
  kFirstToolWindowGroup = 10
};

// Texts with no letter (numbers, symbols, empty strings) are never collected.
bool HasLetter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

QString Suffix(TextProperty property) {
  switch (property) {
    case TextProperty::Caption:
      return ".caption";
    case TextProperty::Items:
      return ".items";
    case TextProperty::Tabs:
      return ".tabs";
    case TextProperty::BtnCaption:
      return ".btncaption";
    case TextProperty::RowLabel:
      return ".label";
    case TextProperty::Hint:
      return ".hint";
  }
  return {};
}

// The radio items of a box are the buttons of the QButtonGroup it owns directly. A group owned
// further down is not found.
QButtonGroup* RadioGroupOf(const QObject* box) {
  return box->findChild<QButtonGroup*>(QString(), Qt::FindDirectChildrenOnly);
}

QStringList Items(const QObject* target) {
  QStringList items;
  if (auto* combo = qobject_cast<const QComboBox*>(target)) {
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  } else if (QButtonGroup* group = RadioGroupOf(target)) {
    // Button ids are read from 0 upward until one is missing, so the items must have ids 0, 1, 2…
    // without gaps. A gap ends the list there.
    for (int id = 0; group->button(id); ++id) items << group->button(id)->text();
  } else if (auto* tabs = qobject_cast<const QTabWidget*>(target)) {
    for (int i = 0; i < tabs->count(); ++i) items << tabs->tabText(i);
  } else if (auto* bar = qobject_cast<const QTabBar*>(target)) {
    for (int i = 0; i < bar->count(); ++i) items << bar->tabText(i);
  }
  return items;
}

// Indexes past the control's items are ignored, so a longer list from a file never adds items.
void SetItem(QObject* target, int i, const QString& text) {
  if (auto* combo = qobject_cast<QComboBox*>(target)) {
    if (i < combo->count()) combo->setItemText(i, text);
  } else if (QButtonGroup* group = RadioGroupOf(target)) {
    if (QAbstractButton* button = group->button(i)) button->setText(text);
  } else if (auto* tabs = qobject_cast<QTabWidget*>(target)) {
    if (i < tabs->count()) tabs->setTabText(i, text);
  } else if (auto* bar = qobject_cast<QTabBar*>(target)) {
    if (i < bar->count()) bar->setTabText(i, text);
  }
}

// Tried in order: label, button, group box, action, then a top-level window's title. Anything else
// has no caption and gives an empty string.
QString Caption(const QObject* target) {
  if (auto* label = qobject_cast<const QLabel*>(target)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(target)) return button->text();
  if (auto* box = qobject_cast<const QGroupBox*>(target)) return box->title();
  if (auto* action = qobject_cast<const QAction*>(target)) return action->text();
  if (auto* widget = qobject_cast<const QWidget*>(target); widget && widget->isWindow())
    return widget->windowTitle();
  return {};
}

void SetCaption(QObject* target, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(target))
    label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(target))
    button->setText(text);
  else if (auto* box = qobject_cast<QGroupBox*>(target))
    box->setTitle(text);
  else if (auto* action = qobject_cast<QAction*>(target))
    action->setText(text);
  else if (auto* widget = qobject_cast<QWidget*>(target); widget && widget->isWindow())
    widget->setWindowTitle(text);
}

// Collects the texts of one part of the window, each control in the group `groupOf` gives.
class Collector {
 public:
  explicit Collector(std::vector<TranslatableText>& texts) : texts_(texts) {}

  // Works in two passes. First it maps each unnamed form-row label to the name of its named field.
  // It then walks the root and all its descendants, adding a ".label" key for each mapped label
  // under the field's name. Every other named object is handled as a control.
  template <class GroupOf>
  void Collect(QObject* root, GroupOf groupOf) {
    QHash<QObject*, QString> rowLabels;
    for (QFormLayout* form : root->findChildren<QFormLayout*>())
      for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
        if (label && field && label->widget() && field->widget() &&
            label->widget()->objectName().isEmpty() && !field->widget()->objectName().isEmpty())
          rowLabels.insert(label->widget(), field->widget()->objectName());
      }
    QList<QObject*> objects = root->findChildren<QObject*>();
    // The root comes first, so a tool window's own title is collected along with its controls.
    objects.prepend(root);
    for (QObject* object : objects) {
      if (auto it = rowLabels.find(object); it != rowLabels.end()) {
        const QString text = static_cast<QLabel*>(object)->text();
        if (HasLetter(text) && !Untranslated().contains(*it))
          Add(object, *it, TextProperty::RowLabel, groupOf(object));
        continue;
      }
      const QString name = object->objectName();
      // Qt's own parts (a tabbed box's tab bar) go by their owner's name.
      if (name.isEmpty() || name.startsWith("qt_") || Untranslated().contains(name)) continue;
      // "charset1" is always put in the charset group, whatever part of the window it sits in.
      const int tag = name == "charset1" ? kCharsetGroup : groupOf(object);
      AddControl(object, name, tag);
      if (auto* widget = qobject_cast<QWidget*>(object); widget && HasLetter(widget->toolTip()))
        Add(object, name, TextProperty::Hint, tag);
    }
  }

 private:
  void Add(QObject* target, const QString& name, TextProperty property, int tag) {
    texts_.push_back({target, name + Suffix(property), property, tag});
  }

  // Actions get ".btncaption" when their parent is a toolbar and ".caption" otherwise. Combo boxes
  // and tab controls get their item list. Captions are taken only from labels, buttons, group
  // boxes and windows. "charset1" gets a caption even when it has no letter. A group box that owns
  // radio buttons gets ".items" as well as its title.
  void AddControl(QObject* object, const QString& name, int tag) {
    if (auto* action = qobject_cast<QAction*>(object)) {
      if (!HasLetter(action->text())) return;
      const bool onBar = qobject_cast<QToolBar*>(action->parent());
      Add(object, name, onBar ? TextProperty::BtnCaption : TextProperty::Caption, tag);
      return;
    }
    if (qobject_cast<QComboBox*>(object) || qobject_cast<QTabWidget*>(object) ||
        qobject_cast<QTabBar*>(object)) {
      if (HasLetter(Items(object).join("")))
        Add(object, name,
            qobject_cast<QComboBox*>(object) ? TextProperty::Items : TextProperty::Tabs, tag);
      return;
    }
    // A radio button of a titled group is one of the group's items.
    if (auto* radio = qobject_cast<QRadioButton*>(object);
        radio && radio->group() && qobject_cast<QGroupBox*>(radio->group()->parent()))
      return;
    const bool window = qobject_cast<QWidget*>(object) && static_cast<QWidget*>(object)->isWindow();
    if (!qobject_cast<QLabel*>(object) && !qobject_cast<QAbstractButton*>(object) &&
        !qobject_cast<QGroupBox*>(object) && !window)
      return;
    if (HasLetter(Caption(object)) || name == "charset1")
      Add(object, name, TextProperty::Caption, tag);
    if (qobject_cast<QGroupBox*>(object) && RadioGroupOf(object) &&
        HasLetter(Items(object).join("")))
      Add(object, name, TextProperty::Items, tag);
  }

  std::vector<TranslatableText>& texts_;
};

// The option group of a control on a page: its innermost group box, tab or tabbed box; 0 for
// the page's own buttons. Groups are numbered in the order they are met.
class PageGroups {
 public:
  // Walks from the object up toward the page. The first ancestor (or the object itself) that is a
  // group box, a tabbed box or a tab page gives the group. A tab page's parent is the tabbed box's
  // internal stack, so its grandparent is the QTabWidget. Numbers run 1, 2, 3… in the order groups
  // are first met, capped at 99 so they stay inside the page's hundred. Example: the third group
  // met on the Stack page (i = 2) is tagged 300 + 3 = 303.
  explicit PageGroups(QWidget* page) : page_(page) {}
  int operator()(QObject* object) {
    for (QObject* o = object; o && o != page_; o = o->parent()) {
      const bool tab = o->parent() && qobject_cast<QTabWidget*>(o->parent()->parent());
      if (!qobject_cast<QGroupBox*>(o) && !qobject_cast<QTabWidget*>(o) && !tab) continue;
      if (!numbers_.contains(o)) numbers_.insert(o, std::min<int>(numbers_.size() + 1, 99));
      return numbers_.value(o);
    }
    return 0;
  }

 private:
  QWidget* page_;
  QHash<QObject*, int> numbers_;
};

// A language file loses the blanks round its values; a text that reads the same but for them
// keeps its own, which widen tabs and buttons the way the window was laid out.
bool SameButForBlanks(const QString& shown, const QString& value) {
  return shown.trimmed() == value.trimmed();
}

}  // namespace

// The order of the calls is the order of the table: strip, speed bar, status bar, the six pages,
// then the tool windows.
std::vector<TranslatableText> TranslatableTexts(QMainWindow* window, const Pages& pages) {
  std::vector<TranslatableText> texts;
  Collector collect(texts);
  collect.Collect(pages.Tabpages, [](QObject*) { return int(kStripGroup); });
  collect.Collect(pages.speedBar.bar, [](QObject*) { return int(kSpeedBarGroup); });
  collect.Collect(window->statusBar(), [](QObject*) { return int(kStatusGroup); });
  const QWidget* const pageList[] = {pages.align.page,    pages.optimize.page, pages.stack.page,
                                     pages.wavelets.page, pages.final.page,    pages.about.page};
  for (int i = 0; i < 6; ++i) {
    QWidget* page = const_cast<QWidget*>(pageList[i]);
    PageGroups groups(page);
    // A page's tag is (page index + 1) x 100 plus its group. For example, a plain button on the
    // first page with no group is tagged 100.
    collect.Collect(page, [&groups, i](QObject* o) { return (i + 1) * 100 + groups(o); });
  }
  int toolWindow = kFirstToolWindowGroup;
  // Tool windows are the main window's direct children that are themselves windows. They are
  // tagged 10, 11, … in the order found. Once 99 is used, the rest are skipped.
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isWindow() || toolWindow > 99) continue;
    const int tag = toolWindow++;
    collect.Collect(child, [tag](QObject*) { return tag; });
  }
  return texts;
}

QString TextValue(const TranslatableText& text) {
  // A control already destroyed leaves the QPointer null and gives an empty value.
  if (!text.target) return {};
  QString value;
  switch (text.property) {
    case TextProperty::Items:
    case TextProperty::Tabs:
      value = Items(text.target).join(",");
      break;
    case TextProperty::Hint:
      value = static_cast<QWidget*>(text.target.data())->toolTip();
      break;
    default:
      value = Caption(text.target);
  }
  return QString::fromStdString(StarLineBreaks(value.toStdString()));
}

// List values are split into items by SplitList and written by index. Empty items, and items equal
// to the shown text but for surrounding blanks, are left alone, so the control keeps its own
// spacing. Hints are always written. Captions are written only when they differ beyond blanks.
void SetTextValue(const TranslatableText& text, const QString& value) {
  if (!text.target) return;
  const std::string utf8 = value.toStdString();
  switch (text.property) {
    case TextProperty::Items:
    case TextProperty::Tabs: {
      const std::vector<std::string> items = SplitList(utf8);
      const QStringList shown = Items(text.target);
      for (size_t i = 0; i < items.size(); ++i) {
        const QString item = QString::fromStdString(items[i]);
        if (!item.isEmpty() && !SameButForBlanks(shown.value(static_cast<int>(i)), item))
          SetItem(text.target, static_cast<int>(i), item);
      }
      break;
    }
    case TextProperty::Hint:
      static_cast<QWidget*>(text.target.data())
          ->setToolTip(QString::fromStdString(ExpandStars(utf8)));
      break;
    default: {
      const QString caption = QString::fromStdString(ExpandStars(utf8));
      if (!SameButForBlanks(Caption(text.target), caption)) SetCaption(text.target, caption);
    }
  }
}

// One entry per text, in the table's order, carrying its tag, key and the text the control shows
// now.
std::vector<TemplateEntry> TemplateEntries(const std::vector<TranslatableText>& texts) {
  std::vector<TemplateEntry> entries;
  for (const TranslatableText& text : texts)
    entries.push_back({text.tag, text.key.toStdString(), TextValue(text).toStdString()});
  return entries;
}

}  // namespace kalvinor
