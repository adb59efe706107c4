// SPDX-License-Identifier: GPL-3.0-or-later
// Every estimator must grade a series of increasingly blurred frames from sharpest to
// blurriest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "align/fft_workspace.h"
#include "align/quality_estimator.h"
#include "quality_test_support.h"
#include "samples/scene.h"
#include "support/scripted_ui.h"

namespace kalvinor {
namespace {

constexpr int kBox = 64;
// Seeing blur from sharp to very soft for a 64-pixel box. Much beyond sigma 2 the spectrum
// bands sink into the 8-bit quantisation floor and stop telling frames apart.
const double kSigmas[] = {0.0, 0.5, 1.0, 1.5, 2.0};

// Separable Gaussian blur of a row-major plane, edges clamped.
std::vector<float> Blur(const std::vector<float>& plane, int w, int h, double sigma) {
  if (sigma <= 0) return plane;
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> kernel(2 * radius + 1);
  for (int i = -radius; i <= radius; ++i)
    kernel[i + radius] = std::exp(-i * i / (2 * sigma * sigma));
  const double norm = std::accumulate(kernel.begin(), kernel.end(), 0.0);
  const auto pass = [&](const std::vector<float>& in, bool horizontal) {
    std::vector<float> out(in.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double sum = 0;
        for (int i = -radius; i <= radius; ++i) {
          const int sx = horizontal ? std::clamp(x + i, 0, w - 1) : x;
          const int sy = horizontal ? y : std::clamp(y + i, 0, h - 1);
          sum += kernel[i + radius] * in[static_cast<size_t>(sy) * w + sx];
        }
        out[static_cast<size_t>(y) * w + x] = static_cast<float>(sum / norm);
      }
    return out;
  };
  return pass(pass(plane, true), false);
}

// A scene the box sees whole: the planet's disc (56 pixels across) on dark sky, or the lunar
// field whose surface the box edges cut through.
enum class Scene { Planet, Lunar };

// The scene blurred by sigma and quantised to a grey 8-bit frame.
Bitmap24 BlurredFrame(Scene scene, int side, double sigma) {
  const auto kind = scene == Scene::Planet ? samples::SceneKind::Planet : samples::SceneKind::Lunar;
  const samples::SceneImage image = samples::RenderScene(kind, side, side, 1, {});
  const std::vector<float> blurred = Blur(image.values, side, side, sigma);
  Bitmap24 frame(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float v = std::clamp(blurred[static_cast<size_t>(y) * side + x] / 257.f, 0.f, 255.f);
      const auto byte = static_cast<uint8_t>(std::lrint(v));
      frame.SetPixel(x, y, byte, byte, byte);
    }
  return frame;
}

// Grades of the whole series: the box in the middle of each frame, loaded as registration
// leaves it (values minus their mean in the real plane, zero imaginary plane).
std::vector<double> GradeSeries(const QualitySettings& settings, Scene scene) {
  const int side = scene == Scene::Planet ? 80 : 128;
  FFTWorkspace ws;
  ws.InitFFT(kBox);
  ScriptedUi ui;
  QualityEstimator estimator(settings);
  EXPECT_TRUE(estimator.Prepare(ui));
  std::vector<double> grades;
  Bitmap24 window;
  std::vector<float> values;
  for (double sigma : kSigmas) {
    CopyWindowBitmap(BlurredFrame(scene, side, sigma), (side - kBox) / 2, (side - kBox) / 2, kBox,
                     window);
    WindowSamples(window, settings.Sampling, values);
    const float mean =
        static_cast<float>(std::accumulate(values.begin(), values.end(), 0.0) / values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      ws.ReData()[i] = values[i] - mean;
      ws.ImData()[i] = 0.f;
    }
    const auto q = estimator.Grade(ws, mean, window, false, ui);
    EXPECT_TRUE(q.has_value());
    grades.push_back(q.value_or(0));
  }
  EXPECT_TRUE(ui.Messages().empty());
  return grades;
}

// Spearman rank correlation of the grades with the sharpness order (1 = perfectly ordered).
double RankCorrelationWithSharpness(const std::vector<double>& grades) {
  const size_t n = grades.size();
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return grades[a] > grades[b]; });
  double d2 = 0;
  for (size_t rank = 0; rank < n; ++rank)
    d2 += std::pow(static_cast<double>(rank) - order[rank], 2);
  return 1 - 6 * d2 / (n * (n * n - 1.0));
}

struct SeriesCase {
  const char* name;
  QualityMethod method;
  Scene scene;
  // Strict: every step of blur lowers the grade. Ranked: the grade follows sharpness overall
  // (rank correlation at least 0.9, the sharpest frame first and the blurriest last) but may
  // hold still or wobble between neighbouring steps.
  bool strict;
};

class BlurSeriesTest : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(BlurSeriesTest, GradesFollowSharpness) {
  const SeriesCase& c = GetParam();
  QualitySettings settings;
  settings.Method = c.method;
  PluginHome home;
  if (c.method == QualityMethod::Plugin) {
    ASSERT_EQ(home.Build(kSharpnessPlugin), "");
  }
  const std::vector<double> grades = GradeSeries(settings, c.scene);
  ASSERT_EQ(grades.size(), std::size(kSigmas));
  if (c.strict) {
    for (size_t i = 1; i < grades.size(); ++i) {
      EXPECT_LT(grades[i], grades[i - 1]) << c.name << ": sigma " << kSigmas[i];
    }
  } else {
    EXPECT_GE(RankCorrelationWithSharpness(grades), 0.9) << c.name;
    EXPECT_EQ(std::max_element(grades.begin(), grades.end()) - grades.begin(), 0) << c.name;
    EXPECT_EQ(std::min_element(grades.begin(), grades.end()) - grades.begin(),
              static_cast<long>(grades.size()) - 1)
        << c.name;
  }
}

// Strictly monotonic: the measures that sum squared differences or deviations of the pixels,
// which a Gaussian blur shrinks at every step (the plug-in used here is one of them), and the
// band share of the spectrum when the box holds the whole disc on dark sky. Only
// rank-correlated: the JPEG size (quantisation and entropy coding make it move in uneven
// steps), and the spectrum bands on the lunar field, where the box edges cut through the
// surface and their leakage, which no blur removes, flattens the soft end of the series.
INSTANTIATE_TEST_SUITE_P(
    Estimators, BlurSeriesTest,
    ::testing::Values(
        SeriesCase{"classic planet", QualityMethod::Classic, Scene::Planet, true},
        SeriesCase{"visual planet", QualityMethod::Visual, Scene::Planet, true},
        SeriesCase{"classic lunar", QualityMethod::Classic, Scene::Lunar, false},
        SeriesCase{"visual lunar", QualityMethod::Visual, Scene::Lunar, false},
        SeriesCase{"compression planet", QualityMethod::Compress, Scene::Planet, false},
        SeriesCase{"compression lunar", QualityMethod::Compress, Scene::Lunar, false},
        SeriesCase{"local contrast planet", QualityMethod::LocalContrast, Scene::Planet, true},
        SeriesCase{"local contrast lunar", QualityMethod::LocalContrast, Scene::Lunar, true},
        SeriesCase{"gradient planet", QualityMethod::Gradient, Scene::Planet, true},
        SeriesCase{"gradient lunar", QualityMethod::Gradient, Scene::Lunar, true},
        SeriesCase{"deviation planet", QualityMethod::Deviation, Scene::Planet, true},
        SeriesCase{"deviation lunar", QualityMethod::Deviation, Scene::Lunar, true},
        SeriesCase{"plug-in planet", QualityMethod::Plugin, Scene::Planet, true},
        SeriesCase{"plug-in lunar", QualityMethod::Plugin, Scene::Lunar, true}),
    [](const ::testing::TestParamInfo<SeriesCase>& info) {
      std::string name = info.param.name;
      std::replace_if(
          name.begin(), name.end(),
          [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
      return name;
    });

}  // namespace
}  // namespace kalvinor
