// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/file_preview.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "samples/avi_writer.h"
#include "samples/scene.h"
#include "samples/ser_writer.h"
#include "samples/still_writers.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// The 40 x 30 size is what every expected label below spells as "40x30", and it is also the size
// checked on each preview frame.
constexpr int kWidth = 40, kHeight = 30;
// The TIFF case expects its label to end in this number, so the ramp has to reach it exactly on
// its last sample.
constexpr uint16_t kHighest = 40000;

// A grey ramp whose last sample is the highest.
samples::SampleFrame Ramp() {
  // Each sample is i × 40000 / 1199 with integer division: i = 0 gives 0, i = 1 gives 33, and i =
  // 1199 gives exactly 40000. The largest product, 47,960,000, still fits in an int.
  samples::SampleFrame frame;
  frame.width = kWidth;
  frame.height = kHeight;
  for (int i = 0; i < kWidth * kHeight; ++i)
    frame.samples.push_back(static_cast<uint16_t>(i * kHighest / (kWidth * kHeight - 1)));
  return frame;
}

// The lambda ignores the frame index, so every frame of the sequence is the same ramp; `frames`
// only sets how many the writer emits.
samples::FrameSource RampSource(int frames) {
  samples::FrameSource source;
  source.count = frames;
  source.width = kWidth;
  source.height = kHeight;
  source.frame = [](int) { return Ramp(); };
  return source;
}

// Each case writes one file with a sample writer, previews it, and checks the label and the 40 x
// 30 size of the first frame.
TEST(FilePreview, EachTypeShowsItsFactsAndItsFirstFrame) {
  TempDir dir;
  struct Case {
    const char* file;
    // Returns false on failure and leaves the reason in the string, which the assertion below
    // prints.
    std::function<bool(const std::string&, std::string&)> write;
    std::string label;  // exact, or the start when `prefix`
    bool prefix;
  };
  // The AVI prefixes end in a space after the frame count, so "fr:3 " cannot match a label that
  // goes on with more digits.
  const Case cases[] = {
      {"a.png",
       [](const std::string& p, std::string& e) {
         return samples::WritePngSample(p, Ramp(), 8, e);
       },
       "Image :40x30 8 bit", false},
      {"b.png",
       [](const std::string& p, std::string& e) {
         return samples::WritePngSample(p, Ramp(), 16, e);
       },
       "Image :40x30 16 bit", false},
      {"c.tif",
       [](const std::string& p, std::string& e) { return samples::WriteTiffSample(p, Ramp(), e); },
       "Image :40x30 hi value :" + std::to_string(kHighest), false},
      {"d.fits",
       [](const std::string& p, std::string& e) {
         return samples::WriteFitsSample(p, Ramp(), 16, e);
       },
       "40x30 pixels 16", true},
      {"e.ser",
       [](const std::string& p, std::string& e) {
         // A 12-bit SER is expected to be labelled 16 bit. The default options of the next case
         // give 8 bit.
         samples::SerWriteOptions options;
         options.depth = 12;
         return samples::WriteSerFile(p, RampSource(4), options, e);
       },
       "Image :40x30 16 bit", false},
      {"f.ser",
       [](const std::string& p, std::string& e) {
         return samples::WriteSerFile(p, RampSource(4), {}, e);
       },
       "Image :40x30 8 bit", false},
      {"g.avi",
       [](const std::string& p, std::string& e) {
         samples::AviSampleSpec spec;
         spec.width = kWidth;
         spec.height = kHeight;
         spec.frames = 3;
         return samples::WriteAviSample(p, spec, e);
       },
       "size:40x30 fr:3 ", true},
      {"h.avi",
       [](const std::string& p, std::string& e) {
         samples::AviSampleSpec spec;
         spec.kind = samples::AviSampleKind::Mono16;
         spec.width = kWidth;
         spec.height = kHeight;
         spec.frames = 2;
         return samples::WriteAviSample(p, spec, e);
       },
       "HI-AVI:40x30 fr:2 ", true},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File(c.file);
    std::string error;
    ASSERT_TRUE(c.write(path, error)) << c.file << ": " << error;
    FilePreview preview;
    ASSERT_TRUE(PreviewSourceFile(path, preview).ok()) << c.file;
    // When the label is shorter than the expected prefix, substr returns the whole label, and the
    // comparison fails instead of throwing.
    if (c.prefix)
      EXPECT_EQ(preview.label.substr(0, c.label.size()), c.label)
          << c.file << ": " << preview.label;
    else
      EXPECT_EQ(preview.label, c.label) << c.file;
    EXPECT_EQ(preview.frame.Width(), kWidth) << c.file;
    EXPECT_EQ(preview.frame.Height(), kHeight) << c.file;
  }
}

// The damaged PNG is the first half of a valid one. Every file must fail, and it must also clear a
// label set beforehand.
TEST(FilePreview, UnknownOrDamagedFilesAreRefusedAndLeaveNothing) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(samples::WritePngSample(dir.File("whole.png"), Ramp(), 8, error)) << error;
  std::ifstream whole(dir.File("whole.png"), std::ios::binary);
  // Reads the whole PNG into memory so that a truncated copy can be written below.
  const std::string bytes((std::istreambuf_iterator<char>(whole)), {});
  struct Case {
    const char* file;
    std::string content;
  };
  const Case cases[] = {
      {"notes.txt", "not a frame"},
      {"cut.png", bytes.substr(0, bytes.size() / 2)},
      {"empty.ser", ""},
      {"garbage.avi", std::string(300, 'x')},
      {"garbage.tif", "II*\0garbage"},
  };
  for (const Case& c : cases) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the preview opens it.
    std::ofstream(dir.File(c.file), std::ios::binary) << c.content;
    FilePreview preview;
    // A stale label shows whether a failed preview resets the output rather than leaving it
    // untouched.
    preview.label = "left over";
    EXPECT_FALSE(PreviewSourceFile(dir.File(c.file), preview).ok()) << c.file;
    EXPECT_TRUE(preview.label.empty()) << c.file;
    EXPECT_EQ(preview.frame.Width(), 0) << c.file;
  }
}

}  // namespace
}  // namespace kalvinor
