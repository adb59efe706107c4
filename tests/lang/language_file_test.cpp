// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "lang/charsets.h"
#include "lang/language_file.h"
#include "lang/language_template.h"
#include "support/status_assert.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// The charset comes from a table keyed by the language code, with 1 for unknown codes or names
// lacking the "lang_" form. A charset1.caption value in the file wins only when it is a number in
// range; its key and section match in any case and spaces around the value are trimmed.
TEST(LanguageFile, CharsetComesFromTheCodeUnlessTheFileNamesItsOwn) {
  const struct {
    const char* code;
    const char* file;
    int charset;
  } cases[] = {
      {"lang_ru", "[Translations]\nAlignbutton.caption=Align\n", 204},
      {"lang_xx", "[Translations]\n", 1},
      {"lang_kr", "", 129},
      {"lang_pl", "", 238},
      {"lang_en", "[translations]\n  CHARSET1.Caption   = 204 \n", 204},
      {"lang_ru", "[Translations]\ncharset1.caption=cyrillic\n", 204},  // not a number: the table
      {"lang_ru", "[Translations]\ncharset1.caption=70000\n", 204},
      {"ru", "", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseLanguageFile(c.file, c.code).charset, c.charset) << c.code << " " << c.file;
}

// Sections and keys match in any case and values are trimmed. Keys outside the translations
// section and lines starting with ";" are not translations, and an empty value reads as "".
TEST(LanguageFile, ReadsProfileRules) {
  const LanguageFile file = ParseLanguageFile(
      "[Translator]\nlanguage = English\n[TRANSLATIONS]\n; a comment=no\n"
      "  Alignbutton.Caption        =Align \n"
      "Page1Tabright.tabs = a, b ,c,\n"
      "Twolines.caption =First*Second*Third\n"
      "Empty.caption =\n",
      "lang_en");
  EXPECT_EQ(file.Translation("alignbutton.caption"), "Align");
  EXPECT_EQ(file.Translation("ALIGNBUTTON.CAPTION"), "Align");
  EXPECT_EQ(file.Translation("language"), "");
  EXPECT_EQ(file.Translation("; a comment"), "");
  EXPECT_EQ(file.Translation("Empty.caption"), "");
  // By default SplitList splits on commas, trims each item and drops a trailing empty item. With
  // ";" it keeps the inner empty item, and with " " spaces separate.
  EXPECT_EQ(SplitList(file.Translation("Page1Tabright.tabs")),
            (std::vector<std::string>{"a", "b", "c"}));
  // Stars in a stored value expand back to line breaks.
  EXPECT_EQ(ExpandStars(file.Translation("Twolines.caption")), "First\nSecond\nThird");
  EXPECT_EQ(SplitList("x;;y;", ";"), (std::vector<std::string>{"x", "", "y"}));
  EXPECT_EQ(SplitList("x, y", " "), (std::vector<std::string>{"x", "y"}));
}

// StarLineBreaks must leave no carriage return or line feed in the value. Expanding the stars back
// gives the caption with only its carriage returns removed, whichever order they appear in.
TEST(LanguageFile, CaptionsRoundTripThroughStars) {
  for (const char* caption : {"Загрузить\nсхему", "one\r\ntwo\nthree", "a\n\rb", "plain"}) {
    const std::string value = StarLineBreaks(caption);
    EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos);
    std::string expected = caption;
    std::erase(expected, '\r');
    EXPECT_EQ(ExpandStars(value), expected);
  }
}

// A file without a byte-order mark is read in the code page its language code implies and stored
// as UTF-8; message keys are converted too.
TEST(LanguageFile, OldFilesAreReadInTheirCodePage) {
  // "Выровнять" and "Сложить" in CP1251.
  const std::string cp1251 =
      "[Translations]\nAlignbutton.caption=\xC2\xFB\xF0\xEE\xE2\xED\xFF\xF2\xFC\n"
      "[Messages]\n\xD1\xEB\xEE\xE6\xE8\xF2\xFC=Stack\n";
  const LanguageFile file = ParseLanguageFile(cp1251, "lang_ru");
  EXPECT_EQ(file.Translation("Alignbutton.caption"), "Выровнять");
  EXPECT_EQ(file.Message("Сложить"), "Stack");
  // The same bytes under a western code are not mistaken for UTF-8.
  EXPECT_EQ(ParseLanguageFile(cp1251, "lang_de").Translation("Alignbutton.caption"), "Âûðîâíÿòü");
  // UTF-8 with a byte-order mark stays UTF-8 whatever the code says.
  EXPECT_EQ(ParseLanguageFile("\xEF\xBB\xBF[Translations]\nA.caption=Сложить\n", "lang_jp")
                .Translation("a.caption"),
            "Сложить");
}

// Messages are looked up by their own source text. Trailing spaces in the query are ignored, and a
// line break in it (here "\n\r") matches a "*" in the stored key.
TEST(LanguageFile, MessagesAreLookedUpByTheirOwnText) {
  const LanguageFile file = ParseLanguageFile(
      "[Messages]\nХотите отменить ? = Do you want to cancel?\n"
      "Вы не сохранились .*Сохранить кадр? = Not saved.*Save the image?\n",
      "lang_en");
  EXPECT_EQ(file.Message("Хотите отменить ?      "), "Do you want to cancel?");
  EXPECT_EQ(file.Message("Вы не сохранились .\n\rСохранить кадр?       "),
            "Not saved.\nSave the image?");
  // A message with no translation comes back as its own text.
  EXPECT_EQ(file.Message("Нет такого"), "Нет такого");
}

// Overlong values, control characters and NUL bytes each drop their line, and binary noise does
// not stop the parse. A later [Translations] header resumes reading.
TEST(LanguageFile, HostileFileGivesOnlyItsGoodLines) {
  std::string bytes = "[Translations]\nGood.caption=Fine\n";
  bytes += "Long.caption=" + std::string(kMaxValueBytes + 1, 'x') + "\n";
  bytes += "Binary.caption=a\x01\x02z\n";
  bytes += std::string("Nul.caption=a\0b\n", 16);
  bytes += "Bell.caption=\x07\n";
  // 7919 is odd, so (i * 7919) % 256 runs through all 256 byte values, every one of them appearing
  // in the noise.
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919) % 256);
  bytes += "\n[Translations]\nAfter.caption=Still read\n";
  const LanguageFile file = ParseLanguageFile(bytes, "lang_en");
  EXPECT_EQ(file.Translation("Good.caption"), "Fine");
  EXPECT_EQ(file.Translation("After.caption"), "Still read");
  for (const char* key : {"Long.caption", "Binary.caption", "Nul.caption", "Bell.caption"})
    EXPECT_EQ(file.Translation(key), "") << key;
  // Whatever was kept must obey the length cap and contain no NUL, line break or control byte.
  for (const auto& [key, value] : file.translations) {
    EXPECT_LE(value.size(), kMaxValueBytes);
    EXPECT_EQ(value.find_first_of(std::string("\0\n\r\x01", 4)), std::string::npos) << key;
  }

  TempDir dir;
  WriteBytes(dir.File("lang_zz.txt"), std::string(kMaxLanguageFileBytes + 1, 'a'));
  LanguageFile big;
  // A file one byte over kMaxLanguageFileBytes is refused, as is a file that does not exist.
  EXPECT_FALSE(Ok(ReadLanguageFile(dir.File("lang_zz.txt"), "lang_zz", big)));
  EXPECT_FALSE(Ok(ReadLanguageFile(dir.File("missing.txt"), "lang_zz", big)));
}

// Codes are collected from every folder, sorted, and lang_en from both folders is listed once.
// caplist.txt, lang_en1.txt and lang_e.txt add nothing, nor does a directory named lang_xx.txt or
// a folder that does not exist.
TEST(LanguageFile, CodesAreTheFirstSevenCharactersOfLanguageFiles) {
  TempDir installed, user;
  for (const char* name :
       {"lang_ru.txt", "lang_en.txt", "lang_en1.txt", "caplist.txt", "lang_e.txt"})
    WriteBytes(installed.File(name), "");
  WriteBytes(user.File("lang_de.txt"), "");
  WriteBytes(user.File("lang_en.txt"), "");
  std::filesystem::create_directory(user.File("lang_xx.txt"));
  EXPECT_EQ(LanguageCodes({installed.Path(), user.Path(), user.File("none")}),
            (std::vector<std::string>{"lang_de", "lang_en", "lang_ru"}));
}

// Entries are grouped by tag, in tag order, each group under a "; componentgroupN" line. Tags
// 100–199 fall under tabpage 1, 200–299 under tabpage 2 and so on to 9, and tags below 100 come
// before the first page. Tags 0 and 1000 produce nothing.
TEST(LanguageTemplate, GroupsByPageAndOptionGroup) {
  const std::vector<TemplateEntry> entries = {
      {107, "debayergroup.caption", "Метод"},
      {107, "debayergroup.items", "GR,RG,BG,GB"},
      {1, "charset1.caption", "1"},
      {100, "Alignbutton.caption", "Выровнять"},
      {0, "Languagebox.items", "lang_ru"},
      {1000, "Beyond.caption", "x"},
      {201, std::string(50, 'k'), StarLineBreaks("Коррекц &\nСложение")},
  };
  const LanguageTemplate t = BuildTemplate(entries);
  // Keys are padded with spaces to 50 columns before " =". "debayergroup.caption" has 20
  // characters and so gets 30 spaces, while a 50-character key gets none.
  const std::string pad = std::string(50 - 20, ' ');
  EXPECT_EQ(t.text,
            "[Translator]\nlanguage =\nname =\n \n[translations]\n"
            " \n; componentgroup1\n"
            "charset1.caption" +
                std::string(34, ' ') +
                " =1\n"
                "\n************** tabpage 1 ***************\n\n"
                " \n; componentgroup100\n"
                "Alignbutton.caption" +
                std::string(31, ' ') +
                " =Выровнять\n"
                " \n; componentgroup107\n"
                "debayergroup.caption" +
                pad +
                " =Метод\n"
                "debayergroup.items" +
                std::string(32, ' ') +
                " =GR,RG,BG,GB\n"
                "\n************** tabpage 2 ***************\n\n"
                " \n; componentgroup201\n" +
                std::string(50, 'k') +
                " =Коррекц &*Сложение\n"
                "\n************** tabpage 3 ***************\n\n"
                "\n************** tabpage 4 ***************\n\n"
                "\n************** tabpage 5 ***************\n\n"
                "\n************** tabpage 6 ***************\n\n"
                "\n************** tabpage 7 ***************\n\n"
                "\n************** tabpage 8 ***************\n\n"
                "\n************** tabpage 9 ***************\n\n");
  // caplist lists the keys one per line, in the same order as the template.
  EXPECT_EQ(t.caplist,
            "charset1.caption\nAlignbutton.caption\ndebayergroup.caption\n"
            "debayergroup.items\n" +
                std::string(50, 'k') + "\n");
  // The template read back gives every value it was written with.
  const LanguageFile back = ParseLanguageFile(t.text, "lang_ru");
  EXPECT_EQ(back.Translation("debayergroup.items"), "GR,RG,BG,GB");
  EXPECT_EQ(ExpandStars(back.Translation(std::string(50, 'k'))), "Коррекц &\nСложение");
}

// With no language code, only caplist.txt is written, and the missing folder is created. With a
// code, the template goes to that code plus "1".
TEST(LanguageTemplate, WritesTheTemplateOnlyForAChosenLanguage) {
  const std::vector<TemplateEntry> entries = {{100, "Alignbutton.caption", "Выровнять"}};
  TempDir dir;
  const std::string folder = dir.File("languages");
  ASSERT_TRUE(Ok(WriteTemplate(folder, "", entries)));
  EXPECT_EQ(ReadBytes(folder + "/caplist.txt"), "Alignbutton.caption\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  ASSERT_TRUE(Ok(WriteTemplate(folder, "lang_ru", entries)));
  EXPECT_NE(ReadBytes(folder + "/lang_ru1.txt").find("Alignbutton.caption"), std::string::npos);
  // The trailing "1" keeps the written template out of the language codes found in the folder.
  EXPECT_EQ(LanguageCodes({folder}), std::vector<std::string>{});
}

}  // namespace
}  // namespace kalvinor
