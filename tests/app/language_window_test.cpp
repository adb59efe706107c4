// SPDX-License-Identifier: GPL-3.0-or-later
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <set>

#include "app/app_test_support.h"
#include "app/language_controller.h"
#include "app/translatable_texts.h"
#include "common/atomic_file.h"
#include "common/form_settings.h"
#include "lang/language_template.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

// Checks the window's translation through the real window. Each fixture test builds a fresh window
// in SetUp and switches language by picking an entry in the language box. It then compares
// captions, combo items, message texts and written template files with the expected texts.
// ShippedFile looks up a language file by code in the folders LanguageFolders returns and gives
// the first existing path, or an empty string when none has it. The fixture's helpers read the
// current translatable texts, look one up by key and grab every page as a screenshot. Other tests
// feed in a malformed language file and check the first-start choice made from the desktop's
// language list.
std::string ShippedFile(const std::string& code) {
  for (const QString& folder : LanguageFolders()) {
    const QString path = folder + "/" + QString::fromStdString(code) + ".txt";
    if (QFile::exists(path)) return path.toStdString();
  }
  return {};
}

class LanguageWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    window_ = std::make_unique<MainWindow>(QStringList{});
    window_->FormCreate();
    window_->show();
  }
  // Asks the language controller afresh on each call, so the list reflects whatever captions the
  // window shows at that moment.
  std::vector<TranslatableText> Texts() { return window_->language()->Texts(); }
  // Picks a language the way a user does, by its code as the box lists it; fails the test when the
  // code is not among the items.
  void Choose(const QString& code) {
    auto* box = Find<QComboBox>("Languagebox");
    const int item = box->findText(code);
    ASSERT_GE(item, 0) << code.toStdString();
    box->setCurrentIndex(item);
    // Qt emits textActivated only for a user's choice, not for setCurrentIndex, so the signal is
    // raised by hand to reach the language switch.
    emit box->textActivated(code);
  }
  // Returns the shown value of the text with this key; an unknown key fails the test and yields an
  // empty string.
  QString Text(const char* key) {
    for (const TranslatableText& text : Texts())
      if (text.key == key) return TextValue(text);
    ADD_FAILURE() << "no text " << key;
    return {};
  }
  // Every page in turn, grabbed as `prefix`_pageN.png.
  void GrabPages(const std::string& prefix) {
    // The page count comes from the tab strip, so a page added to the strip is grabbed without
    // changing this loop.
    auto* strip = Find<QTabBar>("Tabpages");
    session().Progress.PageLimit = kAboutPage;  // every page may be shown
    for (int page = 0; page < strip->count(); ++page) {
      window_->ShowPage(page);
      EXPECT_TRUE(Screenshot(window_.get(), prefix + "_page" + std::to_string(page + 1) + ".png"));
    }
    // Leaves the window on the align page so later steps start from the page a fresh window shows.
    window_->ShowPage(kAlignPage);
  }
};

// A translatable text that the English file lacks stays Russian in an English window.
TEST_F(LanguageWindowTest, EveryTextOfTheWindowHasAnEnglishEntry) {
  // Parses the shipped English file so that every key the window offers can be looked up in it.
  LanguageFile english;
  ASSERT_TRUE(Ok(ReadLanguageFile(ShippedFile("lang_en"), "lang_en", english)));
  const std::vector<TranslatableText> texts = Texts();
  EXPECT_GT(texts.size(), 200u);
  // Collects every object a key reaches, so the scan below can tell which Cyrillic captions have
  // no key.
  std::set<QObject*> listed;
  for (const TranslatableText& text : texts) {
    listed.insert(text.target);
    EXPECT_FALSE(english.Translation(text.key.toStdString()).empty())
        << text.key.toStdString() << " =" << TextValue(text).toStdString();
  }
  // A text no key reaches cannot be translated at all: every control showing words has a name.
  const QRegularExpression cyrillic("[А-Яа-яЁё]");
  // Scans every widget for Russian words; only labels, buttons and group boxes have their caption
  // read, other widgets keep an empty string and are skipped.
  for (QWidget* widget : window_->findChildren<QWidget*>()) {
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(widget))
      shown = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
      shown = button->text();
    else if (auto* box = qobject_cast<QGroupBox*>(widget))
      shown = box->title();
    // Widgets with no Cyrillic in them, or already reached by a key, need no further check.
    if (!shown.contains(cyrillic) || listed.count(widget)) continue;
    // A radio button counts as covered when its parent is the listed object, since the group's key
    // translates its items.
    if (auto* radio = qobject_cast<QAbstractButton*>(widget);
        radio && listed.count(radio->parent()))
      continue;  // an item of a listed radio group
    // A tool button that shows a listed action is covered through that action's key.
    if (auto* tool = qobject_cast<QToolButton*>(widget);
        tool && tool->defaultAction() && listed.count(tool->defaultAction()))
      continue;  // a speed-bar button shows its listed action
    ADD_FAILURE() << "untranslatable: " << widget->metaObject()->className() << " \""
                  << shown.toStdString() << "\" in "
                  << widget->parent()->objectName().toStdString();
  }
}

TEST_F(LanguageWindowTest, SwitchesToEnglishAndBack) {
  // The Russian caption is read before switching, so the switch back can be checked against it.
  const QString russian = Text("Alignbutton.caption");
  Choose("lang_en");
  EXPECT_EQ(Button("Alignbutton")->text(), "Align");
  EXPECT_EQ(Find<QTabBar>("Tabpages")->tabText(2), "Stack");
  EXPECT_EQ(Find<QComboBox>("QualityMethodCombo")->count(), 5);  // renamed, never refilled
  EXPECT_FALSE(Button("Alignbutton")->isEnabled());              // a caption, nothing else
  // The label follows the chosen language file: it shows 1 here and 204 after the switch back.
  EXPECT_EQ(Find<QLabel>("charset1")->text(), "1");
  EXPECT_EQ(window_->settings().Languagebox_Text, "lang_en");
  // Messages follow the language.
  NextMessage question;
  // The reply is armed before the call that opens the question, because the question is modal and
  // would otherwise block.
  question.Answer("No");
  window_->CancelButtonClick();
  EXPECT_EQ(question.text.toStdString(), "Do you want to cancel?");
  GrabPages("english");
  // So do the texts the program writes itself: the colour box's caption once a source opens.
  QImage frame(64, 48, QImage::Format_Grayscale8);
  QStringList files;
  for (int n = 0; n < 2; ++n) {
    frame.fill(60 + 40 * n);
    files << QString::fromStdString(dir_.File("frame_000" + std::to_string(n) + ".png"));
    ASSERT_TRUE(frame.save(files.back()));
  }
  ASSERT_TRUE(window_->sources()->OpenFiles(files, false));
  EXPECT_EQ(Button("Colourstack")->text().trimmed(), "Colour");

  Choose("lang_ru");
  EXPECT_EQ(Button("Alignbutton")->text(), russian);
  EXPECT_EQ(Find<QLabel>("charset1")->text(), "204");
  NextMessage again;
  again.Answer("No");
  window_->CancelButtonClick();
  EXPECT_EQ(again.text.toStdString(), "Хотите отменить ?      ");
}

// The template holds every text as the window shows it; applied, it changes nothing, and a
// caption of three lines comes back whole.
TEST_F(LanguageWindowTest, TemplateRoundTripsTheWindowsTexts) {
  Button("Alignbutton")->setText("one\ntwo\nthree");
  auto* box = Find<QComboBox>("Languagebox");
  // With no language chosen, the speed button writes only caplist.txt, the list of keys, and no
  // numbered language file.
  box->setCurrentIndex(-1);
  window_->language()->SpeedButton1Click();
  const std::string folder = UserLanguageFolder();
  std::string caplist;
  ASSERT_TRUE(Ok(ReadWholeFile(folder + "/caplist.txt", caplist)));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "/1.txt")));
  EXPECT_NE(caplist.find("debayergroup.items\n"), std::string::npos);

  // With a language chosen, the same button writes that language's template as lang_ru1.txt.
  box->setCurrentIndex(box->findText("lang_ru"));
  window_->language()->SpeedButton1Click();
  std::string text;
  ASSERT_TRUE(Ok(ReadWholeFile(folder + "/lang_ru1.txt", text)));
  // Keys are padded to a fixed column before " =": the 18-character key gets 32 spaces, and the
  // 19-character Alignbutton.caption gets 31, both reaching column 50.
  const std::string pad(50 - std::string("debayergroup.items").size(), ' ');
  EXPECT_NE(text.find("debayergroup.items" + pad + " =GR,RG,BG,GB\n"), std::string::npos);
  // Line breaks inside a caption are written as '*', so the three-line caption stays on one
  // template line.
  EXPECT_NE(text.find("Alignbutton.caption" + std::string(31, ' ') + " =one*two*three\n"),
            std::string::npos);

  std::vector<std::pair<QString, QString>> before;
  for (const TranslatableText& t : Texts()) before.emplace_back(t.key, TextValue(t));
  // The caption is changed before applying so that the template, not the earlier state, has to
  // bring the three lines back.
  Button("Alignbutton")->setText("changed");
  // More than 200 texts are expected to be applied from the template.
  EXPECT_GT(ApplyLanguage(ParseLanguageFile(text, "lang_ru"), Texts()), 200);
  EXPECT_EQ(Button("Alignbutton")->text(), "one\ntwo\nthree");
  std::vector<std::pair<QString, QString>> after;
  for (const TranslatableText& t : Texts()) after.emplace_back(t.key, TextValue(t));
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(after[i].second.toStdString(), before[i].second.toStdString())
        << after[i].first.toStdString();
}

// A file may name only texts: a line for any other property, a value that is not text or an
// absurd list changes nothing else, and the good lines around them still apply.
TEST_F(LanguageWindowTest, HostileFileChangesOnlyTexts) {
  // The file mixes lines for properties other than texts, an overlong item list, a list of 500
  // commas, a list longer than its combo and a caption of control characters, all in one section.
  std::string bytes =
      "[Translations]\n"
      "Alignbutton.enabled = true\nAlignbutton.visible = false\nAlignbutton.font = 12\n"
      "MainForm.caption = Hijacked\nTabpages.currentindex = 3\n"
      "QualityMethodCombo.items = " +
      std::string(3000, 'x') +
      "\n"
      "ComboBox5.items = " +
      QString(",").repeated(500).toStdString() +
      "\n"
      "Multistackmode.items = a,b,c,d,e,f,g,h,i,j,k,l,m\n"
      "Stackbutton.caption = \x01\x02\x03\n";
  // Adds 2048 bytes of binary junk; 131 is odd, so i*131 mod 256 runs through all 256 byte values
  // in each block of 256 (i = 1 gives 131, i = 2 gives 6).
  for (int i = 0; i < 2048; ++i) bytes += static_cast<char>((i * 131) % 256);
  // A second section after the junk holds the only plainly good line, which must still be applied.
  bytes += "\n[Translations]\nSetlimitbutton.caption = Limit\n";
  const std::string folder = UserLanguageFolder();
  ASSERT_TRUE(EnsureDir(folder));
  ASSERT_TRUE(Ok(WriteFileAtomically(folder + "/lang_zz.txt", bytes)));
  // Rereads the language folders so that the new file appears in the language box before it is
  // chosen.
  window_->language()->ListLanguages();
  const QString stack = Button("Stackbutton")->text();
  const QString combo5 = Find<QComboBox>("ComboBox5")->itemText(3);
  Choose("lang_zz");
  EXPECT_EQ(Button("Setlimitbutton")->text(), "Limit");
  // The enabled and visible lines are ignored: the button stays disabled and shown.
  EXPECT_FALSE(Button("Alignbutton")->isEnabled());
  EXPECT_FALSE(Button("Alignbutton")->isHidden());
  EXPECT_EQ(window_->windowTitle(), "Kalvinor V 4.0 ");
  // The caption of control characters is rejected, leaving the earlier caption.
  EXPECT_EQ(Button("Stackbutton")->text(), stack);
  EXPECT_EQ(Find<QComboBox>("QualityMethodCombo")->itemText(0), "Классический");
  EXPECT_EQ(Find<QComboBox>("ComboBox5")->itemText(3), combo5);
  auto* mode = Find<QComboBox>("Multistackmode");
  // The thirteen-item list only renames the combo's existing two items and adds none, so item 1
  // becomes "b".
  EXPECT_EQ(mode->count(), 2);
  EXPECT_EQ(mode->itemText(1), "b");
}

// Only the first entry of the desktop's language list decides: Russian first gives lang_ru,
// Russian later or absent gives lang_en, and an empty list gives lang_en.
TEST(FirstLanguage, IsRussianOnlyForARussianDesktop) {
  EXPECT_EQ(FirstLanguage({"ru-RU", "en-US"}), "lang_ru");
  EXPECT_EQ(FirstLanguage({"ru"}), "lang_ru");
  EXPECT_EQ(FirstLanguage({"en-GB", "ru-RU"}), "lang_en");
  EXPECT_EQ(FirstLanguage({"de-DE"}), "lang_en");
  EXPECT_EQ(FirstLanguage({}), "lang_en");
}

// A first start chooses a language, keeps it and loads it at every start from then on.
TEST_F(LanguageWindowTest, FirstStartStoresItsChoice) {
  // Destroying the window leaves a settings file behind, which the assertion requires before
  // removing it, so that SetUp then meets a true first start.
  window_.reset();
  ASSERT_TRUE(QFile::remove(QString::fromStdString(MainWindow::SettingsPath())));
  SetUp();
  EXPECT_TRUE(Button("Autolanguage")->isChecked());
  EXPECT_EQ(window_->settings().Languagebox_Text, FirstLanguage(QLocale::system().uiLanguages()));
  EXPECT_EQ(Find<QComboBox>("Languagebox")->currentText().toStdString(),
            window_->settings().Languagebox_Text);
}

}  // namespace
}  // namespace kalvinor
