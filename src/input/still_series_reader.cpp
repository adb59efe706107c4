// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/still_series_reader.h"

#include <algorithm>
#include <filesystem>

#include "input/fits_reader.h"
#include "input/still_decoders.h"

namespace kalvinor {
namespace {

// A table row maps one extension to the format name reported in SourceInfo and to the decoder for
// it.
struct StillFormat {
  const char* extension;  // lower case, with the dot
  const char* name;       // SourceInfo::format
  StillDecoder decode;
};

// Several extensions share a name and decoder. ReadFitsFrame has the StillDecoder signature, so
// FITS files sit in the same table.
constexpr StillFormat kFormats[] = {
    {".bmp", "BMP", DecodeBmp},     {".jpg", "JPG", DecodeJpeg},     {".jpeg", "JPG", DecodeJpeg},
    {".png", "PNG", DecodePng},     {".tif", "TIF", DecodeTiff},     {".tiff", "TIF", DecodeTiff},
    {".fit", "FIT", ReadFitsFrame}, {".fits", "FIT", ReadFitsFrame}, {".fts", "FIT", ReadFitsFrame},
};

// path::extension keeps the dot and is lower-cased here, so ".TIF" matches. A name without an
// extension gives an empty string, which matches no row, so the result is nullptr.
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

// Everything is cleared first, so after a failure the series is empty and every Read reports that
// the frame is not in the series. All extensions are checked, but only the first file is decoded.
Status StillSeriesReader::Open(const std::vector<std::string>& files) {
  files_.clear();
  info_ = SourceInfo{};
  if (files.empty()) return "no files given";
  for (const std::string& file : files) {
    if (!FormatOf(file)) return file + ": not a still image type";
  }
  // The first file describes the source; it is decoded in full so that a bad one is known now.
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays real;
  // The decode goes into local buffers that are thrown away; only the first file's StillFileInfo
  // is kept.
  FrameBuffers scratch{bitmap, hiBit, real};
  FrameResult result;
  StillFileInfo first;
  const StillFormat& format = *FormatOf(files.front());
  if (Status decoded = format.decode(files.front(), ReadOptions{}, scratch, result, first);
      !decoded.ok())
    return files.front() + ": " + decoded.reason();
  // Stored only once the first file has decoded.
  files_ = files;
  info_.format = format.name;
  info_.frames = static_cast<int>(files.size());
  info_.width = first.storedWidth;
  info_.height = first.storedHeight;
  info_.bitsPerSample = first.bitsPerSample;
  info_.colour = first.colour;
  info_.note = first.note;
  return {};
}

Status StillSeriesReader::Read(int frame, const ReadOptions& options, FrameBuffers& out,
                               FrameResult& result) {
  result = FrameResult{};
  if (frame < 0 || static_cast<size_t>(frame) >= files_.size()) {
    return "frame " + std::to_string(frame) + " is not in the series";
  }
  const std::string& file = files_[static_cast<size_t>(frame)];
  StillFileInfo info;
  // The format is looked up again for each file, so a series may mix formats. The per-file info is
  // discarded.
  if (Status decoded = FormatOf(file)->decode(file, options, out, result, info); !decoded.ok())
    return file + ": " + decoded.reason();
  return {};
}

}  // namespace kalvinor
