// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/atomic_file.h"
#include "samples/sample_random.h"
#include "samples/avi_writer.h"
#include "samples/ser_writer.h"
#include "samples/still_writers.h"

namespace kalvinor::samples {
namespace {

// Separate random streams per frame, so frame n is the same whatever the frame count.
enum Stream : uint64_t { kShiftStream = 1, kBlurStream = 2, kNoiseStream = 3 };

// Small enough that the planet disc (radius 0.35 of the short side) never leaves the frame.
int MaxShift(const SequenceSpec& spec) {
  // Scales with the short side: 640x480 gives 480/16 = 30, capped at 6; 40x40 gives 2; 8x8 gives
  // 0, raised to 1 so every frame can still move.
  return std::clamp(std::min(spec.width, spec.height) / 16, 1, 6);
}

// Taps out to 3 sigma (sigma 1.2 gives radius 4, nine taps), normalised to sum 1 so blurring keeps
// the mean level. Callers must pass sigma > 0, since a zero sigma divides by zero.
std::vector<double> GaussianKernel(double sigma) {
  const int radius = static_cast<int>(std::ceil(3.0 * sigma));
  std::vector<double> kernel(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += kernel[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
  for (double& k : kernel) k /= sum;
  return kernel;
}

// Separable Gaussian blur; samples beyond the border repeat the edge.
void Blur(SceneImage& image, double sigma) {
  if (sigma <= 0) return;
  const std::vector<double> kernel = GaussianKernel(sigma);
  const int radius = static_cast<int>(kernel.size() / 2);
  std::vector<float> line;
  // Rows first, then columns, each pass writing back into the image; the separable Gaussian makes
  // the result equal to a 2-D blur.
  for (int pass = 0; pass < 2; ++pass) {
    const bool rows = pass == 0;
    const int length = rows ? image.width : image.height;
    const int lines = rows ? image.height : image.width;
    line.resize(length);
    for (int l = 0; l < lines; ++l) {
      for (int c = 0; c < image.channels; ++c) {
        auto at = [&](int i) -> float& { return rows ? image.At(i, l, c) : image.At(l, i, c); };
        // The line is copied out first because the loop below overwrites pixels that later taps of
        // the same pass still need unblurred.
        for (int i = 0; i < length; ++i) line[i] = at(i);
        for (int i = 0; i < length; ++i) {
          double sum = 0;
          for (int k = -radius; k <= radius; ++k) {
            // Clamping the index repeats the edge pixel instead of reading outside the line.
            sum += kernel[k + radius] * line[std::clamp(i + k, 0, length - 1)];
          }
          at(i) = static_cast<float>(sum);
        }
      }
    }
  }
}

// Digits cover the last index with at least four: 100 frames give frame_0042, 10001 frames give
// frame_00042. The min keeps the padding count from wrapping if n has more digits than that.
std::string FrameFileName(int n, int frames, const char* extension) {
  // Wide enough for the last frame, so names sort in frame order.
  const size_t digits = std::max<size_t>(4, std::to_string(frames - 1).size());
  const std::string number = std::to_string(n);
  return "frame_" + std::string(digits - std::min(digits, number.size()), '0') + number + extension;
}

// The unused int is the depth; these wrappers give the still writers one shared signature for the
// format table. 16 and -32 are the FITS BITPIX codes for 16-bit integers and 32-bit floats.
bool WriteFits16(const std::string& path, const SampleFrame& frame, int, std::string& error) {
  return WriteFitsSample(path, frame, 16, error);
}
bool WriteFits32(const std::string& path, const SampleFrame& frame, int, std::string& error) {
  return WriteFitsSample(path, frame, -32, error);
}
bool WriteTiff16(const std::string& path, const SampleFrame& frame, int, std::string& error) {
  return WriteTiffSample(path, frame, error);
}
bool WriteBmp(const std::string& path, const SampleFrame& frame, int, std::string& error) {
  return WriteBmpSample(path, frame, error);
}
bool WriteJpeg(const std::string& path, const SampleFrame& frame, int, std::string& error) {
  return WriteJpegSample(path, frame, error);
}

}  // namespace

// Each stream is seeded from the spec seed, the frame number and its own stream id, so shifts and
// blur of frame n do not depend on how many frames are drawn or in what order.
FrameTruth SequenceTruth(const SequenceSpec& spec, int n) {
  FrameTruth truth;
  truth.frame = n;
  if (n == 0) return truth;  // the reference
  SampleRandom shifts(spec.seed, static_cast<uint64_t>(n), kShiftStream);
  const int m = MaxShift(spec);
  truth.dx = shifts.Between(-m, m);
  truth.dy = shifts.Between(-m, m);
  SampleRandom blur(spec.seed, static_cast<uint64_t>(n), kBlurStream);
  // Kept to three decimals so truth.csv states the sigma exactly.
  truth.blur = std::round(spec.blurMax * blur.Uniform() * 1000.0) / 1000.0;
  return truth;
}

SampleFrame MakeTruthFrame(const SequenceSpec& spec) {
  // The truth frame uses an empty shift and gets no blur or noise.
  return QuantizeScene(RenderScene(spec.scene, spec.width, spec.height, spec.channels, {}));
}

SampleFrame MakeSequenceFrame(const SequenceSpec& spec, int n) {
  const FrameTruth truth = SequenceTruth(spec, n);
  SceneImage image =
      RenderScene(spec.scene, spec.width, spec.height, spec.channels, {truth.dx, truth.dy});
  Blur(image, truth.blur);
  if (spec.noise > 0) {
    SampleRandom noise(spec.seed, static_cast<uint64_t>(n), kNoiseStream);
    // Noise is given on the 8-bit scale and multiplied by 257 (65535 / 255) to the 16-bit scale of
    // the scene; it is added before quantisation.
    const double sigma = spec.noise * 257.0;
    for (float& v : image.values) v += static_cast<float>(sigma * noise.Normal());
  }
  return QuantizeScene(image);
}

std::string TruthCsv(const SequenceSpec& spec) {
  std::string csv = "frame,dx,dy,blur\n";
  for (int n = 0; n < spec.frames; ++n) {
    const FrameTruth t = SequenceTruth(spec, n);
    char line[80];
    // Four numbers with the bounds CheckSequenceSpec allows fit well inside 80 characters.
    std::snprintf(line, sizeof line, "%d,%d,%d,%.3f\n", t.frame, t.dx, t.dy, t.blur);
    csv += line;
  }
  return csv;
}

// Returns an empty string when the spec is valid, else the first failing rule. The negated
// comparisons also reject NaN for blur and noise.
std::string CheckSequenceSpec(const SequenceSpec& spec) {
  if (spec.width < 8 || spec.width > 4096 || spec.height < 8 || spec.height > 4096) {
    return "size must be 8x8 to 4096x4096";
  }
  if (spec.channels != 1 && spec.channels != 3) return "channels must be 1 or 3";
  if (spec.frames < 1 || spec.frames > 10001) return "frames must be 1 to 10001";
  if (!(spec.blurMax >= 0 && spec.blurMax <= 20)) return "blur must be 0 to 20";
  if (!(spec.noise >= 0 && spec.noise <= 1000)) return "noise must be 0 to 1000";
  return {};
}

// Adding a format is one line here.
namespace {

// Frames are not held in memory: the AVI writer pulls each one through the source's callback.
bool WriteAvi(const std::string& path, const FrameSource& source, AviSampleKind kind,
              std::string& error) {
  AviSampleSpec spec;
  spec.kind = kind;
  spec.width = source.width;
  spec.height = source.height;
  spec.frames = source.count;
  spec.content = source.frame;
  return WriteAviSample(path, spec, error);
}

bool WriteAviSequence(const std::string& path, const FrameSource& source, std::string& error) {
  // Three channels go out as 24-bit BGR, one as 8-bit grey.
  return WriteAvi(path, source, source.channels == 3 ? AviSampleKind::Bgr24 : AviSampleKind::Grey8,
                  error);
}

bool WriteAviMosaicSequence(const std::string& path, const FrameSource& source,
                            std::string& error) {
  return WriteAvi(path, source, AviSampleKind::Bayer8, error);
}

bool WriteSerMosaicSequence(const std::string& path, const FrameSource& source,
                            std::string& error) {
  SerWriteOptions options;
  options.layout = SerLayout::BayerRG;
  options.depth = source.depth;
  return WriteSerFile(path, source, options, error);
}

}  // namespace

// Each entry gives a name, extension, accepted depths, and either a per-frame writer or, after a
// nullptr, a writer taking the whole sequence. The table is built once on first use.
const std::vector<SampleFormat>& SampleFormats() {
  // clang-format off
  static const std::vector<SampleFormat> formats = {
      {"png8",   ".png", {8},  WritePngSample},
      {"png16",  ".png", {16}, WritePngSample},
      {"tiff16", ".tif", {16}, WriteTiff16},
      {"fits16", ".fit", {16}, WriteFits16},
      {"fits32", ".fit", {16}, WriteFits32},
      {"bmp",    ".bmp", {8},  WriteBmp},
      {"jpeg",   ".jpg", {8},  WriteJpeg},
      {"ser",    ".ser", {8, 16}, nullptr, WriteSerSequence},
      {"ser-bayer", ".ser", {8, 16}, nullptr, WriteSerMosaicSequence},
      {"avi",    ".avi", {8},  nullptr, WriteAviSequence},
      {"avi-bayer", ".avi", {8}, nullptr, WriteAviMosaicSequence},
  };
  // clang-format on
  return formats;
}

// Linear search by exact name; unknown names give nullptr.
const SampleFormat* FindSampleFormat(const std::string& name) {
  for (const SampleFormat& format : SampleFormats()) {
    if (name == format.name) return &format;
  }
  return nullptr;
}

// An existing folder is not an error.
bool MakeOutputFolder(const std::string& outDir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec) error = "cannot create " + outDir + ": " + ec.message();
  return !ec;
}

bool WriteFormatFrames(const SampleFormat& format, const FrameSource& source,
                       const std::string& outDir, std::string& error) {
  const std::string dir = outDir + "/";
  // Sequence formats write a single file named sequence plus the extension; the rest write one
  // numbered file per frame.
  if (format.writeSequence) {
    return format.writeSequence(dir + "sequence" + format.extension, source, error);
  }
  for (int n = 0; n < source.count; ++n) {
    const std::string path = dir + FrameFileName(n, source.count, format.extension);
    // Stops at the first failure, leaving the frames already written in place.
    if (!format.writeFrame(path, source.frame(n), source.depth, error)) return false;
  }
  return true;
}

// Validation, the depth check and folder creation all happen before any frame is rendered, so a
// bad request writes nothing. The source's lambda captures spec by reference, so frames are
// rendered on demand while this call runs.
bool WriteSampleSequence(const SequenceSpec& spec, const SampleFormat& format, int depth,
                         const std::string& outDir, std::string& error) {
  error = CheckSequenceSpec(spec);
  if (!error.empty()) return false;
  if (std::find(format.depths.begin(), format.depths.end(), depth) == format.depths.end()) {
    error = std::string(format.name) + " does not take depth " + std::to_string(depth);
    return false;
  }
  if (!MakeOutputFolder(outDir, error)) return false;
  const FrameSource source{spec.frames, spec.width,
                           spec.height, spec.channels,
                           depth,       [&spec](int n) { return MakeSequenceFrame(spec, n); }};
  if (!WriteFormatFrames(format, source, outDir, error)) return false;
  const std::string dir = outDir + "/";
  // An empty reason means the CSV was written.
  error = WriteFileAtomically(dir + "truth.csv", TruthCsv(spec)).reason();
  if (!error.empty()) return false;
  // The reference image is always a 16-bit PNG, whatever format the frames use.
  return WritePngSample(dir + "truth.png", MakeTruthFrame(spec), 16, error);
}

}  // namespace kalvinor::samples
