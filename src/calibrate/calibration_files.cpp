// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrate/calibration_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "calibrate/master_frames.h"
#include "common/atomic_file.h"
#include "common/limits.h"
#include "input/fits_reader.h"
#include "input/still_decoders.h"
#include "output/fits_writer.h"

namespace kalvinor {

namespace {

// The program's own calibration FITS: 128 steps per 8-bit unit.
constexpr double kFitkPerHiBit = kFitsSpecialScale / double(kHiBitPerByte);

using Load = CalibrationLoadStatus;

// Out-of-range values saturate in the writer; what is not a number becomes 0.
int64_t FitkSample(float v) {
  // A value that is not finite becomes 0; others are clamped to plus or minus 1e9 and rounded to
  // the nearest step.
  const double steps = double(v) * kFitkPerHiBit;
  return std::isfinite(steps) ? std::llrint(std::clamp(steps, -1e9, 1e9)) : 0;
}

CalibrationLoad Failed(Load status, std::string reason) {
  return {status, std::move(reason)};
}

CalibrationLoad ReadPicture(const std::string& path, CalibrationFileType type, ColourPlanes& out) {
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays real;
  FrameBuffers buffers{bitmap, hiBit, real};
  FrameResult result;
  StillFileInfo info;
  // Only BMP and PNG come here; any type but BMP is decoded as PNG.
  const StillDecoder decode = type == CalibrationFileType::Bmp ? DecodeBmp : DecodePng;
  if (Status read = decode(path, ReadOptions{}, buffers, result, info); !read.ok())
    return Failed(Load::Unreadable, path + ": " + read.reason());
  // A 16-bit decode fills the high-bit bitmap, otherwise the 8-bit bitmap is used.
  if (result.hiBit)
    PlanesFromHiBit(hiBit, out);
  else
    PlanesFromBitmap(bitmap, out);
  // A file larger than what was decoded is still returned with its planes, marked Truncated rather
  // than Loaded.
  const bool cut = info.storedWidth > result.width || info.storedHeight > result.height;
  return {cut ? Load::Truncated : Load::Loaded, {}};
}

// The three channel files of a colour master named by any one of them, or none.
std::vector<std::string> ChannelFiles(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string stem = p.stem().string();
  // The stem must end in an underscore and one letter: "dark_G.fit" names dark_R.fit, dark_G.fit
  // and dark_B.fit, which must all exist in the same folder, or the file is read as one plane.
  if (stem.size() < 3 || stem[stem.size() - 2] != '_') return {};
  const char code = static_cast<char>(std::toupper(static_cast<unsigned char>(stem.back())));
  if (code != 'R' && code != 'G' && code != 'B') return {};
  std::vector<std::string> files;
  std::error_code ec;
  for (const char c : {'R', 'G', 'B'}) {
    const std::filesystem::path file =
        p.parent_path() / (stem.substr(0, stem.size() - 1) + c + p.extension().string());
    // The error-code form keeps a missing or unreadable entry from throwing; it just means there
    // is no colour set.
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    files.push_back(file.string());
  }
  return files;
}

CalibrationLoad ReadFitsPlane(const std::string& path, double scale, T2dArrays& plane) {
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  FrameBuffers buffers{bitmap, hiBit, plane};
  FrameResult result;
  StillFileInfo info;
  if (Status read = ReadFitsFrame(path, ReadOptions{}, buffers, result, info); !read.ok())
    return Failed(Load::Unreadable, path + ": " + read.reason());
  // The size is checked on the stored frame, so a file over the limit fails as TooLarge.
  if (info.storedWidth > kMaxFrameSize || info.storedHeight > kMaxFrameSize)
    return Failed(Load::TooLarge, path + " is " + std::to_string(info.storedWidth) + "x" +
                                      std::to_string(info.storedHeight));
  // A .fitk file holds 128 steps per 8-bit unit; dividing by that ratio brings its values back to
  // the plane's scale, and other FITS files are kept as read.
  if (scale != 1)
    for (int y = 0; y < plane.Rows(); ++y)
      for (float* v = plane.Row(y); v != plane.Row(y) + plane.Columns(); ++v)
        *v = static_cast<float>(*v * scale);
  return {Load::Loaded, {}};
}

CalibrationLoad ReadFits(const std::string& path, CalibrationFileType type, ColourPlanes& out) {
  const double scale = type == CalibrationFileType::Fitk ? 1 / kFitkPerHiBit : 1;
  const std::vector<std::string> channels = ChannelFiles(path);
  if (channels.empty()) {
    const CalibrationLoad load = ReadFitsPlane(path, scale, out[1]);
    // A single plane serves all three channels.
    if (load.Usable()) out[0] = out[2] = out[1];
    return load;
  }
  for (int c = 0; c < 3; ++c) {
    const CalibrationLoad load = ReadFitsPlane(channels[c], scale, out[c]);
    if (!load.Usable()) return load;
  }
  // Each channel file is read and checked on its own, then the three must share one size.
  if (!PlanesMatch(out, out[0].Columns(), out[0].Rows()))
    return Failed(Load::Unreadable, path + ": its red, green and blue files differ in size");
  return {Load::Loaded, {}};
}

Status WriteFloatFits(const std::string& path, const T2dArrays& plane) {
  const int w = plane.Columns(), h = plane.Rows();
  // The header declares 32-bit floats, which need no scaling on the way back.
  const std::string header = FitsHeader({w, h, -32, 0, std::time(nullptr)});
  std::vector<uint8_t> row(size_t(w) * 4);
  return WriteFileAtomically(path, [&](std::FILE* file) -> Status {
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    // The first row in the file is the bottom row of the image.
    for (int y = h - 1; ok && y >= 0; --y) {
      const float* src = plane.Row(y);
      for (int x = 0; x < w; ++x) {
        uint32_t bits;
        // Each float's bits are written most significant byte first, the byte order FITS data
        // uses.
        std::memcpy(&bits, &src[x], sizeof bits);
        for (int b = 0; b < 4; ++b)
          row[size_t(x) * 4 + b] = static_cast<uint8_t>(bits >> (24 - 8 * b));
      }
      ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    // The data is padded with zeros to a whole number of FITS blocks; an exact multiple adds none.
    const std::string padding((kFitsBlock - row.size() * h % kFitsBlock) % kFitsBlock, '\0');
    ok = ok && std::fwrite(padding.data(), 1, padding.size(), file) == padding.size();
    // Any short write gives the system's error text, taken from errno.
    if (!ok) return std::strerror(errno);
    return {};
  });
}

}  // namespace

bool CalibrationFileTypeFrom(int number, CalibrationFileType& type) {
  // Numbers 1 to 4 map straight onto the enum's values; any other number is refused and leaves
  // `type` as it was.
  if (number < 1 || number > 4) return false;
  type = static_cast<CalibrationFileType>(number);
  return true;
}

bool CalibrationFileTypeForName(const std::string& path, CalibrationFileType& type) {
  std::string ext = std::filesystem::path(path).extension().string();
  // The extension is compared in lower case, so ".FITS" and ".fits" both read as FITS.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (ext == ".bmp")
    type = CalibrationFileType::Bmp;
  else if (ext == ".png")
    type = CalibrationFileType::Png;
  else if (ext == ".fitk")
    type = CalibrationFileType::Fitk;
  else if (ext == ".fit" || ext == ".fits" || ext == ".fts")
    type = CalibrationFileType::Fits;
  else
    return false;
  return true;
}

const char* LastDarkFlattype(CalibrationFileType type) {
  switch (type) {
    case CalibrationFileType::Bmp:
      return "BMP";
    case CalibrationFileType::Fitk:
      return "FTR";
    case CalibrationFileType::Fits:
      return "FIT";
    case CalibrationFileType::Png:
      return "PNG";
  }
  // A value outside the four types falls back to BMP.
  return "BMP";
}

CalibrationLoad LoadCalibrationFile(const std::string& path, CalibrationFileType type,
                                    CalibrationRole role, ColourPlanes& planes) {
  ColourPlanes read;
  const bool picture = type == CalibrationFileType::Bmp || type == CalibrationFileType::Png;
  CalibrationLoad load = picture ? ReadPicture(path, type, read) : ReadFits(path, type, read);
  if (!load.Usable()) return load;
  // A flat is turned into a master flat before it replaces anything; if that fails the held planes
  // stay as they were.
  if (role == CalibrationRole::Flat) {
    if (const Status made = MakeMasterFlat(read, nullptr); !made.ok())
      return Failed(Load::NoLight, path + ": " + made.reason());
  }
  // The held planes change only after a usable read, and for a flat only after the master is made.
  planes = std::move(read);
  return load;
}

CalibrationLoad LoadCalibration(CalibrationFrames& frames, const std::string& path,
                                CalibrationFileType type, CalibrationRole role) {
  const bool dark = role == CalibrationRole::Dark;
  const CalibrationLoad load =
      LoadCalibrationFile(path, type, role, dark ? frames.dark : frames.flat);
  // The file and its type are recorded only for a usable load.
  if (load.Usable()) (dark ? frames.darkFile : frames.flatFile) = {path, static_cast<int>(type)};
  return load;
}

CalibrationMessage LoadMessage(const CalibrationLoad& load, CalibrationRole role) {
  const bool dark = role == CalibrationRole::Dark;
  switch (load.status) {
    case Load::Loaded:
      return {};
    case Load::Truncated:
      return dark ? CalibrationMessage{"Frame size error",
                                       " Warning : darkframe too large , truncated !"}
                  : CalibrationMessage{"Flatfield error",
                                       " Warning: flatfield too large , truncated !"};
    case Load::TooLarge:
      return dark ? CalibrationMessage{"Frame size error", " Darkframe too large !!"}
                  : CalibrationMessage{"Flatfield warning", " Flatfield too large !!"};
    case Load::Unreadable:
      // An unsupported FITS format gets its own title, whichever role was loading.
      if (load.reason.ends_with("Unsupported fits format"))
        return {"Fits format error", "Unsupported fits format"};
      return {dark ? "Darkframe error" : "Flatfield error", load.reason};
    case Load::NoLight:
      return {"Flatfield error", load.reason};
  }
  return {};
}

CalibrationMessage SizeMismatchMessage(CalibrationRole role) {
  return {"Imagesize error", role == CalibrationRole::Dark
                                 ? " darkframe size does not match imagesize !!"
                                 : " flatfield size does not match imagesize !!"};
}

std::vector<std::string> MasterFileNames(const std::string& path, bool colour,
                                         MasterFormat format) {
  std::filesystem::path p(path);
  // A name without an extension gets .fitk or .fit from the format.
  if (!p.has_extension()) p += format == MasterFormat::Fitk ? ".fitk" : ".fit";
  if (!colour) return {p.string()};
  std::vector<std::string> names;
  // Colour masters become three files, "flat.fit" giving flat_R.fit, flat_G.fit and flat_B.fit,
  // the pattern ChannelFiles looks for.
  for (const char* c : {"_R", "_G", "_B"})
    names.push_back((p.parent_path() / (p.stem().string() + c + p.extension().string())).string());
  return names;
}

Status WriteMaster(const std::string& path, const ColourPlanes& planes, bool colour,
                   MasterFormat format) {
  const int w = planes[1].Columns(), h = planes[1].Rows();
  // The green plane's size is the reference; all three must match it, be non-empty and not exceed
  // the frame limit.
  if (!PlanesMatch(planes, w, h) || w > kMaxFrameSize || h > kMaxFrameSize)
    return "cannot write " + path + ": the master is empty or its channels differ in size";
  const std::vector<std::string> names = MasterFileNames(path, colour, format);
  for (size_t i = 0; i < names.size(); ++i) {
    // A mono master writes only the green plane.
    const T2dArrays& plane = planes[colour ? i : 1];
    const Status written =
        format == MasterFormat::Float
            ? WriteFloatFits(names[i], plane)
            : WriteFitsFile(names[i], {w, h, 16, 0, std::time(nullptr)},
                            [&](int x, int y) { return FitkSample(plane.Row(y)[x]); });
    // The first failed write stops the loop, and files already written stay.
    if (!written.ok()) return written;
  }
  return Status();
}

}  // namespace kalvinor
