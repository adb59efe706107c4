// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor-samples: writes small synthetic frame sequences with known content.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "samples/sequence.h"

namespace {

using namespace kalvinor::samples;

void PrintUsage() {
  std::string formats;
  for (const SampleFormat& format : SampleFormats()) formats += std::string(" ") + format.name;
  std::printf(
      "usage: kalvinor-samples FORMAT OUTDIR [options]\n"
      "Writes a synthetic sequence with known shifts, blur and noise: OUTDIR/frame_0000...,\n"
      "truth.csv (frame,dx,dy,blur: a point p of frame 0 lies at p + (dx, dy) in frame n)\n"
      "and truth.png (the unshifted, unblurred, noise-free scene, 16-bit).\n"
      "FORMAT:%s\n"
      "  --frames N        number of frames (default 10, at most 10001)\n"
      "  --size WxH        frame size (default 128x96)\n"
      "  --colour          RGB frames (default grey)\n"
      "  --depth 8|16      sample depth, where the format offers a choice\n"
      "  --seed S          seed for shifts, blur and noise (default 1)\n"
      "  --blur-max SIGMA  largest Gaussian blur sigma in pixels (default 2)\n"
      "  --noise SIGMA     Gaussian noise sigma in 8-bit grey levels (default 2)\n"
      "  --scene planet|lunar  a planet disc or a cratered lunar field (default planet)\n",
      formats.c_str());
}

template <typename T>
bool ParseNumber(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  return x != std::string::npos && ParseNumber(text.substr(0, x), width) &&
         ParseNumber(text.substr(x + 1), height);
}

// Fills spec, format and depth from the arguments; returns a one-line reason on failure.
std::string ParseArguments(const std::vector<std::string>& args, SequenceSpec& spec,
                           const SampleFormat*& format, int& depth, std::string& outDir) {
  std::vector<std::string> positional;
  depth = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--colour") {
      spec.channels = 3;
      continue;
    }
    if (i + 1 >= args.size()) return arg + " needs a value";
    const std::string& value = args[++i];
    bool ok;
    if (arg == "--frames") {
      ok = ParseNumber(value, spec.frames);
    } else if (arg == "--size") {
      ok = ParseSize(value, spec.width, spec.height);
    } else if (arg == "--depth") {
      ok = ParseNumber(value, depth) && (depth == 8 || depth == 16);
    } else if (arg == "--seed") {
      ok = ParseNumber(value, spec.seed);
    } else if (arg == "--blur-max") {
      ok = ParseNumber(value, spec.blurMax);
    } else if (arg == "--noise") {
      ok = ParseNumber(value, spec.noise);
    } else if (arg == "--scene") {
      ok = value == "planet" || value == "lunar";
      spec.scene = value == "lunar" ? SceneKind::Lunar : SceneKind::Planet;
    } else {
      return "unknown option " + arg;
    }
    if (!ok) return "bad value for " + arg + ": " + value;
  }
  if (positional.size() != 2) return "expected FORMAT and OUTDIR (see --help)";
  format = FindSampleFormat(positional[0]);
  if (!format) return "unknown format " + positional[0];
  outDir = positional[1];
  if (depth == 0) depth = format->depths.front();
  return CheckSequenceSpec(spec);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return 0;
    }
  }
  SequenceSpec spec;
  const SampleFormat* format = nullptr;
  int depth = 0;
  std::string outDir;
  std::string error = ParseArguments(args, spec, format, depth, outDir);
  if (error.empty()) WriteSampleSequence(spec, *format, depth, outDir, error);
  if (!error.empty()) {
    std::fprintf(stderr, "kalvinor-samples: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
