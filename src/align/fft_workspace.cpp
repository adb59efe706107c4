// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/fft_workspace.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "common/atomic_file.h"
#include "common/paths.h"

namespace kalvinor {

namespace {

constexpr size_t kCapacity = static_cast<size_t>(FFTWorkspace::kMaxSize) * FFTWorkspace::kMaxSize;

int Log2OfSize(int size) {
  for (int bits = 5; bits <= 9; ++bits) {
    if (size == (1 << bits)) return bits;
  }
  return 0;
}

template <typename T>
T* Allocate(size_t count) {
  auto* block = static_cast<T*>(fftwf_malloc(sizeof(T) * count));
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

// FFTW's SIMD kernels want interleaved complex data, so each transform runs on an interleaved
// copy of the two planes; the copies cost far less than a split-format transform would. The
// forward transform has the +i exponent, which is FFTW's "backward" sign. Plans are made once
// per size for the whole process and applied to any workspace's buffer (fftwf_malloc gives
// every buffer the same alignment).
struct FFTWorkspace::Plans {
  fftwf_plan forward = nullptr;
  fftwf_plan inverse = nullptr;
  ~Plans() {
    if (forward) fftwf_destroy_plan(forward);
    if (inverse) fftwf_destroy_plan(inverse);
  }
};

namespace {

// The FFTW planner is not thread-safe; plans, once made, are executed concurrently by any
// number of workspaces.
std::mutex& PlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Where the plans measured on this machine are kept. Measuring times the candidate algorithms,
// so two processes may choose differently and differ in the last bits; the stored wisdom makes
// every later process take the same plans (and start at once).
std::string WisdomPath() {
  return CacheDir() + "/fftw-wisdom";
}

void ImportWisdomOnce() {
  static bool imported = false;
  if (imported) return;
  imported = true;
  const std::string path = WisdomPath();
  if (std::FILE* file = std::fopen(path.c_str(), "r")) {
    fftwf_import_wisdom_from_file(file);  // a damaged file only means measuring again
    std::fclose(file);
  }
}

void StoreWisdom() {
  char* wisdom = fftwf_export_wisdom_to_string();
  if (!wisdom) return;
  const std::string text(wisdom);
  fftwf_free(wisdom);
  // Without a cache folder the plans are measured again next time; nothing else is lost.
  if (EnsureDir(CacheDir())) (void)WriteFileAtomically(WisdomPath(), text);
}

fftwf_plan MakePlan(int size, fftwf_complex* buffer, int sign) {
  fftwf_plan plan = fftwf_plan_dft_2d(size, size, buffer, buffer, sign, FFTW_MEASURE);
  if (!plan)
    throw std::runtime_error("FFTW could not plan a transform of side " + std::to_string(size));
  return plan;
}

}  // namespace

FFTWorkspace::FFTWorkspace()
    : block_(Allocate<float>(2 * kCapacity)), re_(block_), im_(block_ + kCapacity) {
  try {
    buffer_ = Allocate<fftwf_complex>(kCapacity);
  } catch (...) {
    fftwf_free(block_);
    throw;
  }
  std::fill(block_, block_ + 2 * kCapacity, 0.f);
}

FFTWorkspace::~FFTWorkspace() {
  fftwf_free(buffer_);
  fftwf_free(block_);
}

void FFTWorkspace::InitFFT(int size) {
  const int bits = Log2OfSize(size);
  if (bits == 0)
    throw std::invalid_argument("FFT size must be 32, 64, 128, 256 or 512, not " +
                                std::to_string(size));
  {
    // Measuring scribbles over the buffer it plans on; the interleaved buffer is scratch, the
    // caller's planes stay untouched.
    std::lock_guard<std::mutex> lock(PlannerMutex());
    static std::map<int, std::unique_ptr<Plans>> cache;
    auto& entry = cache[size];
    if (!entry) {
      ImportWisdomOnce();
      auto plans = std::make_unique<Plans>();
      plans->forward = MakePlan(size, buffer_, FFTW_BACKWARD);
      plans->inverse = MakePlan(size, buffer_, FFTW_FORWARD);
      entry = std::move(plans);
      StoreWisdom();
    }
    plans_ = entry.get();
  }
  size_ = size;
  const int half = size / 2;

  bitReverse_.resize(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    bitReverse_[static_cast<size_t>(i)] = static_cast<uint16_t>(r);
  }

  freqDistance_.resize(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y) {
    const int ky = y < half ? y : y - size;
    for (int x = 0; x < size; ++x) {
      const int kx = x < half ? x : x - size;
      freqDistance_[static_cast<size_t>(y) * size + x] =
          std::sqrt(static_cast<float>(kx * kx + ky * ky));
    }
  }
  filterMask_.resize(static_cast<size_t>(size) * size);
  // The zero frequency gives -1 and is left out; ring b holds the cells at distance about b + 1.
  ring_.resize(freqDistance_.size());
  for (size_t i = 0; i < ring_.size(); ++i) {
    const long b = std::lrint(freqDistance_[i] - 1.f);
    ring_[i] = static_cast<int16_t>(b < 0 || b >= 255 ? -1 : b);
  }
  magnitude_.resize(freqDistance_.size());
}

void FFTWorkspace::Transform(const Plans* plans, bool inverse) {
  const size_t cells = static_cast<size_t>(size_) * size_;
  for (size_t i = 0; i < cells; ++i) {
    buffer_[i][0] = re_[i];
    buffer_[i][1] = im_[i];
  }
  fftwf_execute_dft(inverse ? plans->inverse : plans->forward, buffer_, buffer_);
  // A power of two: the inverse's 1/N² is exact in single precision.
  const float scale = inverse ? 1.f / static_cast<float>(cells) : 1.f;
  for (size_t i = 0; i < cells; ++i) {
    re_[i] = buffer_[i][0] * scale;
    im_[i] = buffer_[i][1] * scale;
  }
}

void FFTWorkspace::ForwardOfReal(const float* plane, double offset) {
  const size_t cells = static_cast<size_t>(size_) * size_;
  for (size_t k = 0; k < cells; ++k) {
    re_[k] = static_cast<float>(plane[k] - offset);
    im_[k] = 0.f;
  }
  ForwardFFT2D();
}

void FFTWorkspace::ForwardCells() {
  fftwf_execute_dft(plans_->forward, buffer_, buffer_);
}

void FFTWorkspace::InverseCells() {
  fftwf_execute_dft(plans_->inverse, buffer_, buffer_);
}

void FFTWorkspace::ForwardFFT2D() {
  Transform(plans_, false);
}

void FFTWorkspace::InverseFFT2D() {
  Transform(plans_, true);
}

void FFTWorkspace::BuildRadialProfile(int mode, int hvsScale) {
  const size_t cells = static_cast<size_t>(size_) * size_;
  float largest = 0;
  for (size_t i = 0; i < cells; ++i) {
    magnitude_[i] = std::sqrt(re_[i] * re_[i] + im_[i] * im_[i]);
    largest = std::max(largest, magnitude_[i]);
  }
  ProfileOfMagnitudes(largest, mode, hvsScale);
}

void FFTWorkspace::BuildCellsRadialProfile(int mode, int hvsScale) {
  const size_t cells = static_cast<size_t>(size_) * size_;
  float largest = 0;
  for (size_t i = 0; i < cells; ++i) {
    magnitude_[i] = std::sqrt(buffer_[i][0] * buffer_[i][0] + buffer_[i][1] * buffer_[i][1]);
    largest = std::max(largest, magnitude_[i]);
  }
  ProfileOfMagnitudes(largest, mode, hvsScale);
}

void FFTWorkspace::ProfileOfMagnitudes(float largest, int mode, int hvsScale) {
  const size_t cells = static_cast<size_t>(size_) * size_;
  const float s = 1.f / (largest + 0.00001f);
  std::array<double, 256> sums{};
  std::array<int, 256> counts{};
  for (size_t i = 0; i < cells; ++i) {
    const int b = ring_[i];
    if (b < 0) continue;
    sums[static_cast<size_t>(b)] += std::min(1.f, magnitude_[i] * s);
    ++counts[static_cast<size_t>(b)];
  }
  radialProfileMax_ = 0;
  for (size_t b = 0; b < 256; ++b) {
    radialProfile_[b] = counts[b] ? static_cast<float>(sums[b] / counts[b]) : 0.f;
    radialProfileMax_ = std::max(radialProfileMax_, radialProfile_[b]);
  }
  if (mode != 1) return;

  // Contrast sensitivity of the eye over spatial frequency, stretched by hvsScale.
  radialProfile_[0] = 0.000001f;
  radialProfileMax_ = 0;
  const double h = hvsScale > 0 ? hvsScale : 1;
  for (size_t l = 1; l < 256; ++l) {
    const double x = (static_cast<double>(l) / size_) * 64.0 / h;
    const double weight = std::pow(std::exp(-x), 1.3) * (x + 0.0192) * 2.6;
    radialProfile_[l] = static_cast<float>(weight * radialProfile_[l]);
    radialProfileMax_ = std::max(radialProfileMax_, radialProfile_[l]);
  }
}

const std::array<double, 1001>& FFTWorkspace::DisplayGamma() {
  static const std::array<double, 1001> table = [] {
    // A video-style curve: linear with slope 4.5 near black, then a 0.45 power.
    constexpr double slope = 4.5, exponent = 0.45;
    const double knee = std::pow(slope, 1.0 / (exponent - 1.0));
    std::array<double, 1001> t{};
    for (size_t i = 0; i < t.size(); ++i) {
      const double g = static_cast<double>(i) * 0.001;
      t[i] = g < knee ? slope * g : std::pow(g + 0.000001, exponent);
    }
    return t;
  }();
  return table;
}

Bitmap24 FFTWorkspace::SpectrumBitmap(const float* re, const float* im, double threshold) const {
  const int n = size_;
  const size_t cells = static_cast<size_t>(n) * n;
  std::vector<float> magnitude(cells);
  float largest = 0;
  for (size_t i = 0; i < cells; ++i) {
    magnitude[i] = im ? std::sqrt(re[i] * re[i] + im[i] * im[i]) : std::fabs(re[i]);
    largest = std::max(largest, magnitude[i]);
  }
  const double s = 1.0 / (largest + 0.00001);
  // The maximum itself never reaches 1 after the guard term, so the blue marking compares with
  // the largest magnitude directly.
  const double blueFrom = threshold * largest;
  const auto& gamma = DisplayGamma();

  Bitmap24 picture(n, n);
  const int half = n / 2;
  for (int j = 0; j < n; ++j) {
    const int cy = (j + half) % n;
    for (int i = 0; i < n; ++i) {
      const int cx = (i + half) % n;
      const float m = magnitude[static_cast<size_t>(cy) * n + cx];
      const double g = std::min(1.0, m * s);
      const double a = gamma[static_cast<size_t>(std::lrint(1000.0 * g))];
      const int h = std::clamp(static_cast<int>(std::lrint(255.0 * a)), 0, 255);
      std::array<uint8_t, 3> rgb = {static_cast<uint8_t>(h), static_cast<uint8_t>(h),
                                    static_cast<uint8_t>(h)};
      if (h > 150) rgb = WavelengthToRGB(h + 380);
      if (ContourLines && (h - 5) % 50 < 15) rgb = {0, 0, 0};
      if (largest > 0 && m >= blueFrom) rgb = {0, 0, static_cast<uint8_t>(h)};
      picture.SetPixel(i, j, rgb[0], rgb[1], rgb[2]);
    }
  }
  return picture;
}

std::array<uint8_t, 3> WavelengthToRGB(double nm) {
  double r = 0, g = 0, b = 0;
  if (nm >= 380 && nm < 781) {
    const int whole = static_cast<int>(nm);
    if (whole < 440) {
      r = (440 - nm) / 60;
      b = 1;
    } else if (whole < 490) {
      g = (nm - 440) / 50;
      b = 1;
    } else if (whole < 510) {
      g = 1;
      b = (510 - nm) / 20;
    } else if (whole < 580) {
      r = (nm - 510) / 70;
      g = 1;
    } else if (whole < 645) {
      r = 1;
      g = (645 - nm) / 65;
    } else {
      r = 1;
    }
  }
  const auto byte = [](double c) {
    return static_cast<uint8_t>(c > 0 ? std::lrint(255.0 * std::pow(c, 0.8)) : 0);
  };
  return {byte(r), byte(g), byte(b)};
}

}  // namespace kalvinor
