// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/language_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>

#include "app/pages.h"
#include "app/qt_ui.h"
#include "common/form_settings.h"
#include "common/paths.h"
#include "lang/charsets.h"
#include "lang/language_template.h"

namespace kalvinor {

int ApplyLanguage(const LanguageFile& file, const std::vector<TranslatableText>& texts) {
  // A text is skipped when the file has no translation for its key or when the text has no target
  // widget.
  int applied = 0;
  for (const TranslatableText& text : texts) {
    const std::string value = file.Translation(text.key.toStdString());
    if (value.empty() || !text.target) continue;
    SetTextValue(text, QString::fromStdString(value));
    ++applied;
  }
  return applied;
}

std::string FirstLanguage(const QStringList& uiLanguages) {
  // Only the first desktop language is checked. Any "ru" prefix, such as "ru-RU", selects
  // "lang_ru".
  const bool russian = !uiLanguages.isEmpty() && uiLanguages.front().startsWith("ru");
  return russian ? "lang_ru" : "lang_en";
}

std::string UserLanguageFolder() {
  return DataDir() + "/languages";
}

QStringList LanguageFolders() {
  // The user's folder comes first, and LanguageboxChange loads from the first folder that has the
  // file, so a user's copy overrides the installed one.
  QStringList folders = {QString::fromStdString(UserLanguageFolder()),
                         QCoreApplication::applicationDirPath() + "/../share/kalvinor/languages"};
#ifdef KALVINOR_SOURCE_LANGUAGES
  // This extra folder is added only when the build defines the macro.
  folders << KALVINOR_SOURCE_LANGUAGES;
#endif
  return folders;
}

LanguageController::LanguageController(QMainWindow* window, Pages& pages, FormSettings& settings,
                                       QtUi& ui)
    : window_(window), pages_(pages), about_(pages.about), settings_(settings), ui_(ui) {
  // Only a choice by the user loads a language; restoring the stored text does not.
  connect(about_.Languagebox, &QComboBox::textActivated, this,
          &LanguageController::LanguageboxChange);
  connect(about_.Speedbutton1, &QPushButton::clicked, this, &LanguageController::SpeedButton1Click);
  connect(about_.ComboBox5, &QComboBox::activated, this, &LanguageController::ComboBox5Change);
  connect(about_.Fontsize, &QSpinBox::valueChanged, this, &LanguageController::FontsizeChange);
  // The lambda captures this; the destructor clears the translator so that ui_ never calls into a
  // destroyed controller.
  ui_.SetTranslator([this](const std::string& text) { return language_.Message(text); });
}

LanguageController::~LanguageController() {
  ui_.SetTranslator(nullptr);
}

std::vector<TranslatableText> LanguageController::Texts() const {
  return TranslatableTexts(window_, pages_);
}

void LanguageController::ListLanguages() {
  std::vector<std::string> folders;
  for (const QString& folder : LanguageFolders()) folders.push_back(folder.toStdString());
  // Signals are blocked while the list is emptied and refilled, so no handler sees a partial list.
  const QSignalBlocker block(about_.Languagebox);
  about_.Languagebox->clear();
  for (const std::string& code : LanguageCodes(folders))
    about_.Languagebox->addItem(QString::fromStdString(code));
}

void LanguageController::Start() {
  // An empty stored choice marks a first start. The locale picks the language and Autolanguage is
  // checked, so this start and later ones load it; uiLanguages of ["ru-RU"] store "lang_ru".
  if (settings_.Languagebox_Text.empty()) {
    settings_.Languagebox_Text = FirstLanguage(QLocale::system().uiLanguages());
    settings_.Autolanguage_Checked = true;
    about_.Autolanguage->setChecked(true);
  }
  if (!about_.Autolanguage->isChecked()) return;
  const int item = about_.Languagebox->findText(QString::fromStdString(settings_.Languagebox_Text));
  // A stored code that is not in the list (no file was found for it) loads nothing.
  if (item < 0) return;
  // The index is set with signals blocked, and the load is then called directly, once.
  const QSignalBlocker block(about_.Languagebox);
  about_.Languagebox->setCurrentIndex(item);
  LanguageboxChange();
}

void LanguageController::LanguageboxChange() {
  const QString code = about_.Languagebox->currentText();
  if (code.isEmpty()) return;
  for (const QString& folder : LanguageFolders()) {
    const QString path = folder + "/" + code + ".txt";
    // The first folder that holds "<code>.txt" wins. A read failure there returns at once, without
    // trying later folders, and keeps the previous language.
    if (!QFileInfo(path).isFile()) continue;
    LanguageFile file;
    if (!ReadLanguageFile(path.toStdString(), code.toStdString(), file).ok()) return;
    language_ = std::move(file);
    ApplyLanguage(language_, Texts());
    about_.charset1->setText(QString::number(language_.charset));
    // The choice is stored only after a successful load; if no folder has the file, nothing
    // changes.
    settings_.Languagebox_Text = code.toStdString();
    return;
  }
}

void LanguageController::SpeedButton1Click() {
  // The template takes the current code's name and goes to the user's folder. Status field 3 shows
  // either that folder or the failure reason.
  const Status written =
      WriteTemplate(UserLanguageFolder(), about_.Languagebox->currentText().toStdString(),
                    TemplateEntries(Texts()));
  ui_.SetStatus(3, written.ok() ? "Template written to " + UserLanguageFolder() : written.reason());
}

void LanguageController::ComboBox5Change(int item) {
  // The index is checked against kCharsetItems; an emptied combo reports −1 and changes nothing.
  if (item >= 0 && item < static_cast<int>(std::size(kCharsetItems)))
    about_.charset1->setText(QString::number(kCharsetItems[item].charset));
}

void LanguageController::FontsizeChange(int size) {
  QFont font = window_->font();
  // A pixel size is set on the main window's font, which the window then passes on to its
  // children.
  font.setPixelSize(size);
  window_->setFont(font);
}

}  // namespace kalvinor
