// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/seeing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <future>
#include <vector>

#include "common/atomic_file.h"
#include "samples/parallel_for.h"
#include "samples/quintic_spline.h"
#include "samples/real_fft.h"
#include "samples/sample_random.h"
#include "samples/seeing_distortion.h"
#include "samples/still_writers.h"

namespace kalvinor::samples {
namespace {

// Separate random streams per frame and purpose, so frame n is the same whatever the count.
enum Stream : uint64_t {
  kDriftStream = 11,
  kJitterStream = 12,
  kSeeingStream = 13,
  kGainStream = 14,
  kNoiseStream = 15
};

constexpr double kDriftCorrelation = 0.97;  // per frame: the drift wanders over ~30 frames
constexpr double kWorstSeeing = 4.0;        // the blur never exceeds this many typical widths
// The camera's black level plus sky glow, as a share of full scale: it keeps the band limit's
// ringing next to black shadows and sky (up to ~9 % of full scale beside sunlit lunar rims)
// from clipping at zero, so that every frame is an exact shift of the scene.
constexpr double kBlackLevel = 0.1;

double Sinc(double x) {
  if (std::abs(x) < 1e-9) return 1;
  const double px = 3.14159265358979323846 * x;
  return std::sin(px) / px;
}

// The camera's view of the scene before the atmosphere: frequencies (cycles per frame pixel)
// pass up to 0.36, roll off to nothing at the Nyquist limit 0.5 (as an aperture matched to the
// pixels would), and the pixel's square area averages the light.
double SceneBand(double fx, double fy) {
  const double f = std::hypot(fx, fy);
  double pass = 1;
  if (f >= 0.5) {
    pass = 0;
  } else if (f > 0.36) {
    const double c = std::cos(1.5707963267948966 * (f - 0.36) / 0.14);
    pass = c * c;
  }
  return pass * Sinc(fx) * Sinc(fy);
}

// Long-exposure Kolmogorov transfer function for a seeing disc of the given FWHM (pixels):
// exp(-3.44 (f lambda / r0)^(5/3)) with FWHM = 0.98 lambda / r0.
double SeeingOtf(double f, double fwhm) {
  const double q = f * fwhm / 0.98;
  return q > 5 ? 0.0 : std::exp(-3.44 * q * std::cbrt(q * q));  // below 1e-16 from q = 5
}

double RoundTo(double v, double unit) {
  return std::round(v / unit) * unit;
}

// Normal draws two at a time (both halves of Box-Muller): noise is drawn for every sample.
class NormalPairs {
 public:
  explicit NormalPairs(SampleRandom& random) : random_(random) {}
  double Next() {
    if (haveSpare_) {
      haveSpare_ = false;
      return spare_;
    }
    const double radius = std::sqrt(-2.0 * std::log(1.0 - random_.Uniform()));
    const double angle = 6.283185307179586 * random_.Uniform();
    spare_ = radius * std::sin(angle);
    haveSpare_ = true;
    return radius * std::cos(angle);
  }

 private:
  SampleRandom& random_;
  double spare_ = 0;
  bool haveSpare_ = false;
};

// Detected electrons for a mean photon count plus read noise: Poisson by multiplication for
// faint samples; above, the normal approximation merged with the read noise into one draw.
double DetectedElectrons(double mean, double readNoise, SampleRandom& random, NormalPairs& normal) {
  if (mean > 30) return mean + std::sqrt(mean + readNoise * readNoise) * normal.Next();
  const double limit = std::exp(-std::max(mean, 0.0));
  double product = random.Uniform();
  int count = 0;
  while (product > limit) {
    product *= random.Uniform();
    ++count;
  }
  return count + readNoise * normal.Next();
}

}  // namespace

SeeingTruth SeeingFrameTruth(const SeeingSpec& spec, int n) {
  SeeingTruth truth;
  truth.frame = n;
  // The drift: a mean-reverting random walk from a random start, the same for every frame count.
  const double spread = 0.35 * spec.shiftMax;
  const double step = spread * std::sqrt(1 - kDriftCorrelation * kDriftCorrelation);
  double position[2][2];  // [frame 0, frame n][x, y]
  double drift[2];
  SampleRandom start(spec.seed, 0, kDriftStream);
  drift[0] = spread * start.Normal();
  drift[1] = spread * start.Normal();
  for (int k = 0; k <= n; ++k) {
    if (k > 0) {
      SampleRandom walk(spec.seed, static_cast<uint64_t>(k), kDriftStream);
      for (double& d : drift) d = kDriftCorrelation * d + step * walk.Normal();
    }
    if (k != 0 && k != n) continue;
    SampleRandom jitter(spec.seed, static_cast<uint64_t>(k), kJitterStream);
    for (int axis = 0; axis < 2; ++axis)
      position[k == 0 ? 0 : 1][axis] = drift[axis] + spec.jitter * jitter.Normal();
  }
  if (n > 0) {
    truth.dx =
        RoundTo(std::clamp(position[1][0] - position[0][0], -spec.shiftMax, spec.shiftMax), 1e-4);
    truth.dy =
        RoundTo(std::clamp(position[1][1] - position[0][1], -spec.shiftMax, spec.shiftMax), 1e-4);
  }
  SampleRandom seeing(spec.seed, static_cast<uint64_t>(n), kSeeingStream);
  double fwhm = spec.seeing * std::exp(0.18 * seeing.Normal());
  if (seeing.Uniform() < spec.badFrames) fwhm *= 1.8 + 1.4 * seeing.Uniform();
  truth.fwhm = RoundTo(std::min(fwhm, kWorstSeeing * spec.seeing), 0.001);
  SampleRandom gain(spec.seed, static_cast<uint64_t>(n), kGainStream);
  truth.gain = RoundTo(std::clamp(1 + spec.gainJitter * gain.Normal(), 0.5, 1.5), 1e-4);
  return truth;
}

std::string SeeingTruthCsv(const SeeingSpec& spec) {
  std::string csv = "frame,dx,dy,fwhm,gain\n";
  for (int n = 0; n < spec.frames; ++n) {
    const SeeingTruth t = SeeingFrameTruth(spec, n);
    char line[120];
    std::snprintf(line, sizeof line, "%d,%.4f,%.4f,%.3f,%.4f\n", t.frame, t.dx, t.dy, t.fwhm,
                  t.gain);
    csv += line;
  }
  return csv;
}

std::string CheckSeeingSpec(const SeeingSpec& spec) {
  if (spec.width < 32 || spec.width > 4096 || spec.height < 32 || spec.height > 4096)
    return "size must be 32x32 to 4096x4096";
  if (spec.channels != 1 && spec.channels != 3) return "channels must be 1 or 3";
  if (spec.frames < 1 || spec.frames > 10001) return "frames must be 1 to 10001";
  if (spec.bits != 8 && spec.bits != 12 && spec.bits != 16) return "bits must be 8, 12 or 16";
  if (!(spec.shiftMax >= 0 && spec.shiftMax <= 50)) return "shift-max must be 0 to 50";
  if (!(spec.jitter >= 0 && spec.jitter <= 10)) return "jitter must be 0 to 10";
  if (!(spec.distortion >= 0 && spec.distortion <= 5)) return "distortion must be 0 to 5";
  if (!(spec.distortionScale >= 8 && spec.distortionScale <= 1000))
    return "distortion-scale must be 8 to 1000";
  if (!(spec.seeing >= 0 && spec.seeing <= 10)) return "seeing must be 0 to 10";
  if (!(spec.badFrames >= 0 && spec.badFrames <= 1)) return "bad-frames must be 0 to 1";
  if (!(spec.fullWell >= 10 && spec.fullWell <= 1e6)) return "full-well must be 10 to 1000000";
  if (!(spec.readNoise >= 0 && spec.readNoise <= 1000)) return "read-noise must be 0 to 1000";
  if (!(spec.gainJitter >= 0 && spec.gainJitter <= 0.2)) return "gain-jitter must be 0 to 0.2";
  if (spec.pixelScale < 1 || spec.pixelScale > 3) return "pixel-scale must be 1, 2 or 3";
  if (spec.width * spec.pixelScale > 4096 || spec.height * spec.pixelScale > 4096)
    return "size times pixel-scale must be at most 4096x4096";
  return {};
}

struct SeeingSimulator::Impl {
  SeeingSpec spec;
  // Warping and blurring happen on the fine grid (the frame's own at pixel scale 1), in fine
  // pixels: fineWidth x fineHeight, padded to pixels -pad .. fineWidth + pad.
  int scale = 1, fineWidth = 0, fineHeight = 0;
  int pad = 0, paddedWidth = 0, paddedHeight = 0;
  // The band-limited scene on a half-fine-pixel grid, as quintic spline coefficients: sample
  // (i, j) is the frame-0 fine point (origin + i / 2, origin + j / 2); channels interleaved.
  int origin = 0, sceneWidth = 0, sceneHeight = 0;
  std::vector<float> scene;
  SampleFrame truth;      // the scene's samples on the frame's pixels
  SampleFrame fineTruth;  // and on the fine pixels
  std::unique_ptr<RealFft> blurFft;

  // The frame position of fine pixel u's centre.
  double ToFrame(int u) const { return (u + 0.5) / scale - 0.5; }
  // The distortion is defined in frame pixels, over the frame pixels the padded grid covers.
  DistortionField Field(int n) const {
    const int first = static_cast<int>(std::floor(ToFrame(-pad)));  // along x and y alike
    const int lastX = static_cast<int>(std::ceil(ToFrame(paddedWidth - pad - 1)));
    const int lastY = static_cast<int>(std::ceil(ToFrame(paddedHeight - pad - 1)));
    return DistortionField(
        spec.distortion, spec.distortionScale, spec.seed, n,
        {first, first, lastX - first + 1, lastY - first + 1, spec.width, spec.height});
  }
  void BuildScene();
  template <int Channels>
  void Warp(int n, std::vector<FloatBuffer>& planes) const;
  template <int Channels>
  void WarpByShift(double dx, double dy, std::vector<FloatBuffer>& planes) const;
  // Frame pixel (x, y) of each plane is its sample (x + offset, y + offset), rows of rowFloats.
  SampleFrame Quantize(int n, const std::vector<FloatBuffer>& planes, size_t rowFloats,
                       int offset) const;
};

void SeeingSimulator::Impl::BuildScene() {
  const SeeingSpec& s = spec;
  scale = s.pixelScale;
  fineWidth = s.width * scale;
  fineHeight = s.height * scale;
  pad = static_cast<int>(std::ceil(2.5 * kWorstSeeing * s.seeing)) + 8;
  paddedWidth = TransformSize(fineWidth + 2 * pad);
  paddedHeight = TransformSize(fineHeight + 2 * pad);
  // Every point a padded fine pixel can show, plus the kernel's reach and a guard band where
  // the band-limiting filter's wrap-around fades out.
  const int margin =
      static_cast<int>(std::ceil(scale * (s.shiftMax + 6 * s.distortion))) + kSplineTaps + 24;
  origin = -pad - margin;
  sceneWidth = TransformSize(2 * (paddedWidth + 2 * margin));
  sceneHeight = TransformSize(2 * (paddedHeight + 2 * margin));
  // Laid out on the fine grid: the scene's detail reaches the fine pixels.
  const SceneGrid grid{fineWidth, fineHeight, double(origin), double(origin),
                       0.5,       sceneWidth, sceneHeight};
  SceneImage raw = RenderSeeingScene(s.scene, grid, s.channels, s.seed);
  RealFft fft(sceneWidth, sceneHeight);
  FloatBuffer plane = Floats(fft.RealSize());
  ComplexBuffer spectrum = Complexes(fft.SpectrumSize());
  // Half-pixel samples: a frequency of f cycles per sample is 2 f cycles per fine pixel.
  const std::vector<float> band =
      fft.Transfer([](double fx, double fy) { return SceneBand(2 * fx, 2 * fy); });
  for (int c = 0; c < s.channels; ++c) {
    for (size_t i = 0; i < fft.RealSize(); ++i)
      plane[i] = static_cast<float>(65535.0 * kBlackLevel +
                                    (1 - kBlackLevel) * raw.values[i * s.channels + c]);
    fft.Apply(plane.get(), spectrum.get(), band);
    for (size_t i = 0; i < fft.RealSize(); ++i) raw.values[i * s.channels + c] = plane[i];
  }
  SceneImage onFine;
  onFine.width = fineWidth;
  onFine.height = fineHeight;
  onFine.channels = s.channels;
  onFine.values.resize(static_cast<size_t>(fineWidth) * fineHeight * s.channels);
  for (int y = 0; y < fineHeight; ++y) {
    for (int x = 0; x < fineWidth; ++x) {
      // Fine pixels fall on every second scene sample.
      const size_t from =
          (static_cast<size_t>(2 * (y - origin)) * sceneWidth + 2 * (x - origin)) * s.channels;
      for (int c = 0; c < s.channels; ++c) onFine.At(x, y, c) = raw.values[from + c];
    }
  }
  fineTruth = QuantizeScene(onFine);
  if (scale == 1) {
    truth = fineTruth;
  } else {
    SceneImage onFrame;
    onFrame.width = s.width;
    onFrame.height = s.height;
    onFrame.channels = s.channels;
    onFrame.values.resize(static_cast<size_t>(s.width) * s.height * s.channels);
    BinPixels(onFine.values.data(), static_cast<size_t>(fineWidth) * s.channels, s.channels, scale,
              s.width, s.height, onFrame.values.data());
    truth = QuantizeScene(onFrame);
  }
  QuinticSplineCoefficients(raw.values, sceneWidth, sceneHeight, s.channels);
  scene = std::move(raw.values);
  if (s.seeing > 0) blurFft = std::make_unique<RealFft>(paddedWidth, paddedHeight);
}

// Samples the scene for every padded fine pixel at its displaced position.
template <int Channels>
void SeeingSimulator::Impl::Warp(int n, std::vector<FloatBuffer>& planes) const {
  const SeeingTruth truth = SeeingFrameTruth(spec, n);
  const DistortionField field = Field(n);
  if (field.IsZero()) {
    WarpByShift<Channels>(scale * truth.dx, scale * truth.dy, planes);
    return;
  }
  const double s = scale;  // frame pixels to fine pixels
  for (int y = 0; y < paddedHeight; ++y) {
    for (int x = 0; x < paddedWidth; ++x) {
      double ux = 0, uy = 0;
      field.At(ToFrame(x - pad), ToFrame(y - pad), ux, uy);
      // Fine pixel p shows the scene point p - shift; in half-pixel scene samples:
      const double sx = 2 * (x - pad - s * truth.dx - s * ux - origin);
      const double sy = 2 * (y - pad - s * truth.dy - s * uy - origin);
      const double fx = std::floor(sx), fy = std::floor(sy);
      const float* wx = QuinticSplineWeights(sx - fx);
      const float* wy = QuinticSplineWeights(sy - fy);
      const int ix = std::clamp(static_cast<int>(fx) - 2, 0, sceneWidth - kSplineTaps);
      const int iy = std::clamp(static_cast<int>(fy) - 2, 0, sceneHeight - kSplineTaps);
      std::array<float, Channels> sum{};
      const float* row = &scene[(static_cast<size_t>(iy) * sceneWidth + ix) * Channels];
      for (int j = 0; j < kSplineTaps; ++j, row += sceneWidth * Channels) {
        std::array<float, Channels> line{};
        for (int i = 0; i < kSplineTaps; ++i) {
          for (int c = 0; c < Channels; ++c) line[c] += wx[i] * row[i * Channels + c];
        }
        for (int c = 0; c < Channels; ++c) sum[c] += wy[j] * line[c];
      }
      for (int c = 0; c < Channels; ++c)
        planes[c][static_cast<size_t>(y) * paddedWidth + x] = sum[c];
    }
  }
}

// The same sums for a frame moved as a whole (by dx, dy fine pixels): one phase everywhere, so each
// scene row is filtered once along x and the rows are then combined along y (the same arithmetic,
// in the same order, for a third of the work).
template <int Channels>
void SeeingSimulator::Impl::WarpByShift(double dx, double dy,
                                        std::vector<FloatBuffer>& planes) const {
  const double sx = 2 * (-pad - dx - origin), sy = 2 * (-pad - dy - origin);
  const double fx = std::floor(sx), fy = std::floor(sy);
  const float* wx = QuinticSplineWeights(sx - fx);
  const float* wy = QuinticSplineWeights(sy - fy);
  const int rowFloats = paddedWidth * Channels;
  // The six most recent filtered rows, each in slot (scene row) mod 6.
  std::vector<float> filtered(static_cast<size_t>(kSplineTaps) * rowFloats);
  std::array<int, kSplineTaps> held;
  held.fill(-1);
  for (int y = 0; y < paddedHeight; ++y) {
    const int iy = std::clamp(static_cast<int>(fy) + 2 * y - 2, 0, sceneHeight - kSplineTaps);
    std::array<float, Channels> sum{};
    for (int j = 0; j < kSplineTaps; ++j) {
      const int r = iy + j;
      float* line = &filtered[static_cast<size_t>(r % kSplineTaps) * rowFloats];
      if (held[r % kSplineTaps] == r) continue;
      held[r % kSplineTaps] = r;
      for (int x = 0; x < paddedWidth; ++x) {
        const int ix = std::clamp(static_cast<int>(fx) + 2 * x - 2, 0, sceneWidth - kSplineTaps);
        const float* row = &scene[(static_cast<size_t>(r) * sceneWidth + ix) * Channels];
        std::array<float, Channels> value{};
        for (int i = 0; i < kSplineTaps; ++i) {
          for (int c = 0; c < Channels; ++c) value[c] += wx[i] * row[i * Channels + c];
        }
        for (int c = 0; c < Channels; ++c) line[x * Channels + c] = value[c];
      }
    }
    for (int x = 0; x < paddedWidth; ++x) {
      for (int c = 0; c < Channels; ++c) sum[c] = 0;
      for (int j = 0; j < kSplineTaps; ++j) {
        const float* line = &filtered[static_cast<size_t>((iy + j) % kSplineTaps) * rowFloats];
        for (int c = 0; c < Channels; ++c) sum[c] += wy[j] * line[x * Channels + c];
      }
      for (int c = 0; c < Channels; ++c)
        planes[c][static_cast<size_t>(y) * paddedWidth + x] = sum[c];
    }
  }
}

SampleFrame SeeingSimulator::Impl::Quantize(int n, const std::vector<FloatBuffer>& planes,
                                            size_t rowFloats, int offset) const {
  const SeeingTruth truth = SeeingFrameTruth(spec, n);
  const int top = (1 << spec.bits) - 1;
  const double toLevels = top / 65535.0;
  const double electronsPerLevel = spec.fullWell / top;
  SampleRandom random(spec.seed, static_cast<uint64_t>(n), kNoiseStream);
  NormalPairs normal(random);
  SampleFrame frame;
  frame.width = spec.width;
  frame.height = spec.height;
  frame.channels = spec.channels;
  frame.samples.resize(static_cast<size_t>(spec.width) * spec.height * spec.channels);
  size_t at = 0;
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      for (int c = 0; c < spec.channels; ++c) {
        const size_t from = static_cast<size_t>(y + offset) * rowFloats + x + offset;
        double levels = std::max(0.0, planes[c][from] * truth.gain * toLevels);
        if (spec.noise)
          levels = DetectedElectrons(levels * electronsPerLevel, spec.readNoise, random, normal) /
                   electronsPerLevel;
        const int value =
            static_cast<int>(std::clamp(std::lround(levels), 0L, static_cast<long>(top)));
        frame.samples[at++] =
            static_cast<uint16_t>(spec.bits == 8 ? value * 257 : value << (16 - spec.bits));
      }
    }
  }
  return frame;
}

SeeingSimulator::SeeingSimulator(const SeeingSpec& spec) : impl_(std::make_unique<Impl>()) {
  impl_->spec = spec;
  impl_->BuildScene();
}

SeeingSimulator::~SeeingSimulator() = default;

const SeeingSpec& SeeingSimulator::Spec() const {
  return impl_->spec;
}

SampleFrame SeeingSimulator::Truth() const {
  return impl_->truth;
}

SampleFrame SeeingSimulator::FineTruth() const {
  return impl_->fineTruth;
}

SampleFrame SeeingSimulator::Frame(int n) const {
  const Impl& m = *impl_;
  std::vector<FloatBuffer> planes;
  for (int c = 0; c < m.spec.channels; ++c)
    planes.push_back(Floats(static_cast<size_t>(m.paddedWidth) * m.paddedHeight));
  if (m.spec.channels == 3) {
    m.Warp<3>(n, planes);
  } else {
    m.Warp<1>(n, planes);
  }
  const double fwhm = SeeingFrameTruth(m.spec, n).fwhm;
  if (m.blurFft && fwhm > 0) {
    ComplexBuffer spectrum = Complexes(m.blurFft->SpectrumSize());
    const std::vector<float> otf = m.blurFft->Transfer(
        [fwhm](double fx, double fy) { return SeeingOtf(std::hypot(fx, fy), fwhm); });
    for (FloatBuffer& plane : planes) m.blurFft->Apply(plane.get(), spectrum.get(), otf);
  }
  if (m.scale == 1) return m.Quantize(n, planes, m.paddedWidth, m.pad);
  // The light reaching each frame pixel, before the camera's noise.
  std::vector<FloatBuffer> binned;
  for (const FloatBuffer& plane : planes) {
    binned.push_back(Floats(static_cast<size_t>(m.spec.width) * m.spec.height));
    BinPixels(plane.get() + static_cast<size_t>(m.pad) * m.paddedWidth + m.pad, m.paddedWidth, 1,
              m.scale, m.spec.width, m.spec.height, binned.back().get());
  }
  return m.Quantize(n, binned, m.spec.width, 0);
}

void BinPixels(const float* fine, size_t fineRowFloats, int channels, int factor, int width,
               int height, float* out) {
  const double share = 1.0 / (factor * factor);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        double sum = 0;
        for (int j = 0; j < factor; ++j) {
          const float* row = fine + static_cast<size_t>(y * factor + j) * fineRowFloats;
          for (int i = 0; i < factor; ++i) sum += row[(x * factor + i) * channels + c];
        }
        out[(static_cast<size_t>(y) * width + x) * channels + c] = static_cast<float>(sum * share);
      }
    }
  }
}

void SeeingSimulator::Displacement(int n, double x, double y, double& dx, double& dy) const {
  const SeeingTruth truth = SeeingFrameTruth(impl_->spec, n);
  impl_->Field(n).At(x, y, dx, dy);
  dx += truth.dx;
  dy += truth.dy;
}

namespace {

// Renders frames a batch at a time on all cores, the next batch while the writer stores the
// current one. The writers ask for the frames in order.
class FrameBatches {
 public:
  explicit FrameBatches(const SeeingSimulator& simulator)
      : simulator_(simulator), batch_(4 * SampleThreads()) {}
  ~FrameBatches() {
    if (next_.valid()) next_.wait();
  }

  SampleFrame Get(int n) {
    if (n < first_ || n >= first_ + static_cast<int>(current_.size())) {
      const bool ready = next_.valid() && nextFirst_ == n;
      if (next_.valid()) {
        std::vector<SampleFrame> next = next_.get();
        if (ready) current_ = std::move(next);
      }
      if (!ready) current_ = Render(n);
      first_ = n;
      nextFirst_ = n + static_cast<int>(current_.size());
      if (nextFirst_ < simulator_.Spec().frames)
        next_ = std::async(std::launch::async, [this, at = nextFirst_] { return Render(at); });
    }
    return current_[n - first_];
  }

 private:
  std::vector<SampleFrame> Render(int first) const {
    std::vector<SampleFrame> frames(std::min(batch_, simulator_.Spec().frames - first));
    ParallelFor(static_cast<int>(frames.size()), SampleThreads(), [&](int a, int b) {
      for (int i = a; i < b; ++i) frames[i] = simulator_.Frame(first + i);
    });
    return frames;
  }

  const SeeingSimulator& simulator_;
  const int batch_;
  int first_ = 0, nextFirst_ = 0;
  std::vector<SampleFrame> current_;
  std::future<std::vector<SampleFrame>> next_;
};

bool IsMosaicFormat(const SampleFormat& format) {
  return std::string(format.name).find("bayer") != std::string::npos;
}

}  // namespace

bool WriteSeeingSequence(const SeeingSpec& requested, const SampleFormat& format,
                         const std::string& outDir, std::string& error) {
  SeeingSpec spec = requested;
  if (IsMosaicFormat(format)) spec.channels = 3;  // each site takes its own colour
  error = CheckSeeingSpec(spec);
  if (!error.empty()) return false;
  const int deepest = *std::max_element(format.depths.begin(), format.depths.end());
  if (deepest == 8 && spec.bits != 8) {
    error = std::string(format.name) + " stores 8 bits only";
    return false;
  }
  if (!MakeOutputFolder(outDir, error)) return false;
  const SeeingSimulator simulator(spec);
  FrameBatches batches(simulator);
  // SER records the significant bits; the other formats have one depth.
  const int depth = format.depths.size() > 1 ? spec.bits : deepest;
  const FrameSource source{spec.frames,   spec.width, spec.height,
                           spec.channels, depth,      [&batches](int n) { return batches.Get(n); }};
  if (!WriteFormatFrames(format, source, outDir, error)) return false;
  error = WriteFileAtomically(outDir + "/truth.csv", SeeingTruthCsv(spec)).reason();
  if (!error.empty()) return false;
  if (spec.pixelScale > 1 &&
      !WritePngSample(outDir + "/truth-fine.png", simulator.FineTruth(), 16, error))
    return false;
  return WritePngSample(outDir + "/truth.png", simulator.Truth(), 16, error);
}

}  // namespace kalvinor::samples
