// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/still_series_reader.h"

#include <algorithm>
#include <filesystem>

#include "input/fits_reader.h"
#include "input/still_decoders.h"

namespace kalvinor {
namespace {

struct StillFormat {
  const char* extension;  // lower case, with the dot
  const char* name;       // SourceInfo::format
  StillDecoder decode;
};

constexpr StillFormat kFormats[] = {
    {".bmp", "BMP", DecodeBmp},     {".jpg", "JPG", DecodeJpeg},     {".jpeg", "JPG", DecodeJpeg},
    {".png", "PNG", DecodePng},     {".tif", "TIF", DecodeTiff},     {".tiff", "TIF", DecodeTiff},
    {".fit", "FIT", ReadFitsFrame}, {".fits", "FIT", ReadFitsFrame}, {".fts", "FIT", ReadFitsFrame},
};

const StillFormat* FormatOf(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const StillFormat& format : kFormats)
    if (extension == format.extension) return &format;
  return nullptr;
}

}  // namespace

bool IsStillImageFile(const std::string& path) {
  return FormatOf(path) != nullptr;
}

bool StillSeriesReader::Open(const std::vector<std::string>& files, std::string& error) {
  files_.clear();
  info_ = SourceInfo{};
  if (files.empty()) {
    error = "no files given";
    return false;
  }
  for (const std::string& file : files) {
    if (!FormatOf(file)) {
      error = file + ": not a still image type";
      return false;
    }
  }
  // The first file describes the source; it is decoded in full so that a bad one is known now.
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays real;
  FrameBuffers scratch{bitmap, hiBit, real};
  FrameResult result;
  StillFileInfo first;
  const StillFormat& format = *FormatOf(files.front());
  if (!format.decode(files.front(), ReadOptions{}, scratch, result, first, error)) {
    error = files.front() + ": " + error;
    return false;
  }
  files_ = files;
  info_.format = format.name;
  info_.frames = static_cast<int>(files.size());
  info_.width = first.storedWidth;
  info_.height = first.storedHeight;
  info_.bitsPerSample = first.bitsPerSample;
  info_.colour = first.colour;
  info_.note = first.note;
  return true;
}

bool StillSeriesReader::Read(int frame, const ReadOptions& options, FrameBuffers& out,
                             FrameResult& result, std::string& error) {
  result = FrameResult{};
  if (frame < 0 || static_cast<size_t>(frame) >= files_.size()) {
    error = "frame " + std::to_string(frame) + " is not in the series";
    return false;
  }
  const std::string& file = files_[static_cast<size_t>(frame)];
  StillFileInfo info;
  if (!FormatOf(file)->decode(file, options, out, result, info, error)) {
    error = file + ": " + error;
    return false;
  }
  return true;
}

}  // namespace kalvinor
