// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/seeing_scenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "samples/parallel_for.h"
#include "samples/procedural_noise.h"
#include "samples/sample_random.h"

namespace kalvinor::samples {
namespace {

using Rgb = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;

double Clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}
double SmoothStep(double lo, double hi, double v) {
  const double t = Clamp01((v - lo) / (hi - lo));
  return t * t * (3 - 2 * t);
}
// Highlights roll off smoothly below full scale instead of clipping.
double SoftCap(double v) {
  return v / std::pow(1 + std::pow(std::max(v, 0.0) / 0.97, 6), 1.0 / 6);
}

// Frame centre: the scenes are laid out around it.
double CentreX(const SceneGrid& g) {
  return (g.frameWidth - 1) / 2.0;
}
double CentreY(const SceneGrid& g) {
  return (g.frameHeight - 1) / 2.0;
}

void Store(SceneImage& image, int i, int j, const Rgb& rgb) {
  if (image.channels == 3) {
    for (int c = 0; c < 3; ++c) image.At(i, j, c) = static_cast<float>(65535.0 * rgb[c]);
  } else {
    image.At(i, j) = static_cast<float>(65535.0 * (0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2]));
  }
}

// ---- Lunar surface: a height field (craters of every size on rolling, rough ground) lit by a
// low sun from the left, with cast shadows and darker maria.

constexpr double kSunElevation = 0.45;  // radians (about 26 degrees)
constexpr double kShadowReach = 120;    // the longest shadow the relief casts, pixels
constexpr int kCraterClasses = 6;       // radii from 2 to 128 pixels

struct Crater {
  double u, v, r, depth, rim;
  double erasure;  // how much of the older relief inside the rim the impact wiped out
};

// Craters of class k have radii in [2, 4) * 2^k, dealt per cell of 7 class radii, so small
// craters are many and large ones few (roughly equal area per size class). Large ones come
// first: they are older on average, and later small impacts mark their floors and walls.
std::vector<Crater> CratersIn(double u0, double v0, double u1, double v1, uint64_t seed) {
  std::vector<Crater> craters;
  for (int k = kCraterClasses - 1; k >= 0; --k) {
    const double base = 2.0 * std::ldexp(1.0, k);
    const double cell = 7 * base;
    const double reach = 2.2 * 2 * base;
    const int i0 = static_cast<int>(std::floor((u0 - reach) / cell));
    const int i1 = static_cast<int>(std::floor((u1 + reach) / cell));
    const int j0 = static_cast<int>(std::floor((v0 - reach) / cell));
    const int j1 = static_cast<int>(std::floor((v1 + reach) / cell));
    for (int j = j0; j <= j1; ++j) {
      for (int i = i0; i <= i1; ++i) {
        SampleRandom random(seed ^ 0x4352415445525321ull, HashLattice(i, j, k), k);
        // Fewer of the smallest, or they would pock every patch of ground.
        const int count = k < 2 ? (random.Uniform() < 0.5 ? 1 : 0) : random.Between(0, 2);
        for (int n = 0; n < count; ++n) {
          Crater c;
          c.u = (i + random.Uniform()) * cell;
          c.v = (j + random.Uniform()) * cell;
          c.r = base * (1 + random.Uniform());
          const double freshness = 0.35 + 0.65 * random.Uniform();  // old craters are shallow
          c.depth = 0.28 * c.r * freshness;
          c.rim = 0.07 * c.r * freshness;
          c.erasure = 0.5 + 0.5 * freshness;
          craters.push_back(c);
        }
      }
    }
  }
  return craters;
}

// The height after the impact, from the height before and the ground level at the centre: a
// bowl replacing the relief inside the rim, a raised rim and an ejecta blanket fading outside.
double CraterHeight(const Crater& c, double du, double dv, double before, double ground) {
  const double d = std::sqrt(du * du + dv * dv) / c.r;
  if (d >= 2.2) return before;
  const double ejecta = c.rim * std::exp(-4 * std::abs(d - 1));
  if (d >= 1) return before + ejecta;
  double bowl = (c.rim + c.depth) * d * d - c.depth;
  if (c.r > 18) bowl = std::max(bowl, -0.55 * c.depth);                       // flat floor
  if (c.r > 28) bowl += 0.35 * c.depth * std::exp(-(d * d) / (0.12 * 0.12));  // central peak
  // The older relief survives towards the rim, where the blanket is thin.
  const double wiped = c.erasure * SmoothStep(1.0, 0.8, d);
  return before * (1 - wiped) + (ground + bowl) * wiped + ejecta * (1 - wiped);
}

void RenderLunar(SceneImage& image, const SceneGrid& g, uint64_t seed) {
  const double step = g.step;
  // Heights on the grid widened by one sample each side (slopes) and by the shadow reach on
  // the sunward side (shadows cast from outside the grid).
  const int left = static_cast<int>(std::ceil(kShadowReach / step)) + 1;
  const int ew = g.width + left + 1, eh = g.height + 2;
  const double eu0 = g.x0 - left * step - CentreX(g), ev0 = g.y0 - step - CentreY(g);
  const std::vector<Crater> craters = CratersIn(eu0, ev0, eu0 + ew * step, ev0 + eh * step, seed);
  std::vector<float> height(static_cast<size_t>(ew) * eh);
  ParallelFor(eh, SampleThreads(), [&](int first, int last) {
    for (int j = first; j < last; ++j) {
      const double v = ev0 + j * step;
      for (int i = 0; i < ew; ++i) {
        const double u = eu0 + i * step;
        height[static_cast<size_t>(j) * ew + i] = static_cast<float>(
            4.0 * FractalNoise(u, v, seed + 1, 220, 3) + 0.5 * FractalNoise(u, v, seed + 2, 24, 5));
      }
    }
  });
  // One impact after the other, so each bowl sits on the ground as earlier ones left it.
  for (const Crater& c : craters) {
    const int ci = std::clamp(static_cast<int>(std::lround((c.u - eu0) / step)), 0, ew - 1);
    const int cj = std::clamp(static_cast<int>(std::lround((c.v - ev0) / step)), 0, eh - 1);
    const double ground = height[static_cast<size_t>(cj) * ew + ci];
    const double reach = 2.2 * c.r;
    const int i0 = std::max(0, static_cast<int>(std::ceil((c.u - reach - eu0) / step)));
    const int i1 = std::min(ew - 1, static_cast<int>(std::floor((c.u + reach - eu0) / step)));
    const int j0 = std::max(0, static_cast<int>(std::ceil((c.v - reach - ev0) / step)));
    const int j1 = std::min(eh - 1, static_cast<int>(std::floor((c.v + reach - ev0) / step)));
    for (int j = j0; j <= j1; ++j) {
      float* row = &height[static_cast<size_t>(j) * ew];
      for (int i = i0; i <= i1; ++i)
        row[i] = static_cast<float>(
            CraterHeight(c, eu0 + i * step - c.u, ev0 + j * step - c.v, row[i], ground));
    }
  }
  const double sinE = std::sin(kSunElevation), cosE = std::cos(kSunElevation);
  const double tanE = sinE / cosE;
  const Rgb tint = {1.0, 0.97, 0.92};
  ParallelFor(g.height, SampleThreads(), [&](int first, int last) {
    for (int j = first; j < last; ++j) {
      const float* row = &height[static_cast<size_t>(j + 1) * ew];
      const float* up = row - ew;
      const float* down = row + ew;
      double level = -1e30;  // the highest shadow line reaching this sample from the left
      for (int i = 0; i < ew - 1; ++i) {
        level = std::max(level - step * tanE, static_cast<double>(row[i]));
        const int x = i - left;
        if (x < 0) continue;
        const double u = eu0 + i * step, v = ev0 + (j + 1) * step;
        const double hx = (row[i + 1] - row[i - 1]) / (2 * step);
        const double hy = (down[i] - up[i]) / (2 * step);
        // The sun lies to the left (-x), so slopes rising to the right face it.
        const double lit =
            std::max(0.0, (hx * cosE + sinE) / std::sqrt(1 + hx * hx + hy * hy)) / sinE;
        // Shadow edges soften over about a pixel, as the sun is a disc, not a point.
        const double sunlit = Clamp01(1 - (level - row[i]) / tanE);
        const double mare = SmoothStep(-0.1, 0.3, FractalNoise(u, v, seed + 3, 420, 3));
        const double albedo = (1 - 0.38 * mare) * (1 + 0.07 * FractalNoise(u, v, seed + 4, 10, 3));
        // Light scattered from the sunlit ground keeps shadows a little above black.
        const double value = SoftCap(0.4 * albedo * (0.06 + lit * sunlit));
        Store(image, x, j, {value * tint[0], value * tint[1], value * tint[2]});
      }
    }
  });
}

// ---- Planet: a Jupiter-like disc.

struct Belt {
  double latitude, halfWidth, darkness;  // degrees, degrees, 0..1
};
constexpr Belt kBelts[] = {
    {14, 6, 0.55}, {-15, 6.5, 0.6}, {26, 3, 0.4},  {-28, 2.5, 0.35},
    {35, 2, 0.3},  {-38, 2, 0.3},   {0, 1.2, 0.2}, {43, 1.5, 0.25},
};

struct Oval {
  double lon, lat, a, b;  // centre (radians), semi-axes (disc radii along the surface)
  double strength;        // > 0 bright, < 0 dark
  Rgb colour;
};
constexpr Oval kOvals[] = {
    {0.35, -0.38, 0.13, 0.075, -0.45, {0.85, 0.5, 0.38}},  // the great red spot
    {-0.55, -0.57, 0.035, 0.025, 0.5, {1, 1, 1}},
    {-0.3, -0.58, 0.03, 0.022, 0.5, {1, 1, 1}},
    {-0.05, -0.57, 0.028, 0.02, 0.45, {1, 1, 1}},
    {0.75, -0.58, 0.032, 0.022, 0.45, {1, 1, 1}},
    {-0.7, 0.3, 0.03, 0.012, -0.6, {0.55, 0.35, 0.3}},  // dark barges
    {-0.2, 0.31, 0.025, 0.01, -0.6, {0.55, 0.35, 0.3}},
    {0.5, 0.29, 0.035, 0.012, -0.6, {0.55, 0.35, 0.3}},
    {0.9, 0.6, 0.02, 0.015, 0.4, {1, 1, 1}},
};

// Reflectance of the cloud tops at a surface point (longitude, latitude in radians; s, t the
// same in disc radii).
Rgb CloudTops(double lon, double lat, double radius, uint64_t seed) {
  const double s = lon * radius, t = lat * radius;  // pixels along the surface at the centre
  // Band edges wander with the longitude; turbulence is stretched along the bands.
  const double wander = 2.2 * FractalNoise(s / 4, t, seed + 10, 30, 4) +
                        0.8 * FractalNoise(s / 2, t, seed + 12, 8, 3);
  const double latDeg = lat * 180 / kPi + wander;
  double belt = 0;
  for (const Belt& b : kBelts) {
    const double inside = SmoothStep(-0.6, 0.6, b.halfWidth - std::abs(latDeg - b.latitude));
    belt = std::max(belt, inside * b.darkness);
  }
  belt += 0.3 * SmoothStep(48, 70, std::abs(latDeg));
  const double texture = FractalNoise(s / 3, t, seed + 11, 14, 4);
  const double eddies = FractalNoise(s / 1.5, t, seed + 13, 5, 3);
  belt = Clamp01(belt * (1 + 0.5 * texture + 0.25 * eddies) + 0.06 * texture + 0.04 * eddies);
  const Rgb zone = {1.0, 0.96, 0.86}, brown = {0.55, 0.4, 0.3};
  Rgb colour;
  for (int c = 0; c < 3; ++c) colour[c] = zone[c] * (1 - belt) + brown[c] * belt;
  // Festoons: dark blue-grey plumes trailing from the north belt's southern edge.
  const double festoonLat = 7.5 * kPi / 180;
  for (int k = -6; k <= 6; ++k) {
    const uint64_t h = HashLattice(k, 0, seed + 14);
    const double angle = 0.5 + 0.5 * HashUnit(h), length = 0.03 + 0.07 * HashUnit(h * 3 + 1);
    const double strength = 0.25 + 0.35 * HashUnit(h * 5 + 2);
    const double dl = lon - 0.33 * k - 0.2 * HashUnit(h * 7 + 3), dt = lat - festoonLat;
    const double along = dl * std::cos(angle) + dt * std::sin(angle);
    const double across = -dl * std::sin(angle) + dt * std::cos(angle);
    const double plume = std::exp(-std::pow(along / length, 2) - std::pow(across / 0.01, 2));
    for (int c = 0; c < 3; ++c) colour[c] *= 1 - plume * strength * (c == 2 ? 0.6 : 1.0);
  }
  for (const Oval& o : kOvals) {
    const double e =
        std::pow((lon - o.lon) * std::cos(lat) / o.a, 2) + std::pow((lat - o.lat) / o.b, 2);
    const double core = std::exp(-2 * e * e);
    const double collar = std::exp(-std::pow((std::sqrt(e) - 1.25) / 0.18, 2));
    for (int c = 0; c < 3; ++c) {
      const double target = o.strength > 0 ? o.colour[c] : o.colour[c] * colour[c];
      colour[c] += std::abs(o.strength) * core * (target - colour[c]);
      colour[c] *= 1 - 0.12 * collar;
    }
  }
  return colour;
}

void RenderPlanet(SceneImage& image, const SceneGrid& g, uint64_t seed) {
  const double equator = 0.36 * std::min(g.frameWidth, g.frameHeight);
  const double polar = 0.935 * equator;
  const double sky = 0.004;
  ParallelFor(g.height, SampleThreads(), [&](int first, int last) {
    for (int j = first; j < last; ++j) {
      for (int i = 0; i < g.width; ++i) {
        const double X = (g.x0 + i * g.step - CentreX(g)) / equator;
        const double Y = (g.y0 + j * g.step - CentreY(g)) / polar;
        const double r = std::sqrt(X * X + Y * Y);
        // Area covered by the disc, across about one grid step, so the limb does not alias.
        const double cover = Clamp01((1 - r) * equator / g.step + 0.5);
        if (cover == 0) {
          Store(image, i, j, {sky, sky, sky});
          continue;
        }
        const double mu = std::sqrt(std::max(0.0, 1 - r * r));
        const double lat = std::asin(std::clamp(Y, -1.0, 1.0));
        const double lon = std::atan2(X, mu);
        const Rgb tops = CloudTops(lon, lat, equator, seed);
        const double limb = 0.2 + 0.8 * std::pow(mu, 0.6);
        Rgb rgb;
        for (int c = 0; c < 3; ++c) rgb[c] = sky * (1 - cover) + 0.8 * limb * tops[c] * cover;
        Store(image, i, j, rgb);
      }
    }
  });
}

// ---- Sun: granulation (cells about 8 pixels across with dark lanes), a spot with umbra and
// filamentary penumbra, a few pores, and the limb crossing the right part of the field.

constexpr double kGranule = 8.0;

double Granulation(double u, double v, uint64_t seed) {
  // Warping the position makes the cells irregular instead of convex polygons.
  const double wu = u + 2.2 * FractalNoise(u, v, seed + 20, 9, 3);
  const double wv = v + 2.2 * FractalNoise(u, v, seed + 21, 9, 3);
  const int ci = static_cast<int>(std::floor(wu / kGranule));
  const int cj = static_cast<int>(std::floor(wv / kGranule));
  double f1 = 1e9, f2 = 1e9, bright = 1;
  for (int dj = -1; dj <= 1; ++dj) {
    for (int di = -1; di <= 1; ++di) {
      const uint64_t h = HashLattice(ci + di, cj + dj, seed + 22);
      const double su = (ci + di + 0.15 + 0.7 * HashUnit(h)) * kGranule;
      const double sv = (cj + dj + 0.15 + 0.7 * HashUnit(h * 0x9E3779B97F4A7C15ull + 1)) * kGranule;
      const double d = std::hypot(wu - su, wv - sv);
      if (d < f1) {
        f2 = f1;
        f1 = d;
        bright = 0.75 + 0.5 * HashUnit(h ^ 0xABCDEF);
      } else if (d < f2) {
        f2 = d;
      }
    }
  }
  const double edge = f2 - f1;  // twice the distance to the lane between two cells
  const double lane = std::exp(-(edge * edge) / (0.9 * 0.9));
  return 0.8 + 0.32 * bright * std::sqrt(SmoothStep(0, 7, edge)) - 0.1 * lane +
         0.03 * FractalNoise(u, v, seed + 23, 3, 2);
}

void RenderSolar(SceneImage& image, const SceneGrid& g, uint64_t seed) {
  const double w = g.frameWidth, h = g.frameHeight;
  const double radius = 2.5 * std::max(w, h);
  const double angle = 0.3;  // the limb's normal points right and a little down
  const double reach = radius - 0.32 * w;
  const double sunU = -reach * std::cos(angle), sunV = -reach * std::sin(angle);
  const double spotU = -0.22 * w, spotV = 0.05 * h, umbra = 0.045 * std::min(w, h);
  const double penumbra = 2.1 * umbra;
  const Rgb tint = {1.0, 0.93, 0.8};
  const double sky = 0.003;
  ParallelFor(g.height, SampleThreads(), [&](int first, int last) {
    for (int j = first; j < last; ++j) {
      for (int i = 0; i < g.width; ++i) {
        const double u = g.x0 + i * g.step - CentreX(g), v = g.y0 + j * g.step - CentreY(g);
        const double rho = std::hypot(u - sunU, v - sunV);
        const double cover = Clamp01((radius - rho) / g.step + 0.5);
        double value = sky;
        if (cover > 0) {
          const double mu = std::sqrt(std::max(0.0, 1 - std::pow(rho / radius, 2)));
          double surface = 1 + std::sqrt(mu) * (Granulation(u, v, seed) - 1);
          const double ds = std::hypot(u - spotU, v - spotV);
          if (ds < penumbra + 4) {
            const double theta = std::atan2(v - spotV, u - spotU);
            const double filaments = FractalNoise(theta * penumbra / 1.5, ds / 6, seed + 24, 4, 3);
            const double pen = 0.55 + 0.2 * filaments;
            const double inPen = SmoothStep(penumbra + 1.5, penumbra - 1.5, ds);
            const double inUmbra = SmoothStep(umbra + 1.2, umbra - 1.2, ds);
            surface = surface * (1 - inPen) + pen * inPen;
            surface = surface * (1 - inUmbra) + 0.15 * inUmbra;
          }
          for (int k = 0; k < 7; ++k) {  // pores, 1.5..3 pixels in radius
            const uint64_t hk = HashLattice(k, 7, seed + 25);
            const double pu = (HashUnit(hk) - 0.5) * 0.8 * w;
            const double pv = (HashUnit(hk * 31 + 5) - 0.5) * 0.8 * h;
            const double pr = 1.5 + 1.5 * HashUnit(hk * 17 + 3);
            surface *= 1 - 0.6 * SmoothStep(pr + 0.8, pr - 0.8, std::hypot(u - pu, v - pv));
          }
          const double limb = 1 - 0.82 * (1 - mu) - 0.1 * (1 - mu) * (1 - mu);
          value = sky * (1 - cover) + 0.78 * limb * surface * cover;
        }
        Store(image, i, j, {value * tint[0], value * tint[1], value * tint[2]});
      }
    }
  });
}

}  // namespace

SceneImage RenderSeeingScene(SeeingScene kind, const SceneGrid& grid, int channels, uint64_t seed) {
  SceneImage image;
  image.width = grid.width;
  image.height = grid.height;
  image.channels = channels;
  image.values.resize(static_cast<size_t>(grid.width) * grid.height * channels);
  switch (kind) {
    case SeeingScene::Lunar:
      RenderLunar(image, grid, seed);
      break;
    case SeeingScene::Planet:
      RenderPlanet(image, grid, seed);
      break;
    case SeeingScene::Solar:
      RenderSolar(image, grid, seed);
      break;
  }
  return image;
}

}  // namespace kalvinor::samples
