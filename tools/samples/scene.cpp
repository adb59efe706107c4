// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/scene.h"

#include <algorithm>
#include <cmath>

#include "samples/sample_random.h"

namespace kalvinor::samples {
namespace {

constexpr double kSky = 1500.0;

// Colour tints (red, green, blue); mono frames use the green row with a neutral tint.
struct Tint {
  double tone;
  double beltDepth;
  double spotDepth;
};
Tint PlanetTint(int channel, int channels) {
  static const Tint kRgb[] = {{1.0, 0.22, 0.15}, {0.9, 0.3, 0.35}, {0.75, 0.4, 0.55}};
  if (channels == 1) return {1.0, kRgb[1].beltDepth, kRgb[1].spotDepth};
  return kRgb[channel];
}

double Clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// (X, Y): scene point in disc radii from the disc centre; radiusPx: the radius in pixels.
double PlanetValue(double X, double Y, double radiusPx, const Tint& tint) {
  const double r2 = X * X + Y * Y;
  // One pixel of anti-aliasing keeps the limb symmetric, so the disc centroid is exact.
  const double cover = Clamp01((1.0 - std::sqrt(r2)) * radiusPx + 0.5);
  if (cover == 0.0) return kSky;
  const double mu = std::sqrt(std::max(0.0, 1.0 - r2));
  const double limb = 0.45 + 0.55 * mu;
  // Belts of uneven width with wavy edges, small-scale festoons along them, a dark oval spot
  // and a small bright oval.
  const double wave = Y + 0.03 * std::sin(11.0 * X) + 0.015 * std::sin(27.0 * X + 1.0);
  const double belts =
      Clamp01(0.5 + 0.9 * std::sin(7.5 * wave + 0.6) + 0.35 * std::sin(17.0 * wave + 2.0));
  const double festoons = 0.035 * std::sin(31.0 * X + 5.0 * Y) * std::sin(23.0 * Y - 4.0 * X);
  const double spotE = std::pow((X - 0.3) / 0.2, 2) + std::pow((Y - 0.28) / 0.11, 2);
  const double ovalE = std::pow((X + 0.4) / 0.07, 2) + std::pow((Y + 0.35) / 0.05, 2);
  const double surface =
      (1.0 - tint.beltDepth * belts + festoons) * (1.0 - tint.spotDepth * std::exp(-2.0 * spotE)) +
      0.25 * std::exp(-2.0 * ovalE);
  return kSky * (1.0 - cover) + 52000.0 * limb * surface * tint.tone * cover;
}

void RenderPlanet(SceneImage& image, Shift shift) {
  const double radius = std::min(image.width, image.height) * 0.35;
  const double cx = image.width / 2.0 + shift.dx;
  const double cy = image.height / 2.0 + shift.dy;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < image.channels; ++c) {
        image.At(x, y, c) = static_cast<float>(PlanetValue((x - cx) / radius, (y - cy) / radius,
                                                           radius, PlanetTint(c, image.channels)));
      }
    }
  }
}

// The lunar surface lives on an unbounded plane in pixel units, so its look does not depend on
// the frame size and any shift shows the same ground. Craters are dealt per 32-pixel cell.
constexpr int kCell = 32;
constexpr double kMaxCraterRadius = 14.0;
constexpr double kRimReach = 1.35;

double LunarAlbedo(double u, double v) {
  const double texture = 0.03 * std::sin(0.71 * u + 1.3 * v) * std::sin(1.1 * u - 0.6 * v) +
                         0.02 * std::sin(2.3 * u + 0.4 * v + 1.0) * std::cos(0.5 * u - 2.9 * v);
  // Maria: overlapping waves of unrelated periods, so the dark patches do not repeat visibly.
  const double m = 0.5 + 0.25 * std::sin(u / 37.0 + 0.9 * std::sin(v / 23.0)) +
                   0.2 * std::sin(v / 41.0 - 1.1 * std::sin(u / 29.0) + 2.0) +
                   0.15 * std::sin((u + 1.7 * v) / 53.0 + 0.7 * std::sin(u / 17.0));
  const double t = Clamp01((m - 0.55) / 0.2);
  const double mare = t * t * (3.0 - 2.0 * t);
  return (0.62 + texture) * (1.0 - 0.35 * mare);
}

// Brightness factor of a crater at offset (du, dv) from its centre; light comes from the left,
// so the left inner wall is in shadow and the left outer rim catches the light.
double CraterFactor(double du, double dv, double r) {
  const double d = std::sqrt(du * du + dv * dv) / r;
  if (d >= kRimReach) return 1.0;
  const double nx = du / r;
  if (d < 1.0) return std::max(0.3, 0.85 + 0.35 * nx);
  const double t = Clamp01(1.0 - std::abs(d - 1.12) / 0.23);
  return 1.0 + t * (0.12 - 0.2 * nx / d);
}

void RenderLunar(SceneImage& image, Shift shift) {
  const double ox = image.width / 2.0 + shift.dx;  // frame position of the scene origin
  const double oy = image.height / 2.0 + shift.dy;
  std::vector<double> albedo(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      albedo[static_cast<size_t>(y) * image.width + x] = LunarAlbedo(x - ox, y - oy);
    }
  }
  const double reach = kMaxCraterRadius * kRimReach;
  const int cellX0 = static_cast<int>(std::floor((-ox - reach) / kCell));
  const int cellX1 = static_cast<int>(std::floor((image.width - ox + reach) / kCell));
  const int cellY0 = static_cast<int>(std::floor((-oy - reach) / kCell));
  const int cellY1 = static_cast<int>(std::floor((image.height - oy + reach) / kCell));
  for (int cj = cellY0; cj <= cellY1; ++cj) {
    for (int ci = cellX0; ci <= cellX1; ++ci) {
      SampleRandom random(0x4C554E41ull, static_cast<uint64_t>(ci), static_cast<uint64_t>(cj));
      const int count = random.Between(0, 3);
      for (int k = 0; k < count; ++k) {
        const double cu = (ci + random.Uniform()) * kCell;
        const double cv = (cj + random.Uniform()) * kCell;
        // Many small craters, few large ones.
        const double r = 1.5 + (kMaxCraterRadius - 1.5) * std::pow(random.Uniform(), 3.0);
        const double extent = r * kRimReach;
        const int x0 = std::max(0, static_cast<int>(std::floor(cu + ox - extent)));
        const int x1 = std::min(image.width - 1, static_cast<int>(std::ceil(cu + ox + extent)));
        const int y0 = std::max(0, static_cast<int>(std::floor(cv + oy - extent)));
        const int y1 = std::min(image.height - 1, static_cast<int>(std::ceil(cv + oy + extent)));
        for (int y = y0; y <= y1; ++y) {
          for (int x = x0; x <= x1; ++x) {
            albedo[static_cast<size_t>(y) * image.width + x] *=
                CraterFactor(x - ox - cu, y - oy - cv, r);
          }
        }
      }
    }
  }
  static const double kTone[] = {1.0, 0.96, 0.9};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < image.channels; ++c) {
        const double tone = image.channels == 1 ? 1.0 : kTone[c];
        image.At(x, y, c) =
            static_cast<float>(60000.0 * albedo[static_cast<size_t>(y) * image.width + x] * tone);
      }
    }
  }
}

}  // namespace

SceneImage RenderScene(SceneKind kind, int width, int height, int channels, Shift shift) {
  SceneImage image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.values.resize(static_cast<size_t>(width) * height * channels);
  if (kind == SceneKind::Planet) {
    RenderPlanet(image, shift);
  } else {
    RenderLunar(image, shift);
  }
  return image;
}

SampleFrame QuantizeScene(const SceneImage& image) {
  SampleFrame frame;
  frame.width = image.width;
  frame.height = image.height;
  frame.channels = image.channels;
  frame.samples.resize(image.values.size());
  std::transform(image.values.begin(), image.values.end(), frame.samples.begin(), [](float v) {
    return static_cast<uint16_t>(std::lround(std::clamp(static_cast<double>(v), 0.0, 65535.0)));
  });
  return frame;
}

Shift SceneShift(int n) {
  // A small, repeatable wander of a few pixels.
  static const int kDx[] = {0, 3, -2, 5, -4, 1, -1, 4, -3, 2};
  static const int kDy[] = {0, -1, 2, 3, -2, -4, 1, 0, 4, -3};
  return {kDx[n % 10], kDy[n % 10]};
}

SampleFrame MakeSceneFrame(int n, int width, int height, int channels) {
  return QuantizeScene(RenderScene(SceneKind::Planet, width, height, channels, SceneShift(n)));
}

}  // namespace kalvinor::samples
