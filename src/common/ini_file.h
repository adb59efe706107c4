// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/status.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kalvinor {

// A small INI file: sections of key=value lines, names compared without regard to case,
// order of first appearance kept. Unreadable lines are skipped, so a damaged file still gives
// whatever it holds. Saving goes through a temporary file.
class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(std::string path) : path_(std::move(path)) {}

  // Reads the file at the path; a missing file gives an empty store and returns false.
  bool Load();
  void Parse(const std::string& text);
  std::string Serialize() const;
  // Returns an empty string on success, else the reason.
  Status Save() const;

  bool HasKey(const std::string& section, const std::string& key) const;
  bool HasSection(const std::string& section) const;
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const;
  int ReadInteger(const std::string& section, const std::string& key, int fallback) const;
  // Accepts '.' or ',' as the decimal separator: files written under other locales carry ','.
  double ReadFloat(const std::string& section, const std::string& key, double fallback) const;
  bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, long value);
  // Always '.' whatever the locale.
  void WriteFloat(const std::string& section, const std::string& key, double value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void EraseSection(const std::string& section);

  std::vector<std::string> Keys(const std::string& section) const;
  const std::string& Path() const { return path_; }
  void SetPath(std::string path) { path_ = std::move(path); }

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::unordered_map<std::string, size_t>
        index;  // lower-case key -> entry (projects hold millions)
    const std::string* Value(const std::string& key) const;
  };
  const Section* Find(const std::string& section) const;
  Section& FindOrAdd(const std::string& section);

  std::string path_;
  std::vector<Section> sections_;
};

// Parses a whole decimal number; false on anything else.
bool ParseInteger(const std::string& text, long& value);
// Parses a real with '.' or ',' as separator; false on anything else.
bool ParseReal(const std::string& text, double& value);
// Shortest text that reads back to the same float, with '.'.
std::string FormatReal(double value);

}  // namespace kalvinor
