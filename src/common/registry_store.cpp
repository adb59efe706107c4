// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/registry_store.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "common/ui_port.h"

namespace kalvinor {

std::string RegistryStore::ReadOrCreate(const std::string& section, const std::string& name,
                                        const std::string& fallback) {
  // The default is written only to the in-memory store; it reaches disk only when Save is called.
  if (!ini_.HasKey(section, name)) ini_.WriteString(section, name, fallback);
  return ini_.ReadString(section, name, fallback);
}

RememberedFiles RestoreRememberedFiles(RegistryStore& store, const std::string& shownDir,
                                       UiPort& ui) {
  RememberedFiles files;
  files.Dir = shownDir;
  // A stored value replaces shownDir only when it names an existing directory; otherwise the
  // notice is shown and shownDir is kept.
  const std::string dir = store.ReadOrCreate("Files", "Dir", shownDir);
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) {
    files.Dir = dir;
  } else {
    ShowInformation(ui, "Missing directory", "Previously used directory " + dir + " not found");
  }
  // Lasttype is read without being created, so an absent value stays absent from the store.
  files.Lasttype = store.Read("Files", "Lasttype", "");
  files.Laststacksavetype = store.ReadOrCreate("Files", "Laststacksavetype", "BMP");
  files.Lastwaveletsavetype = store.ReadOrCreate("Files", "Lastwaveletsavetype", "BMP");
  files.LastDarkFlattype = store.ReadOrCreate("Files", "LastDarkFlattype", "BMP");
  files.LastResizetype = store.ReadOrCreate("Files", "LastResizetype", "BMP");
  // The default save folder is the directory settled on above, so it is never a missing remembered
  // one.
  files.SaveDir = store.ReadOrCreate("Files", "SaveDir", files.Dir);
  return files;
}

int DialogFilterIndex(FileDialog dialog, const std::string& type) {
  using Map = std::vector<std::pair<const char*, int>>;
  static const Map open = {{"AVI", 1}, {"BMP", 2}, {"FIT", 3}, {"JPG", 4},
                           {"TIF", 5}, {"PNG", 6}, {"SER", 7}};
  // Filter positions are fixed per dialog and need not be contiguous: here TIF is 6 and PNG is 7.
  static const Map stackSave = {{"BMP", 1}, {"JPG", 2}, {"FIT", 3}, {"TIF", 6}, {"PNG", 7}};
  static const Map waveletSave = {{"BMP", 1}, {"JPG", 2}, {"FIT", 3}, {"TIF", 4}, {"PNG", 5}};
  static const Map darkFlat = {{"BMP", 1}, {"FTR", 2}, {"FIT", 3}, {"PNG", 4}};
  static const Map resize = {{"BMP", 1}, {"JPG", 2}, {"PNG", 3}};
  // Starts at the Open map, so a dialog value not handled by the switch still searches a valid
  // map.
  const Map* map = &open;
  switch (dialog) {
    case FileDialog::Open:
      map = &open;
      break;
    case FileDialog::StackSave:
      map = &stackSave;
      break;
    case FileDialog::WaveletSave:
      map = &waveletSave;
      break;
    case FileDialog::DarkFlat:
      map = &darkFlat;
      break;
    case FileDialog::Resize:
      map = &resize;
      break;
  }
  // The comparison is exact and case-sensitive, so "bmp" matches nothing and gives 0.
  for (const auto& [name, index] : *map)
    if (type == name) return index;
  return 0;
}

}  // namespace kalvinor
