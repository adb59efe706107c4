// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "common/status.h"

namespace kalvinor {

// One line of the translator's template: a text of the window, its key ("Name.caption",
// "Name.items", ...), its current value as the file writes it (lists joined by ",", line breaks
// as "*") and its tag: page x 100 + option group, 1..999 (0: not translated).
struct TemplateEntry {
  int tag = 0;
  std::string key;
  std::string value;
};

struct LanguageTemplate {
  std::string text;     // the template language file
  std::string caplist;  // the keys it holds, one a line
};

// The template grouped by tag, page headers at each hundred, entries of one tag in the given
// order; every key padded to 50 characters, then " =" and the value.
LanguageTemplate BuildTemplate(const std::vector<TemplateEntry>& entries);

// Writes "caplist.txt" into `folder` and, when `code` is not empty, the template as code +
// "1.txt" beside it (never over a file the language list offers).
Status WriteTemplate(const std::string& folder, const std::string& code,
                     const std::vector<TemplateEntry>& entries);

}  // namespace kalvinor
