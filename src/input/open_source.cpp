// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/open_source.h"

#include <algorithm>
#include <filesystem>

#include "input/avi_reader.h"
#include "input/ser_reader.h"
#include "input/still_series_reader.h"

namespace kalvinor {

// The match ignores case, so "M42.FITS" gives "FIT"; a name without a known extension gives the
// empty string. The unsigned char cast keeps tolower defined for bytes above 127.
std::string SourceTypeOf(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".avi") return "AVI";
  if (ext == ".bmp") return "BMP";
  if (ext == ".fit" || ext == ".fits" || ext == ".fts") return "FIT";
  if (ext == ".jpg" || ext == ".jpeg") return "JPG";
  if (ext == ".tif" || ext == ".tiff") return "TIF";
  if (ext == ".png") return "PNG";
  if (ext == ".ser") return "SER";
  return {};
}

Status OpenFrameReader(const std::vector<std::string>& files,
                       std::unique_ptr<FrameReader>& reader) {
  // Cleared first, so reader stays null on every failure return.
  reader.reset();
  if (files.empty()) return "no source given";
  const std::string type = SourceTypeOf(files.front());
  std::unique_ptr<FrameReader> opened;
  if (type == "AVI") {
    opened = std::make_unique<AviReader>();
  } else if (type == "SER") {
    if (files.size() > 1) return "a SER source is one file";
    opened = std::make_unique<SerReader>();
  } else if (!type.empty()) {
    // Any other known type (BMP, FIT, JPG, TIF, PNG) goes to the still series reader.
    opened = std::make_unique<StillSeriesReader>();
  } else {
    return files.front() + ": unknown file type '" +
           std::filesystem::path(files.front()).extension().string() + "'";
  }
  // The reader is handed over only after Open succeeds; one that fails to open is destroyed here.
  if (Status open = opened->Open(files); !open.ok()) return open;
  reader = std::move(opened);
  return {};
}

}  // namespace kalvinor
