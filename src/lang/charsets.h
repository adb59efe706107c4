// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kalvinor {

// The Windows font character sets a language chooses. Text here is Unicode throughout, so a
// character set only says how an old language file, written in a code page, is to be read.
struct CharsetItem {
  const char* caption;  // the ComboBox5 item, blanks included
  int charset;
};
extern const CharsetItem kCharsetItems[17];

// The character set of a language code ("lang_ru" -> 204); 1 for a code the table does not list.
int CharsetForCode(std::string_view code);

// The iconv name of the code page that files of `charset` were written in (cp1252 for the
// western sets and any unknown number).
const char* CodecForCharset(int charset);

// A language file's text as UTF-8: as it is when it is UTF-8 already (a byte-order mark is
// dropped), else read in the code page of `charset`, each byte that page lacks as U+FFFD.
std::string DecodeLanguageText(std::string_view bytes, int charset);

}  // namespace kalvinor
