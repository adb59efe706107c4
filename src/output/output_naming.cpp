// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/output_naming.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>

namespace kalvinor {

namespace fs = std::filesystem;

namespace {

// Halves go to the even neighbour, as everywhere in the program.
long Round(double v) {
  // std::lrint follows the current floating-point rounding mode; under the default mode 2.5 gives
  // 2, 3.5 gives 4 and -2.5 gives -2.
  return std::lrint(v);
}

std::string Text(double v) {
  return std::to_string(Round(v));
}

// Only '/' counts as a separator: "out/moon.bmp" gives 4 and a path without '/' gives 0, so the
// folder is everything before this index.
size_t NameStart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// Editable texts end up in file names: nothing in them may make a path.
std::string FileNameSafe(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // The test is on the unsigned byte, so bytes of 128 and above pass unchanged and multibyte
    // UTF-8 text in the object name survives.
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
  }
  return out;
}

}  // namespace

SaveFilter StackSaveFilter(int filterIndex) {
  // Kept in the dialog's item order, so item 3, 4 and 5 are FITS at 16 bits, 32 bits and Special.
  // The depth matters only for FIT entries; the others carry Bits16.
  static constexpr SaveFilter kFilters[] = {
      {SaveType::BMP, FitsDepth::Bits16},  {SaveType::JPG, FitsDepth::Bits16},
      {SaveType::FIT, FitsDepth::Bits16},  {SaveType::FIT, FitsDepth::Bits32},
      {SaveType::FIT, FitsDepth::Special}, {SaveType::TIF, FitsDepth::Bits16},
      {SaveType::PNG, FitsDepth::Bits16}};
  // Item 0, item 8 or any negative index returns a default SaveFilter, which is BMP with Bits16.
  if (filterIndex < 1 || filterIndex > 7) return {};
  return kFilters[filterIndex - 1];
}

SaveFilter WaveletSaveFilter(int filterIndex) {
  static constexpr SaveType kTypes[] = {SaveType::BMP, SaveType::JPG, SaveType::FIT, SaveType::TIF,
                                        SaveType::PNG};
  // Every item carries Bits16, so a FITS save from these dialogs is always 16-bit.
  if (filterIndex < 1 || filterIndex > 5) return {};
  return {kTypes[filterIndex - 1], FitsDepth::Bits16};
}

SaveFilter ResizeSaveFilter(int filterIndex) {
  // Every index except 2, including 0 and negatives, maps to BMP.
  return {filterIndex == 2 ? SaveType::JPG : SaveType::BMP, FitsDepth::Bits16};
}

bool SaveFilterForName(const std::string& path, SaveFilter& filter) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder, so "my.dir/image" has no extension and gives
  // false. "image." yields an empty extension, which matches no entry below.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string extension = path.substr(dot + 1);
  // Lower-cased first, so "Moon.JPEG" matches "jpeg".
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, SaveType> kExtensions[] = {
      {"bmp", SaveType::BMP}, {"jpg", SaveType::JPG},  {"jpeg", SaveType::JPG},
      {"fit", SaveType::FIT}, {"fits", SaveType::FIT}, {"fts", SaveType::FIT},
      {"tif", SaveType::TIF}, {"tiff", SaveType::TIF}, {"png", SaveType::PNG}};
  for (const auto& [name, type] : kExtensions)
    if (extension == name) {
      // A FITS extension always selects 16 bits; the 32-bit and Special depths come only from the
      // stack dialog.
      filter = {type, FitsDepth::Bits16};
      return true;
    }
  return false;
}

const char* SaveTypeName(SaveType type) {
  // BMP is returned through default, so any value not listed names BMP.
  switch (type) {
    case SaveType::JPG:
      return "JPG";
    case SaveType::FIT:
      return "FIT";
    case SaveType::TIF:
      return "TIF";
    case SaveType::PNG:
      return "PNG";
    default:
      return "BMP";
  }
}

std::string WithoutExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  // A dot in the folder part is ignored: "dir.v2/name" comes back whole, while "a.b.png" becomes
  // "a.b". A name that is only ".hidden" becomes "" because its dot sits exactly at the name's
  // start.
  return dot == std::string::npos || dot < NameStart(path) ? path : path.substr(0, dot);
}

std::string NormaliseSaveName(const std::string& chosenPath, SaveType type, SaveAction action) {
  const size_t start = NameStart(chosenPath);
  const std::string folder = chosenPath.substr(0, start);
  std::string name = chosenPath.substr(start);
  // The stack save keeps an empty or dot-led name as given; only the other actions replace it.
  if (action != SaveAction::Stack && (name.empty() || name[0] == '.')) name = "default";
  // Indexed by the enum's value in declaration order BMP, JPG, FIT, TIF, PNG. The FIT slot is
  // empty because FIT names are skipped below. Example: "out/moon.fits" saved as PNG gives
  // "out/moon.png".
  static constexpr const char* kExtensions[] = {".bmp", ".jpg", "", ".tif", ".png"};
  if (type != SaveType::FIT) name = WithoutExtension(name) + kExtensions[static_cast<int>(type)];
  return folder + name;
}

Status PrepareSaveDirectory(const std::string& sourceDirectory, bool Savesubcontrol,
                            const std::string& subdirName, std::string& directory) {
  directory.clear();
  // An empty source folder means the current directory.
  fs::path folder = sourceDirectory.empty() ? fs::path(".") : fs::path(sourceDirectory);
  if (Savesubcontrol && !subdirName.empty()) {
    const fs::path sub(subdirName);
    bool climbs = sub.is_absolute();
    // Each path component is tested, so "a/../../b" is refused even though it starts with a plain
    // name. An absolute name such as "/tmp" is refused before the loop runs.
    for (const fs::path& part : sub) climbs = climbs || part == "..";
    if (climbs) {
      return "the save folder name \"" + subdirName + "\" must name a folder inside " +
             folder.string();
    }
    folder /= sub;
  }
  std::error_code ec;
  // The error_code overload does not throw, and a folder that already exists is not an error.
  fs::create_directories(folder, ec);
  // create_directories reports no error when a regular file already has the name. The is_directory
  // test catches that case and leaves ec clear, which selects the fixed message.
  if (ec || !fs::is_directory(folder, ec)) {
    return "cannot create the folder " + folder.string() + ": " +
           (ec ? ec.message() : "a file of that name is in the way");
  }
  // Assigned only here, so on every failure return `directory` stays empty.
  directory = folder.string();
  return {};
}

std::string BuildOutputName(const ImageInfo& info) {
  // Only the two editable texts need cleaning; the parts added below are built from numbers and
  // fixed letters.
  std::string name = FileNameSafe(info.Objectname) + "_" + FileNameSafe(info.Datetime);
  if (info.Showstacksize) name += "_ST" + Text(info.StackSlider);
  if (info.ShowWaveletscheme) {
    // The condition covers the whole concatenation. A dyadic scheme adds only "_WSD", while a
    // linear one adds step and multiplicant: LevelStep 2.5 and Multiplicant 3 give "_WSL2_3",
    // because 2.5 rounds to even.
    name +=
        info.DyadicScheme ? "_WSD" : "_WSL" + Text(info.LevelStep) + "_" + Text(info.Multiplicant);
    // Appended straight after the scheme, e.g. "_WSDG" or "_WSL1_0G".
    if (info.GaussianFilter) name += "G";
  }
  if (info.Showwaveletvalues) {
    name += "_WV";
    // All six layers always appear, with "X" for a disabled one. Layers 10, off, 0, 0, 0, 5 give
    // "_WV10_X_0_0_0_5".
    for (int layer = 0; layer < 6; ++layer) {
      name += info.LayerEnabled[layer] ? std::to_string(info.LayerValues[layer]) : "X";
      if (layer < 5) name += "_";
    }
  }
  if (info.Showcontrastbrightness) {
    // The contrast slider is scaled by 0.4 and brightness by 0.25. Contrast 250 and brightness -10
    // give 100 and -2.5; -2.5 rounds to even, so the part is "_CB100_-2".
    name += "_CB" + Text(info.Contrast * 0.004 * 100) + "_" + Text(info.Brightness * 0.25);
  }
  // The gamma is scaled to hundredths: 1.0 gives "_GA100" and 0.85 gives "_GA85".
  if (info.Showgamma) name += "_GA" + Text(info.Gamma1spin * 100);
  return name;
}

std::string SourceObjectName(const std::string& sourcePath) {
  // "/data/jupiter.avi" gives "jupiter"; the folder is dropped before the extension is removed.
  return WithoutExtension(sourcePath.substr(NameStart(sourcePath)));
}

std::string SourceDateTimeText(const std::string& sourcePath) {
  struct stat status {};
  // A source that cannot be stat'ed, such as a missing file, gives empty text instead of an error.
  if (::stat(sourcePath.c_str(), &status) != 0) return {};
  std::tm local{};
  // localtime_r is the reentrant POSIX form; it converts the modification time into the local time
  // zone.
  if (!::localtime_r(&status.st_mtime, &local)) return {};
  char text[32];
  // The format produces 15 characters plus the terminator, well within the 32-byte buffer.
  std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
  return text;
}

std::vector<StampLine> StampLines(const ImageInfo& info, int imageHeight) {
  // All six values are joined whatever their enabled flags, unlike the "X" placeholders of
  // BuildOutputName.
  std::string values;
  for (int layer = 0; layer < 6; ++layer) {
    if (layer > 0) values += "_";
    values += std::to_string(info.LayerValues[layer]);
  }
  // The lines sit 20 pixels apart, starting 5 below the image, so the last one at imageHeight + 65
  // stays inside the 100 added rows. The name line uses the raw fields because it is drawn, not
  // used as a file name.
  return {
      {5, imageHeight + 5, "Name  " + info.Objectname + "_" + info.Datetime},
      {5, imageHeight + 25, "Stack " + Text(info.StackSlider)},
      {5, imageHeight + 45, "WScheme " + Text(info.LevelStep) + "_" + Text(info.Multiplicant)},
      {5, imageHeight + 65, "Wvalues" + values},
  };
}

Bitmap24 StampCanvas(const Bitmap24& image) {
  // Each source row is copied byte for byte, Stride bytes including any padding, into the top of
  // the taller canvas. Only the added rows keep the black fill.
  Bitmap24 canvas(image.Width(), image.Height() + kStampRows);
  canvas.Fill(0);
  for (int y = 0; y < image.Height(); ++y) {
    std::copy(image.Row(y), image.Row(y) + image.Stride(), canvas.Row(y));
  }
  return canvas;
}

}  // namespace kalvinor
