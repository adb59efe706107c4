// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor-samples: writes small synthetic frame sequences with known content.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "samples/seeing.h"
#include "samples/sequence.h"

namespace {

using namespace kalvinor::samples;

// The format list is built from SampleFormats at run time, each name preceded by a space, and
// printed after FORMAT:.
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
      "  --scene planet|lunar  a planet disc or a cratered lunar field (default planet)\n"
      "\n"
      "usage: kalvinor-samples seeing FORMAT OUTDIR [options]\n"
      "Writes a seeing sequence: a scene band-limited to the pixel grid, moved by a drifting,\n"
      "jittering real-valued shift and a smooth local distortion, blurred by a Kolmogorov\n"
      "profile of changing width, with gain changes, photon and read noise, quantised.\n"
      "Beside the frames: truth.png (the noise-free, unblurred scene in frame 0's geometry,\n"
      "16-bit) and truth.csv (frame,dx,dy,fwhm,gain: a point p of truth.png lies at\n"
      "p + (dx, dy) in frame n; fwhm is the blur, in fine pixels: see --pixel-scale).\n"
      "  --scene lunar|planet|solar  (default lunar)\n"
      "  --frames N        number of frames (default 100)\n"
      "  --size WxH        frame size (default 640x480)\n"
      "  --colour          RGB frames (the mosaic formats are always colour)\n"
      "  --bits 8|12|16    quantisation (default the format's first depth); SER stores these\n"
      "                    bits, 16-bit stills v << (16 - bits), 8-bit formats take 8 only\n"
      "  --seed S          seed for the scene and every frame (default 1)\n"
      "  --shift-max PX    bound of the global shift from frame 0 (default 8)\n"
      "  --jitter PX       frame-to-frame jitter of the shift, sigma (default 0.6)\n"
      "  --distortion PX   RMS of each component of the local distortion (default 0.5; 0 off)\n"
      "  --distortion-scale PX  its correlation length (default 40)\n"
      "  --seeing PX       typical blur FWHM, fine pixels (default 2.5; 0 off)\n"
      "  --bad-frames F    share of frames with 1.8 to 3.2 times the blur (default 0.1)\n"
      "  --full-well E     electrons at full scale, sets the photon noise (default 2000)\n"
      "  --read-noise E    read noise in electrons (default 3)\n"
      "  --gain-jitter G   frame-to-frame gain variation, sigma (default 0.02)\n"
      "  --no-noise        neither photon nor read noise\n"
      "  --pixel-scale N   an undersampling camera (default 1; 2 or 3): scene, shifts,\n"
      "                    distortion and blur are rendered on a grid N times finer and\n"
      "                    band-limited to it (fine pixel o covers frame pixels o / N - 0.5\n"
      "                    to (o + 1) / N - 0.5); each frame pixel averages N x N fine\n"
      "                    pixels, aliasing included. --seeing and truth.csv's fwhm count\n"
      "                    fine pixels (the default 2.5 is 1.25 frame pixels at N = 2);\n"
      "                    sizes, shifts, distortion and truth.csv's dx, dy count frame\n"
      "                    pixels. Beside truth.png (binned like the frames) it writes\n"
      "                    truth-fine.png: the unblurred scene on the fine grid, 16-bit.\n",
      formats.c_str());
}

// Accepts text only when from_chars consumes all of it: "12" gives 12, while "12x", " 12" and an
// empty string fail.
template <typename T>
bool ParseNumber(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

// Splits at the first lowercase x, so "128x96" gives 128 and 96, while "128X96", "x96" and "128x"
// fail.
bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  return x != std::string::npos && ParseNumber(text.substr(0, x), width) &&
         ParseNumber(text.substr(x + 1), height);
}

// Exactly two positional arguments are required. For an unknown format the error is set and
// nullptr returned, but outDir is still filled.
const SampleFormat* PositionalFormat(const std::vector<std::string>& positional,
                                     std::string& outDir, std::string& error) {
  if (positional.size() != 2) {
    error = "expected FORMAT and OUTDIR (see --help)";
    return nullptr;
  }
  const SampleFormat* format = FindSampleFormat(positional[0]);
  if (!format) error = "unknown format " + positional[0];
  outDir = positional[1];
  return format;
}

// Fills spec, format and depth from the arguments; returns a one-line reason on failure.
std::string ParseArguments(const std::vector<std::string>& args, SequenceSpec& spec,
                           const SampleFormat*& format, int& depth, std::string& outDir) {
  // Any argument not starting with -- is positional, wherever it appears. The argument after an
  // option is taken as its value as is, even when it starts with --.
  std::vector<std::string> positional;
  // 0 marks that --depth was not given; after parsing it becomes the format's first depth.
  depth = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      positional.push_back(arg);
      continue;
    }
    // --colour is the only flag here; every other option consumes the next argument.
    if (arg == "--colour") {
      spec.channels = 3;
      continue;
    }
    // Catches an option given last with no value after it.
    if (i + 1 >= args.size()) return arg + " needs a value";
    const std::string& value = args[++i];
    bool ok;
    if (arg == "--frames") {
      ok = ParseNumber(value, spec.frames);
    } else if (arg == "--size") {
      ok = ParseSize(value, spec.width, spec.height);
    } else if (arg == "--depth") {
      // Only 8 or 16 pass here; this function does not check that the format offers the chosen
      // depth.
      ok = ParseNumber(value, depth) && (depth == 8 || depth == 16);
    } else if (arg == "--seed") {
      ok = ParseNumber(value, spec.seed);
    } else if (arg == "--blur-max") {
      ok = ParseNumber(value, spec.blurMax);
    } else if (arg == "--noise") {
      ok = ParseNumber(value, spec.noise);
    } else if (arg == "--scene") {
      // spec.scene is written even for an unknown name, but ok is then false and the function
      // returns with an error.
      ok = value == "planet" || value == "lunar";
      spec.scene = value == "lunar" ? SceneKind::Lunar : SceneKind::Planet;
    } else {
      return "unknown option " + arg;
    }
    // The reason names both the option and the rejected text, e.g. bad value for --frames: ten.
    if (!ok) return "bad value for " + arg + ": " + value;
  }
  std::string error;
  // The format is resolved only after all options, so options may come before, between or after
  // FORMAT and OUTDIR.
  format = PositionalFormat(positional, outDir, error);
  if (!format) return error;
  if (depth == 0) depth = format->depths.front();
  // The result is the spec check's reason; main treats an empty string as success.
  return CheckSequenceSpec(spec);
}

// Options of the seeing mode (args after "seeing"); returns a one-line reason on failure.
std::string ParseSeeingArguments(const std::vector<std::string>& args, SeeingSpec& spec,
                                 const SampleFormat*& format, std::string& outDir) {
  std::vector<std::string> positional;
  // Records whether --bits was given, since the format's first depth is used only when it was not.
  bool haveBits = false;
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
    if (arg == "--no-noise") {
      spec.noise = false;
      continue;
    }
    if (i + 1 >= args.size()) return arg + " needs a value";
    const std::string& value = args[++i];
    struct RealOption {
      const char* name;
      double* field;
    };
    // Real-valued options, each pointing at the spec field it sets. An exact name match here is
    // tried before the other options.
    const RealOption reals[] = {
        {"--shift-max", &spec.shiftMax},     {"--jitter", &spec.jitter},
        {"--distortion", &spec.distortion},  {"--distortion-scale", &spec.distortionScale},
        {"--seeing", &spec.seeing},          {"--bad-frames", &spec.badFrames},
        {"--full-well", &spec.fullWell},     {"--read-noise", &spec.readNoise},
        {"--gain-jitter", &spec.gainJitter},
    };
    const RealOption* real = nullptr;
    for (const RealOption& r : reals) {
      if (arg == r.name) real = &r;
    }
    bool ok;
    if (real) {
      ok = ParseNumber(value, *real->field);
    } else if (arg == "--frames") {
      ok = ParseNumber(value, spec.frames);
    } else if (arg == "--size") {
      ok = ParseSize(value, spec.width, spec.height);
    } else if (arg == "--bits") {
      // haveBits becomes true only when the value parses, and ok takes the same result.
      ok = haveBits = ParseNumber(value, spec.bits);
    } else if (arg == "--seed") {
      ok = ParseNumber(value, spec.seed);
    } else if (arg == "--pixel-scale") {
      ok = ParseNumber(value, spec.pixelScale);
    } else if (arg == "--scene") {
      ok = value == "lunar" || value == "planet" || value == "solar";
      // Any name other than planet or solar maps to Lunar; names outside the three are refused
      // through ok.
      spec.scene = value == "planet"  ? SeeingScene::Planet
                   : value == "solar" ? SeeingScene::Solar
                                      : SeeingScene::Lunar;
    } else {
      return "unknown option " + arg;
    }
    if (!ok) return "bad value for " + arg + ": " + value;
  }
  std::string error;
  format = PositionalFormat(positional, outDir, error);
  if (!format) return error;
  if (!haveBits) spec.bits = format->depths.front();
  return CheckSeeingSpec(spec);
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is left out.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // -h or --help anywhere prints usage and exits 0 without writing, even when it stands as the
  // value of another option.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return 0;
    }
  }
  const SampleFormat* format = nullptr;
  std::string outDir;
  std::string error;
  // Only a first argument of seeing selects seeing mode, and it is removed before parsing. In any
  // other position, seeing counts as a positional argument.
  if (!args.empty() && args[0] == "seeing") {
    SeeingSpec spec;
    error = ParseSeeingArguments({args.begin() + 1, args.end()}, spec, format, outDir);
    // format is non-null here, because each parser returns a non-empty reason whenever no format
    // was found. The writer's failure comes back through error.
    if (error.empty()) WriteSeeingSequence(spec, *format, outDir, error);
  } else {
    SequenceSpec spec;
    int depth = 0;
    error = ParseArguments(args, spec, format, depth, outDir);
    if (error.empty()) WriteSampleSequence(spec, *format, depth, outDir, error);
  }
  // Any parse or write failure prints one line on stderr with the program prefix and exits with 1.
  if (!error.empty()) {
    std::fprintf(stderr, "kalvinor-samples: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
