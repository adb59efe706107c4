// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "samples/scene.h"

namespace kalvinor::samples {

// A synthetic sequence with known content. Frame n is the scene shifted by a whole-pixel
// shift, blurred by a Gaussian of known sigma and given seeded Gaussian noise; frame 0 is the
// reference (no shift, no blur). The same spec always gives the same frames, and frame n does
// not depend on how many frames the sequence has.
struct SequenceSpec {
  SceneKind scene = SceneKind::Planet;
  int width = 128;
  int height = 96;
  int channels = 1;
  int frames = 10;
  uint64_t seed = 1;
  double blurMax = 2.0;  // largest Gaussian sigma, pixels
  double noise = 2.0;    // noise sigma in 8-bit grey levels (x 257 on the 16-bit scale)
};

// What is known about frame n: a point p of frame 0 lies at p + (dx, dy) in frame n.
struct FrameTruth {
  int frame = 0;
  int dx = 0;
  int dy = 0;
  double blur = 0;  // Gaussian sigma, pixels, a multiple of 0.001
};

FrameTruth SequenceTruth(const SequenceSpec& spec, int n);
// The unshifted, unblurred, noise-free scene.
SampleFrame MakeTruthFrame(const SequenceSpec& spec);
SampleFrame MakeSequenceFrame(const SequenceSpec& spec, int n);
// "frame,dx,dy,blur" and one line per frame.
std::string TruthCsv(const SequenceSpec& spec);
// Empty when the sequence can be made, else a one-line reason.
std::string CheckSequenceSpec(const SequenceSpec& spec);

// How an output format is written: one file per frame (writeFrame, named frame_NNNN + extension)
// or one container for the whole sequence (writeSequence, named sequence + extension).
// depth is the sample depth chosen for the run (8 or 16).
struct FrameSource {
  int count = 0;
  int width = 0;
  int height = 0;
  int channels = 1;
  int depth = 8;
  std::function<SampleFrame(int n)> frame;
};
using FrameWriter = bool (*)(const std::string& path, const SampleFrame& frame, int depth,
                             std::string& error);
using SequenceWriter = bool (*)(const std::string& path, const FrameSource& source,
                                std::string& error);

struct SampleFormat {
  const char* name;         // command-line name, e.g. "png16"
  const char* extension;    // with the dot
  std::vector<int> depths;  // accepted --depth values, the first is the default
  FrameWriter writeFrame = nullptr;
  SequenceWriter writeSequence = nullptr;
};

const std::vector<SampleFormat>& SampleFormats();
const SampleFormat* FindSampleFormat(const std::string& name);

// Writes source's frames into outDir (which must exist) with the format's writer.
bool WriteFormatFrames(const SampleFormat& format, const FrameSource& source,
                       const std::string& outDir, std::string& error);
// Creates outDir and its parents if needed.
bool MakeOutputFolder(const std::string& outDir, std::string& error);

// Writes the frames, "truth.csv" and "truth.png" (16-bit) into outDir, creating it if needed.
bool WriteSampleSequence(const SequenceSpec& spec, const SampleFormat& format, int depth,
                         const std::string& outDir, std::string& error);

}  // namespace kalvinor::samples
