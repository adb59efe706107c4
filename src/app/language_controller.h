// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

#include <string>
#include <vector>

#include "app/translatable_texts.h"
#include "lang/language_file.h"

class QMainWindow;

namespace kalvinor {

struct AboutPage;
struct FormSettings;
struct Pages;
class QtUi;

// Writes the file's translation of every text in the table that the file has; a text it lacks
// stays as it is. Returns how many texts changed.
int ApplyLanguage(const LanguageFile& file, const std::vector<TranslatableText>& texts);

// The language a first start chooses: Russian for a Russian desktop, English otherwise.
std::string FirstLanguage(const QStringList& uiLanguages);

// Where language files are found, the user's own first: $XDG_DATA_HOME/kalvinor/languages, then
// the installation's share/kalvinor/languages (and the source tree's, for development runs).
QStringList LanguageFolders();
// The user's folder, where the translator's template is written.
std::string UserLanguageFolder();

// The About page's language settings: loads a language into the window's texts and its
// messages, and writes the translator's template.
class LanguageController : public QObject {
  Q_OBJECT
 public:
  LanguageController(QMainWindow* window, Pages& pages, FormSettings& settings, QtUi& ui);
  ~LanguageController() override;

  // Lists the languages found; before the stored choice is given back to the controls.
  void ListLanguages();
  // After the settings are back: a first start chooses a language and keeps loading it;
  // otherwise the stored language is loaded when `Autolanguage` asks for it.
  void Start();
  // The window's translatable texts as they are now.
  std::vector<TranslatableText> Texts() const;
  // The language file of the code in use, once loaded.
  const LanguageFile& Language() const { return language_; }

 public slots:
  void LanguageboxChange();
  void SpeedButton1Click();
  void ComboBox5Change(int item);
  void FontsizeChange(int size);

 private:
  QMainWindow* window_;
  Pages& pages_;
  AboutPage& about_;
  FormSettings& settings_;
  QtUi& ui_;
  LanguageFile language_;
};

}  // namespace kalvinor
