// SPDX-License-Identifier: GPL-3.0-or-later
#include "lang/language_template.h"

#include "common/atomic_file.h"
#include "common/paths.h"

namespace kalvinor {

namespace {

constexpr size_t kKeyWidth = 50;

std::string Line(const TemplateEntry& entry) {
  std::string line = entry.key;
  // A key shorter than 50 characters is padded with spaces. A longer key is kept whole, so its "
  // =" follows it directly.
  if (line.size() < kKeyWidth) line.resize(kKeyWidth, ' ');
  return line + " =" + entry.value + "\n";
}

}  // namespace

LanguageTemplate BuildTemplate(const std::vector<TemplateEntry>& entries) {
  LanguageTemplate out;
  out.text = "[Translator]\nlanguage =\nname =\n \n[translations]\n";
  // One pass over the entries for each tag from 1 to 999. Each hundred gets a page header (page =
  // tag / 100), and a tag gets a "componentgroup" line only if it has entries. Entries tagged 0 or
  // above 999 are never written.
  for (int tag = 1; tag <= 999; ++tag) {
    if (tag % 100 == 0)
      out.text += "\n************** tabpage " + std::to_string(tag / 100) + " ***************\n\n";
    bool first = true;
    for (const TemplateEntry& entry : entries) {
      if (entry.tag != tag) continue;
      if (first) out.text += " \n; componentgroup" + std::to_string(tag) + "\n";
      first = false;
      out.text += Line(entry);
      out.caplist += entry.key + "\n";
    }
  }
  return out;
}

Status WriteTemplate(const std::string& folder, const std::string& code,
                     const std::vector<TemplateEntry>& entries) {
  if (!EnsureDir(folder)) return "Cannot create the folder " + folder;
  const LanguageTemplate built = BuildTemplate(entries);
  // The template is written before caplist.txt. If it fails, that Status is returned and
  // caplist.txt is not written.
  if (!code.empty())
    if (Status saved = WriteFileAtomically(folder + "/" + code + "1.txt", built.text); !saved.ok())
      return saved;
  return WriteFileAtomically(folder + "/caplist.txt", built.caplist);
}

}  // namespace kalvinor
