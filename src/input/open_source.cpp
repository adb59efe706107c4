// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/open_source.h"

#include <algorithm>
#include <filesystem>

#include "input/avi_reader.h"
#include "input/ser_reader.h"
#include "input/still_series_reader.h"

namespace kalvinor {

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

std::unique_ptr<FrameReader> OpenFrameReader(const std::vector<std::string>& files,
                                             std::string& error) {
  if (files.empty()) {
    error = "no source given";
    return nullptr;
  }
  const std::string type = SourceTypeOf(files.front());
  std::unique_ptr<FrameReader> reader;
  if (type == "AVI") {
    reader = std::make_unique<AviReader>();
  } else if (type == "SER") {
    if (files.size() > 1) {
      error = "a SER source is one file";
      return nullptr;
    }
    reader = std::make_unique<SerReader>();
  } else if (!type.empty()) {
    reader = std::make_unique<StillSeriesReader>();
  } else {
    error = files.front() + ": unknown file type '" +
            std::filesystem::path(files.front()).extension().string() + "'";
    return nullptr;
  }
  if (!reader->Open(files, error)) return nullptr;
  return reader;
}

}  // namespace kalvinor
