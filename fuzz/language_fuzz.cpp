// SPDX-License-Identifier: GPL-3.0-or-later
#include <iterator>

#include "fuzz_file.h"
#include "lang/language_file.h"

// The first byte picks the language the file claims (each with its own character set), the rest
// is the file; every value read is then used as the window uses captions and lists.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kCodes[] = {"lang_en", "lang_ru", "lang_de", "lang_jp",
                                       "lang_cn", "lang_gr", "lang_xx"};
  const std::string code = kCodes[data[0] % std::size(kCodes)];
  const kalvinor::LanguageFile file =
      kalvinor::ParseLanguageFile(kalvinor::fuzz::AsText(data + 1, size - 1), code);
  for (const auto& [key, value] : file.translations) {
    (void)kalvinor::ExpandStars(value);
    (void)kalvinor::SplitList(value);
  }
  for (const auto& [key, value] : file.messages) (void)file.Message(key);
  return 0;
}
