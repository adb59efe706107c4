// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/ini_file.h"
#include "common/status.h"

namespace kalvinor {

class UiPort;

// The per-user store of remembered files and folders ("registry.ini" beside "kalvinor.ini"),
// with sections "Files", "Settings" and "Toolwin".
class RegistryStore {
 public:
  explicit RegistryStore(const std::string& path) : ini_(path) { ini_.Load(); }

  std::string Read(const std::string& section, const std::string& name,
                   const std::string& fallback) const {
    return ini_.ReadString(section, name, fallback);
  }
  bool Has(const std::string& section, const std::string& name) const {
    return ini_.HasKey(section, name);
  }
  void Write(const std::string& section, const std::string& name, const std::string& value) {
    ini_.WriteString(section, name, value);
  }
  // Returns the value, writing the default first when the value is absent.
  std::string ReadOrCreate(const std::string& section, const std::string& name,
                           const std::string& fallback);
  Status Save() const { return ini_.Save(); }

 private:
  IniFile ini_;
};

// What start-up restores from the store: the shown directory, the last types and the save
// folder, with absent values created from their defaults.
struct RememberedFiles {
  std::string Dir;
  std::string Lasttype;
  std::string Laststacksavetype;
  std::string Lastwaveletsavetype;
  std::string LastDarkFlattype;
  std::string LastResizetype;
  std::string SaveDir;
};

// shownDir is the directory the window shows before the store is read. A remembered directory
// that no longer exists is reported ("Missing directory") and shownDir stays.
RememberedFiles RestoreRememberedFiles(RegistryStore& store, const std::string& shownDir,
                                       UiPort& ui);

// Dialogs whose filter follows a stored type string.
enum class FileDialog { Open, StackSave, WaveletSave, DarkFlat, Resize };
// The 1-based filter position for a type string; 0 when the string matches nothing (the
// dialog keeps its filter).
int DialogFilterIndex(FileDialog dialog, const std::string& type);

}  // namespace kalvinor
