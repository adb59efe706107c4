// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ini_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <strings.h>

#include "common/atomic_file.h"

namespace kalvinor {

namespace {

// Keeps an INI file in memory as ordered sections of ordered key=value entries, with section and
// key names matched without regard to case. Parse, and Load which reads the file for it, fill the
// store through WriteString, so duplicates in the file follow the same rules as later writes.
// Typed reads parse the stored text and fall back to the caller's value on any failure. Serialize
// rebuilds the text in stored order, and Save writes it with an atomic replace.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Trim removes blanks, tabs, CR and LF at both ends; an all-blank string becomes empty.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Lower gives the form the key index uses, so lookups ignore case.
std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

const std::string* IniFile::Section::Value(const std::string& key) const {
  const auto it = index.find(Lower(key));
  // The index maps the lower-case key to its position in entries, which keeps the original order
  // and spelling.
  return it == index.end() ? nullptr : &entries[it->second].second;
}

bool ParseInteger(const std::string& text, long& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  const char* begin = t.data();
  // A leading '+' is skipped, since from_chars does not accept one; " +7 " reads as 7.
  if (*begin == '+') ++begin;
  const auto [end, ec] = std::from_chars(begin, t.data() + t.size(), value);
  // The whole trimmed text must be consumed, so "12abc" fails.
  return ec == std::errc() && end == t.data() + t.size();
}

bool ParseReal(const std::string& text, double& value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  // A decimal comma is accepted: "2,5" reads as 2.5.
  std::replace(t.begin(), t.end(), ',', '.');
  const char* begin = t.data();
  if (*begin == '+') ++begin;
  const auto [end, ec] = std::from_chars(begin, t.data() + t.size(), value);
  return ec == std::errc() && end == t.data() + t.size();
}

std::string FormatReal(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars without a precision gives the shortest text that reads back as the same double.
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

bool IniFile::Load() {
  // The old contents are cleared first, so a failed load leaves an empty store.
  sections_.clear();
  std::string text;
  // Files over 64 MiB are refused.
  if (!ReadWholeFile(path_, text, size_t(64) << 20).ok()) return false;
  Parse(text);
  return true;
}

void IniFile::Parse(const std::string& text) {
  sections_.clear();
  std::istringstream in(text);
  std::string line;
  Section* current = nullptr;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[') {
      const auto close = t.find(']');
      if (close == std::string::npos) {
        // Resetting current drops every key up to the next good header.
        current = nullptr;  // a broken header: skip its keys rather than misfile them
        continue;
      }
      // A section header that repeats adds to the section already stored rather than creating a
      // second one.
      current = &FindOrAdd(Trim(t.substr(1, close - 1)));
      continue;
    }
    // The '=' is searched in the untrimmed line; the key is trimmed, but the value keeps its
    // blanks except for trailing CRs.
    const auto eq = line.find('=');
    if (!current || eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    if (key.empty()) continue;
    std::string value = line.substr(eq + 1);
    // Every CR at the end goes (CR LF files), so what the store writes reads back the same.
    while (!value.empty() && value.back() == '\r') value.pop_back();
    // A key that repeats overwrites the earlier value but keeps its first position and spelling.
    WriteString(current->name, key, value);
  }
}

std::string IniFile::Serialize() const {
  std::string out;
  for (const Section& section : sections_) {
    out += "[" + section.name + "]\n";
    for (const auto& [key, value] : section.entries) out += key + "=" + value + "\n";
    // A blank line ends each section.
    out += "\n";
  }
  return out;
}

Status IniFile::Save() const {
  return WriteFileAtomically(path_, Serialize());
}

const IniFile::Section* IniFile::Find(const std::string& section) const {
  for (const Section& s : sections_)
    if (SameName(s.name, section)) return &s;
  return nullptr;
}

IniFile::Section& IniFile::FindOrAdd(const std::string& section) {
  for (Section& s : sections_)
    if (SameName(s.name, section)) return s;
  sections_.push_back(Section{section, {}, {}});
  return sections_.back();
}

bool IniFile::HasSection(const std::string& section) const {
  return Find(section) != nullptr;
}

bool IniFile::HasKey(const std::string& section, const std::string& key) const {
  const Section* s = Find(section);
  return s && s->Value(key);
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
  const Section* s = Find(section);
  const std::string* value = s ? s->Value(key) : nullptr;
  return value ? *value : fallback;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const {
  long value;
  if (!ParseInteger(ReadString(section, key, ""), value)) return fallback;
  // The long is range-checked before narrowing, so an out-of-range number gives the fallback.
  if (value < INT32_MIN || value > INT32_MAX) return fallback;
  return static_cast<int>(value);
}

double IniFile::ReadFloat(const std::string& section, const std::string& key,
                          double fallback) const {
  double value;
  return ParseReal(ReadString(section, key, ""), value) ? value : fallback;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
  const std::string text = Trim(ReadString(section, key, ""));
  // "true" in any case or "1" reads as true, and "false" in any case or "0" as false; anything
  // else, such as "yes", gives the fallback.
  if (SameName(text, "True") || text == "1") return true;
  if (SameName(text, "False") || text == "0") return false;
  return fallback;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  Section& s = FindOrAdd(section);
  // emplace only inserts when the lower-case key is new, and the index it stores is the position
  // the new entry will take.
  const auto [it, added] = s.index.emplace(Lower(key), s.entries.size());
  if (added)
    s.entries.emplace_back(key, value);
  else
    s.entries[it->second].second = value;
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, long value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  WriteString(section, key, FormatReal(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "True" : "False");
}

void IniFile::EraseSection(const std::string& section) {
  // Every section whose name matches is removed, along with all its entries.
  sections_.erase(std::remove_if(sections_.begin(), sections_.end(),
                                 [&](const Section& s) { return SameName(s.name, section); }),
                  sections_.end());
}

std::vector<std::string> IniFile::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  // Keys come back in stored order with their original spelling; an unknown section gives an empty
  // list.
  if (const Section* s = Find(section))
    for (const auto& entry : s->entries) keys.push_back(entry.first);
  return keys;
}

}  // namespace kalvinor
