// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the still-image and FITS reader tests: buffers, one-file reads and fixtures made by
// independent writers (ImageMagick, Debian's python3 with astropy).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input/still_decoders.h"
#include "input/still_series_reader.h"
#include "support/status_assert.h"
#include "support/temp_dir.h"

namespace kalvinor {

struct TestFrame {
  Bitmap24 bitmap;
  TTIFFBitMap hi;
  T2dArrays real;
  FrameBuffers buffers{bitmap, hi, real};
  FrameResult result;
};

// Opens a one-file series and reads its frame.
inline Status ReadStill(const std::string& path, TestFrame& frame,
                        const ReadOptions& options = {}) {
  StillSeriesReader reader;
  if (Status opened = reader.Open({path}); !opened.ok()) return opened;
  return reader.Read(0, options, frame.buffers, frame.result);
}

// A test-pattern byte string of count samples, 1 or 2 bytes each (big-endian, as ImageMagick's
// raw input expects at depth 16).
inline std::vector<int> Pattern(int count, int bytes) {
  std::vector<int> samples(count);
  for (int i = 0; i < count; ++i)
    samples[i] = bytes == 1 ? (i * 37 + 11) % 256 : (i * 7919 + 4660) % 65536;
  return samples;
}

inline std::string RawBytes(const std::vector<int>& samples, int bytes) {
  std::string raw;
  for (int s : samples) {
    if (bytes == 2) raw += static_cast<char>(s >> 8);
    raw += static_cast<char>(s & 0xFF);
  }
  return raw;
}

// Runs ImageMagick: convert -size WxH -depth D <kind>:raw <arguments> <output>. Arguments may
// end in a format prefix such as "BMP3:", which is joined to the output name.
inline void ConvertRaw(const TempDir& dir, const std::string& raw, int w, int h, int depth,
                       const std::string& kind, const std::string& arguments,
                       const std::string& output) {
  WriteBytes(dir.File("in.raw"), raw);
  std::string log;
  const std::string command = "/usr/bin/convert -size " + std::to_string(w) + "x" +
                              std::to_string(h) + " -depth " + std::to_string(depth) +
                              " -endian MSB " + kind + ":" + dir.File("in.raw") + " " + arguments +
                              (arguments.ends_with(':') ? "" : " ") + output;
  ASSERT_EQ(RunCommand(command, &log), 0) << command << "\n" << log;
}

// Runs a python program with Debian's interpreter (which has numpy and astropy).
inline void RunPython(const TempDir& dir, const std::string& program) {
  WriteBytes(dir.File("make.py"), program);
  std::string log;
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + dir.File("make.py"), &log), 0) << program << log;
}

// A damaged or hostile file and why it is so.
struct HostileFile {
  const char* name;
  std::string bytes;
};

// Each file, written under fileName, must be refused with one line that starts with its path.
inline void ExpectRefused(const TempDir& dir, const std::string& fileName,
                          const std::vector<HostileFile>& cases) {
  const std::string path = dir.File(fileName);
  for (const HostileFile& c : cases) {
    WriteBytes(path, c.bytes);
    TestFrame frame;
    const std::string error = ReadStill(path, frame).reason();
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << c.name << ": " << error;
  }
}

}  // namespace kalvinor
