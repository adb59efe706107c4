// SPDX-License-Identifier: GPL-3.0-or-later
// Independent readers for the files the writers make: ImageMagick and Python (PIL, astropy).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/tiff_bitmap.h"
#include "support/temp_dir.h"

namespace kalvinor {

inline bool HaveConvert() {
  return RunCommand("convert -version >/dev/null 2>&1") == 0;
}

inline bool HavePython(const char* modules) {
  return RunCommand(std::string("/usr/bin/python3 -c 'import ") + modules + "' 2>/dev/null") == 0;
}

// Runs a Python script with the file as its argument; returns what it printed.
inline std::string RunPython(const TempDir& dir, const std::string& script,
                             const std::string& file) {
  const std::string scriptFile = dir.File("reader.py");
  WriteBytes(scriptFile, script);
  std::string output;
  EXPECT_EQ(RunCommand("/usr/bin/python3 '" + scriptFile + "' '" + file + "'", &output), 0)
      << output;
  return output;
}

// Whitespace-separated integers of a text.
inline std::vector<int64_t> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<int64_t> values;
  for (int64_t v; in >> v;) values.push_back(v);
  return values;
}

// ImageMagick's reading of a file as 16-bit R, G, B samples, row by row from the top.
inline std::vector<int64_t> MagickSamples16(const TempDir& dir, const std::string& file) {
  const std::string raw = dir.File("magick.raw");
  const std::string command = "convert '" + file + "' -depth 16 -endian LSB rgb:'" + raw + "' 2>&1";
  EXPECT_EQ(RunCommand(command), 0) << command;
  const std::string bytes = ReadBytes(raw);
  std::vector<int64_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8;
  }
  return samples;
}

// The raster's samples as ImageMagick reads "-depth 16 -endian LSB rgb:" input.
inline std::string MagickRaw16(const TTIFFBitMap& image) {
  std::string raw;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width() * 3; ++x) {
      const uint16_t v = image.Row(y)[x];
      raw += char(v & 255);
      raw += char(v >> 8);
    }
  return raw;
}

// A 5 x 3 raster whose samples are all different and include 0 and 65535.
inline TTIFFBitMap DistinctRaster() {
  TTIFFBitMap image;
  image.Allocate(5, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int i = (y * 5 + x) * 3 + c;  // 0..44
        image.Row(y)[3 * x + c] = static_cast<uint16_t>(i == 44 ? 65535 : i * 1457);
      }
    }
  }
  return image;
}

// Distinct bytes in every channel, including 0 and (at 5 x 3) 255; an odd width makes BMP
// rows carry padding.
inline Bitmap24 DistinctBitmap(int width = 5, int height = 3) {
  Bitmap24 bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int i = y * width + x;
      bitmap.SetPixel(x, y, static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i * 5),
                      static_cast<uint8_t>(i == 14 ? 255 : i * 3));
    }
  }
  return bitmap;
}

inline std::vector<int64_t> RasterSamples(const TTIFFBitMap& image) {
  std::vector<int64_t> samples;
  for (int y = 0; y < image.Height(); ++y) {
    samples.insert(samples.end(), image.Row(y), image.Row(y) + 3 * image.Width());
  }
  return samples;
}

// Makes every write to path fail before anything reaches it: the temporary file beside it
// cannot be created, whoever runs the test.
inline void BlockWrites(const std::string& path) {
  std::filesystem::create_directory(path + ".tmp" + std::to_string(::getpid()));
}

}  // namespace kalvinor
