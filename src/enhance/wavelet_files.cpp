// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/wavelet_files.h"

#include <cmath>
#include <filesystem>

#include "common/atomic_file.h"
#include "common/ini_file.h"
#include "common/paths.h"
#include "common/ui_port.h"

namespace kalvinor {

namespace {

constexpr size_t kMaxSettingsFile = 64 * 1024;  // both kinds are a few hundred bytes
constexpr const char* kKernelSection = "Filterstorage";
// A kernel cell outside −100000..100000 refuses the whole kernel file.
constexpr int kCellLimit = 100000;

// Layers are counted from 0 in code but from 1 in keys: n = 0 gives "layer1".
std::string LayerKey(int n) {
  return "layer" + std::to_string(n + 1);
}
// The key's digits are the column, then the row, of the 5-wide grid. Index 7 gives
// "Filter21_Value".
std::string CellKey(int index) {
  return "Filter" + std::to_string(index % 5) + std::to_string(index / 5) + "_Value";
}

// Reads the file as INI text; refuses what cannot be a small text file.
std::string LoadIni(const std::string& path, IniFile& ini) {
  std::string text;
  if (Status read = ReadWholeFile(path, text, kMaxSettingsFile); !read.ok()) return read.reason();
  // A NUL byte means binary content, so the text is refused before it is parsed as INI.
  if (text.find('\0') != std::string::npos) return "it is not a text file";
  ini.Parse(text);
  return {};
}

// Reads the keys of one file, remembering the first fault.
class Reader {
 public:
  explicit Reader(const IniFile& ini) : ini_(ini) {}

  // An absent key leaves value untouched, so the caller's preset default stands. A present but bad
  // value records a fault and also leaves value untouched.
  void Integer(const std::string& section, const std::string& key, long low, long high,
               int& value) {
    if (!Present(section, key)) return;
    long read = 0;
    if (!ParseInteger(ini_.ReadString(section, key, ""), read))
      return Fail(section, key, "is not a whole number");
    if (read < low || read > high)
      return Fail(section, key, "is outside " + std::to_string(low) + ".." + std::to_string(high));
    value = static_cast<int>(read);
  }
  void Real(const std::string& section, const std::string& key, double low, double high,
            double& value) {
    if (!Present(section, key)) return;
    double read = 0;
    if (!ParseReal(ini_.ReadString(section, key, ""), read))
      return Fail(section, key, "is not a number");
    if (!(read >= low && read <= high))
      return Fail(section, key, "is outside " + FormatReal(low) + ".." + FormatReal(high));
    value = read;
  }
  void Boolean(const std::string& section, const std::string& key, bool& value) {
    if (!Present(section, key)) return;
    // The key is read twice, with opposite defaults. If ReadBool falls back to its default for
    // this text, then yes == no and the value is refused. A value it understands makes yes and no
    // differ.
    const bool no = !ini_.ReadBool(section, key, true);
    const bool yes = ini_.ReadBool(section, key, false);
    if (yes == no) return Fail(section, key, "is neither True nor False");
    value = yes;
  }

  // Counts every key that is present, even one whose value is then refused. ReadSchemeFile uses
  // this count to reject a file that holds none of its keys.
  bool Present(const std::string& section, const std::string& key) {
    if (!ini_.HasKey(section, key)) return false;
    ++found_;
    return true;
  }
  int Found() const { return found_; }
  const std::string& Error() const { return error_; }

 private:
  void Fail(const std::string& section, const std::string& key, const std::string& why) {
    // Only the first fault is kept, so the message names the earliest bad key in reading order.
    if (error_.empty())
      error_ =
          "[" + section + "] " + key + " = \"" + ini_.ReadString(section, key, "") + "\" " + why;
  }

  const IniFile& ini_;
  int found_ = 0;
  std::string error_;
};

Status Refusal(const std::string& path, const std::string& reason) {
  return Status(std::filesystem::path(path).filename().string() + ": " + reason);
}

}  // namespace

Status ReadSchemeFile(const std::string& path, WaveletControls& controls) {
  IniFile ini;
  if (std::string error = LoadIni(path, ini); !error.empty()) return Refusal(path, error);
  Reader read(ini);
  // The defaults of a key the file leaves out.
  WaveletControls loaded = controls;
  // These fallbacks differ from WaveletControls' own defaults. A file without "itemindex" under
  // "scheme" selects dyadic (0), not linear.
  loaded.Waveletscheme = 0;
  loaded.Convolvemethod = 0;
  loaded.LevelStep = 1;
  loaded.Multiplicant = 0;
  read.Integer("scheme", "itemindex", 0, 1, loaded.Waveletscheme);
  read.Integer("method", "itemindex", 0, 1, loaded.Convolvemethod);
  int initial = 1, step = 0;
  read.Integer("scheme", "initial", 1, 32, initial);
  read.Integer("scheme", "step", 0, 32, step);
  loaded.LevelStep = initial;
  loaded.Multiplicant = step;
  // "step" keeps whole numbers only; the exact spacing step rides along when it was saved.
  read.Real("scheme", "stepvalue", 0, 32, loaded.Multiplicant);
  for (int n = 0; n < kLayerCount; ++n) {
    // For a layer, an absent checkbox means off, an absent slider means 10, and an absent Gauss
    // width means 10, which becomes 0.1.
    loaded.Layercheckbox[n] = false;
    loaded.Layerslider[n] = 10;
    int width = 10;
    read.Boolean("checkbox", LayerKey(n), loaded.Layercheckbox[n]);
    read.Integer("slider", LayerKey(n), -50, 1000, loaded.Layerslider[n]);
    read.Integer("Gauss", LayerKey(n), 0, 1000, width);
    // Gauss widths are stored in hundredths: 25 becomes 0.25.
    loaded.Gausslayer[n] = width / 100.0;
  }
  if (!read.Error().empty()) return Refusal(path, read.Error());
  // A parseable file that holds none of the keys above is refused as not being a scheme file.
  if (read.Found() == 0) return Refusal(path, "it holds no wavelet settings");
  controls = loaded;
  return {};
}

Status WriteSchemeFile(const std::string& path, const WaveletControls& controls) {
  IniFile ini(path);
  ini.WriteInteger("scheme", "itemindex", controls.Waveletscheme);
  ini.WriteInteger("method", "itemindex", controls.Convolvemethod);
  for (int n = 0; n < kLayerCount; ++n)
    ini.WriteBool("checkbox", LayerKey(n), controls.Layercheckbox[n]);
  // LevelStep and Multiplicant are written rounded as whole-number keys. Multiplicant is also
  // written exactly in "stepvalue", which the reader prefers.
  ini.WriteInteger("scheme", "initial", static_cast<long>(RoundEven(controls.LevelStep)));
  ini.WriteInteger("scheme", "step", static_cast<long>(RoundEven(controls.Multiplicant)));
  ini.WriteFloat("scheme", "stepvalue", controls.Multiplicant);
  for (int n = 0; n < kLayerCount; ++n)
    ini.WriteInteger("slider", LayerKey(n), controls.Layerslider[n]);
  for (int n = 0; n < kLayerCount; ++n)
    ini.WriteInteger("Gauss", LayerKey(n),
                     static_cast<long>(RoundEven(controls.Gausslayer[n] * 100)));
  return ini.Save();
}

Status ReadKernelFile(const std::string& path, FilterGrid& grid) {
  IniFile ini;
  if (std::string error = LoadIni(path, ini); !error.empty()) return Refusal(path, error);
  Reader read(ini);
  FilterGrid loaded;
  // Unlike the scheme file, every one of the 25 cells must be present. A missing cell refuses the
  // file instead of falling back to a default.
  for (int i = 0; i < 25; ++i) {
    if (!ini.HasKey(kKernelSection, CellKey(i)))
      return Refusal(path, "[" + std::string(kKernelSection) + "] " + CellKey(i) + " is missing");
    read.Integer(kKernelSection, CellKey(i), -kCellLimit, kCellLimit, loaded.Value[i]);
  }
  if (!read.Error().empty()) return Refusal(path, read.Error());
  // The grid is replaced only when all 25 cells were read without a fault.
  grid = loaded;
  return {};
}

Status WriteKernelFile(const std::string& path, const FilterGrid& grid) {
  IniFile ini(path);
  for (int i = 0; i < 25; ++i) ini.WriteInteger(kKernelSection, CellKey(i), grid.Value[i]);
  return ini.Save();
}

std::string SaveFilterCopyPath() {
  // A fixed name in the cache directory, rewritten after each successful kernel save or load.
  return CacheDir() + "/savefilter.ini";
}

namespace {

bool Exists(const std::string& path) {
  std::error_code ec;
  // With the error_code overload, a failure while checking counts as "not there" instead of
  // throwing.
  return std::filesystem::exists(path, ec);
}

void Report(UiPort& ui, const std::string& title, const std::string& text) {
  NewMessagedlg(ui, title, text, "", false, mbOK, MsgKind::Error);
}

// The copy is a convenience; failing to write it must not fail the user's own file.
void WriteFilterCopy(const FilterGrid& grid) {
  // If the cache directory cannot be made, the copy is skipped, and the copy's write status is
  // discarded.
  if (EnsureDir(CacheDir())) (void)WriteKernelFile(SaveFilterCopyPath(), grid);
}

}  // namespace

bool saveschembuttonClick(UiPort& ui, const std::string& path, const WaveletControls& controls) {
  // Answering anything but Yes returns false without writing.
  if (Exists(path) && NewMessagedlg(ui, "File exists", " overwrite existing waveletsettings ?", "",
                                    false, mbYes | mbNo, MsgKind::Confirmation) != mrYes)
    return false;
  const Status status = WriteSchemeFile(path, controls);
  if (!status.ok()) Report(ui, "Wavelet scheme not saved", status.reason());
  return status.ok();
}

bool loadschemebuttonClick(UiPort& ui, const std::string& path, WaveletControls& controls) {
  const Status status = ReadSchemeFile(path, controls);
  if (!status.ok()) Report(ui, "Wavelet scheme not loaded", status.reason());
  return status.ok();
}

bool SaveFilterClick(UiPort& ui, const std::string& path, const FilterGrid& grid) {
  // Answering anything but Yes returns false and writes neither the file nor the copy.
  if (Exists(path) && NewMessagedlg(ui, "           ", " Переписать файл проекта?       ?", "",
                                    false, mbYes | mbNo, MsgKind::Confirmation) != mrYes)
    return false;
  const Status status = WriteKernelFile(path, grid);
  if (!status.ok()) {
    Report(ui, "Wavelet filter not saved", status.reason());
    return false;
  }
  // The copy is written only after the user's own file was saved.
  WriteFilterCopy(grid);
  return true;
}

bool LoadFilterClick(UiPort& ui, const std::string& path, FilterGrid& grid) {
  const Status status = ReadKernelFile(path, grid);
  if (!status.ok()) {
    Report(ui, "Wavelet filter not loaded", status.reason());
    return false;
  }
  // A successful load also rewrites the copy with the grid just loaded.
  WriteFilterCopy(grid);
  return true;
}

}  // namespace kalvinor
