// SPDX-License-Identifier: GPL-3.0-or-later
#include "lang/language_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "common/atomic_file.h"
#include "common/ini_file.h"
#include "lang/charsets.h"

namespace kalvinor {

namespace {

// Strips only spaces and tabs from both ends, so CR, LF and other blanks stay. Text that is empty
// or made only of spaces and tabs gives an empty string.
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::string Lower(std::string text) {
  // The cast to unsigned char keeps bytes from 0x80 up, as in code-page or UTF-8 text, valid
  // arguments for tolower.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Rejects text longer than kMaxValueBytes and any byte below 0x20 other than tab, or DEL. Bytes
// from 0x80 up pass, so code-page and UTF-8 letters are kept.
bool Acceptable(const std::string& value) {
  if (value.size() > kMaxValueBytes) return false;
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7F;
  });
}

std::map<std::string, std::string> Section(const IniFile& ini, const char* section,
                                           bool messageKeys) {
  std::map<std::string, std::string> entries;
  for (const std::string& key : ini.Keys(section)) {
    const std::string value = Trim(ini.ReadString(section, key, ""));
    if (key.size() > kMaxValueBytes || !Acceptable(key) || !Acceptable(value)) continue;
    // Message keys go through MessageKey so they match the lookup in LanguageFile::Message; other
    // keys are only trimmed and lowered. When two keys become the same text, the one visited last
    // overwrites the earlier.
    entries[messageKeys ? MessageKey(key) : Lower(Trim(key))] = value;
  }
  return entries;
}

}  // namespace

std::string LanguageFile::Translation(const std::string& key) const {
  // The key is lowered but not trimmed, while stored keys are both, so callers pass it without
  // surrounding blanks.
  const auto it = translations.find(Lower(key));
  return it == translations.end() ? std::string() : it->second;
}

std::string LanguageFile::Message(const std::string& text) const {
  const auto it = messages.find(MessageKey(text));
  // An entry with an empty value also falls back to the original text. A found value has its stars
  // turned into line breaks.
  return it == messages.end() || it->second.empty() ? text : ExpandStars(it->second);
}

LanguageFile ParseLanguageFile(std::string_view bytes, const std::string& code) {
  LanguageFile file;
  file.charset = CharsetForCode(code);
  // The file may name its character set; the key is plain ASCII in any code page.
  IniFile raw;
  raw.Parse(std::string(bytes));
  // The first parse reads only charset1.caption from the undecoded bytes. A missing, non-integer
  // or out-of-range value keeps the charset from the code, and the second parse works on the text
  // decoded with the chosen charset.
  long own = 0;
  if (ParseInteger(raw.ReadString("Translations", "charset1.caption", ""), own) && own >= 0 &&
      own <= 255)
    file.charset = static_cast<int>(own);
  IniFile ini;
  ini.Parse(DecodeLanguageText(bytes, file.charset));
  file.translations = Section(ini, "Translations", false);
  file.messages = Section(ini, "Messages", true);
  return file;
}

Status ReadLanguageFile(const std::string& path, const std::string& code, LanguageFile& file) {
  std::string bytes;
  // A failed read returns before `file` is assigned, so the caller's file stays as it was.
  if (Status read = ReadWholeFile(path, bytes, kMaxLanguageFileBytes); !read.ok()) return read;
  file = ParseLanguageFile(bytes, code);
  return {};
}

std::string ExpandStars(std::string_view value) {
  std::string text(value);
  std::replace(text.begin(), text.end(), '*', '\n');
  return text;
}

std::string StarLineBreaks(std::string_view text) {
  std::string value;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      value += c;
      continue;
    }
    value += '*';
    // Only a pair of two different break characters counts as one break. Example: "a\r\nb" and
    // "a\n\rb" give "a*b", but "a\n\nb" gives "a**b".
    if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c)
      ++i;
  }
  return value;
}

std::vector<std::string> SplitList(std::string_view value, std::string_view separator) {
  // A separator of only spaces and tabs becomes ",". Example: "a, b ," gives {"a", "b"}. Only a
  // final empty piece is dropped, so ", a" gives {"", "a"} and "" gives nothing.
  if (Trim(separator).empty()) separator = ",";
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t at = value.find(separator, start);
    items.push_back(
        Trim(value.substr(start, at == std::string_view::npos ? value.npos : at - start)));
    if (at == std::string_view::npos) break;
    start = at + separator.size();
  }
  if (!items.empty() && items.back().empty()) items.pop_back();
  return items;
}

std::string MessageKey(std::string_view text) {
  // The inner Trim removes spaces and tabs but not line breaks. Example: " Done!\r\n" becomes
  // "Done!\r\n", then "Done!*", then "done!*".
  return Lower(Trim(StarLineBreaks(Trim(text))));
}

std::vector<std::string> LanguageCodes(const std::vector<std::string>& folders) {
  std::set<std::string> codes;
  for (const std::string& folder : folders) {
    std::error_code ec;
    // On an error the iterator is the end iterator, so an unreadable folder adds nothing. A name
    // must be exactly 11 characters, as "lang_ru.txt" giving "lang_ru", and the set sorts the
    // codes and drops duplicates across folders.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.size() == 11 && name.compare(0, 5, "lang_") == 0 &&
          name.compare(7, 4, ".txt") == 0 && entry.is_regular_file(ec))
        codes.insert(name.substr(0, 7));
    }
  }
  return {codes.begin(), codes.end()};
}

}  // namespace kalvinor
