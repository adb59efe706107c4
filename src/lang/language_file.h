// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace kalvinor {

// A language file: section "Translations" holds one "Control.property = value" line per text of
// the window, section "Messages" a message's own text as key and its translation as value.
// Keys are kept lower-case (they compare without regard to case); values trimmed. A value that
// cannot be a caption (over kMaxValueBytes, or holding control characters) is left out, so a
// damaged file still gives every good line it has.
struct LanguageFile {
  int charset = 1;  // from the code, or the file's own "charset1.caption"
  std::map<std::string, std::string> translations;
  std::map<std::string, std::string> messages;

  // The value for `key` ("Alignbutton.caption"), empty when the file has none.
  std::string Translation(const std::string& key) const;
  // The message's translation, or the message itself when the file has none.
  std::string Message(const std::string& text) const;
};

inline constexpr size_t kMaxValueBytes = 2000;
inline constexpr size_t kMaxLanguageFileBytes = size_t(4) << 20;

// The file's bytes in code page or UTF-8; `code` ("lang_ru") gives the character set that an
// old file was written in unless the file names its own.
LanguageFile ParseLanguageFile(std::string_view bytes, const std::string& code);
Status ReadLanguageFile(const std::string& path, const std::string& code, LanguageFile& file);

// Every "*" of a value stands for a line break.
std::string ExpandStars(std::string_view value);
// A caption as a value: every line break (CR, LF or a pair) becomes "*".
std::string StarLineBreaks(std::string_view text);
// A list value: split at `separator` ("," when blank), each piece trimmed, a trailing empty
// piece dropped.
std::vector<std::string> SplitList(std::string_view value, std::string_view separator = ",");
// How a message is looked up: its text trimmed, line breaks as "*", lower-case.
std::string MessageKey(std::string_view text);

// The language codes ("lang_ru": the first seven characters of a file "lang_??.txt") found in
// the folders, sorted, each once.
std::vector<std::string> LanguageCodes(const std::vector<std::string>& folders);

}  // namespace kalvinor
