// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/debayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <vector>

namespace kalvinor {
namespace {

constexpr int kRed = 0, kGreen = 1, kBlue = 2;

// Column and row parity of the red sites.
struct RedParity {
  int x, y;
};

RedParity RedSite(BayerPattern pattern) {
  switch (pattern) {
    case BayerPattern::GR:
      return {1, 0};
    case BayerPattern::RG:
      return {0, 0};
    case BayerPattern::BG:
      return {1, 1};
    case BayerPattern::GB:
      return {0, 1};
  }
  return {1, 0};
}

inline int SiteColourOf(RedParity red, int x, int y) {
  const bool redColumn = (x & 1) == red.x, redRow = (y & 1) == red.y;
  if (redColumn && redRow) return kRed;
  return !redColumn && !redRow ? kBlue : kGreen;
}

// n / d (d = 2 or 4) rounded to the nearest integer, halves to the even neighbour. All the
// interpolation formulas are integer sums over 2 or 4, so this is exact.
inline int DivRoundHalfEven(int n, int d) {
  int q = n >= 0 ? n / d : -((-n + d - 1) / d);  // floor
  const int twiceRest = 2 * (n - q * d);
  if (twiceRest > d || (twiceRest == d && (q & 1))) ++q;
  return q;
}

// Reflects an index about the edge pixels (…, 2, 1, 0, 1, 2, …); the period 2(n − 1) is even,
// so a reflected site keeps its colour. Needs n ≥ 2.
inline int Mirror(int i, int n) {
  const int period = 2 * (n - 1);
  i %= period;
  if (i < 0) i += period;
  return i < n ? i : period - i;
}

// Green at a red or blue site with value `own`, its left/right neighbours at one and two
// columns and its upper/lower ones at one and two rows: along the direction of the smaller
// gradient, corrected by the site's own colour.
inline int GreenEstimate(int own, int l1, int r1, int l2, int r2, int u1, int d1, int u2, int d2,
                         bool blueSite) {
  const int c2 = 2 * own;
  const int dH = std::abs(c2 - l2 - r2) + std::abs(l1 - r1);
  const int dV = std::abs(c2 - u2 - d2) + std::abs(u1 - d1);
  int numerator, denominator = 2;
  if (dH < dV) {
    numerator = l1 + r1 + c2 - l2 - r2;
  } else if (dV < dH) {
    numerator = u1 + d1 + c2 - u2 - d2;
  } else {
    numerator = l1 + r1 + u1 + d1 + 2 * c2 - l2 - r2 - u2 - d2;
    denominator = 4;
  }
  // Blue sites round, red sites truncate: results stay identical to earlier conversions.
  return blueSite ? DivRoundHalfEven(numerator, denominator) : numerator / denominator;
}

// In: mosaic samples; T: output samples (wider where an 8-bit mosaic feeds 16-bit output).
template <typename T, typename In = T>
class Demosaic {
 public:
  // `stride` 3 writes red, green and blue per pixel; 1 writes the green plane alone.
  Demosaic(const In* mosaic, int width, int height, int maxValue, const DebayerOptions& options,
           T* out, int stride = 3)
      : s_(mosaic),
        out_(out),
        w_(width),
        h_(height),
        max_(maxValue),
        red_(RedSite(options.pattern)),
        redSlot_(options.order == ChannelOrder::RGB ? 0 : 2),
        blueSlot_(2 - redSlot_),
        stride_(stride),
        greenSlot_(stride == 3 ? 1 : 0),
        rowScratch_(size_t(std::max(width, 0))) {}

  void RunGreen() {
    if (w_ < 2 || h_ < 2) {
      std::copy_n(s_, size_t(w_) * h_, out_);
      return;
    }
    GreenPass();
  }

  void Run(bool colourPass) {
    if (w_ < 2 || h_ < 2) {
      RunWithoutCells(colourPass);
      return;
    }
    GreenPass();
    if (colourPass) {
      Sweep<1>([this](auto edge, int x, int y) { ColourAt<decltype(edge)::value>(x, y); });
    } else {
      for (size_t i = 0, n = size_t(w_) * h_; i < n; ++i) {
        out_[i * 3 + redSlot_] = 0;
        out_[i * 3 + blueSlot_] = 0;
      }
    }
  }

 private:
  // Visits every pixel; those within `reach` of an edge take the mirrored accessors, the rest
  // the direct ones.
  template <int reach, typename Fn>
  void Sweep(Fn&& fn) {
    for (int y = 0; y < h_; ++y) {
      if (y < reach || y >= h_ - reach) {
        for (int x = 0; x < w_; ++x) fn(std::true_type{}, x, y);
        continue;
      }
      const int xEnd = std::max(reach, w_ - reach);
      for (int x = 0; x < std::min(reach, w_); ++x) fn(std::true_type{}, x, y);
      for (int x = reach; x < xEnd; ++x) fn(std::false_type{}, x, y);
      for (int x = xEnd; x < w_; ++x) fn(std::true_type{}, x, y);
    }
  }

  // The edges through the mirrored accessors; the interior row by row, where the sites
  // alternate and need no colour test per pixel.
  void GreenPass() {
    if (w_ < 5 || h_ < 5) {
      Sweep<2>([this](auto edge, int x, int y) { GreenAt<decltype(edge)::value>(x, y); });
      return;
    }
    for (int y = 0; y < h_; ++y) {
      if (y < 2 || y >= h_ - 2) {
        for (int x = 0; x < w_; ++x) GreenAt<true>(x, y);
        continue;
      }
      for (int x : {0, 1, w_ - 2, w_ - 1}) GreenAt<true>(x, y);
      GreenRow(y);
    }
  }

  // Columns 2 .. w − 3 of an interior row. Every column is estimated as if it were a red or
  // blue site, without branches, so that the loop vectorises; the green sites then keep their
  // own sample. n/2 is written as 2n/4, so one rounding serves both denominators.
  void GreenRow(int y) {
    const In* c = s_ + Index(0, y);
    const ptrdiff_t w = w_;
    const bool redRow = (y & 1) == red_.y;
    const int first = 2, last = w_ - 3;
    Acc* g = rowScratch_.data();
    for (int x = first; x <= last; ++x) {
      const Acc c2 = Acc(2 * c[x]);
      const Acc l1 = c[x - 1], r1 = c[x + 1], l2 = c[x - 2], r2 = c[x + 2];
      const Acc u1 = c[x - w], d1 = c[x + w], u2 = c[x - 2 * w], d2 = c[x + 2 * w];
      const Acc dH = Acc(std::abs(c2 - l2 - r2) + std::abs(l1 - r1));
      const Acc dV = Acc(std::abs(c2 - u2 - d2) + std::abs(u1 - d1));
      const Acc nH = Acc(l1 + r1 + c2 - l2 - r2), nV = Acc(u1 + d1 + c2 - u2 - d2);
      g[x] = dH < dV ? Acc(2 * nH) : dV < dH ? Acc(2 * nV) : Acc(nH + nV);
    }
    // Red rows truncate, blue rows round halves to even (as GreenEstimate).
    if (redRow) {
      for (int x = first; x <= last; ++x) g[x] = Acc((g[x] + (g[x] < 0 ? 3 : 0)) >> 2);
    } else {
      for (int x = first; x <= last; ++x) {
        const Acc q = Acc(g[x] >> 2), rest = Acc(g[x] & 3);
        g[x] = Acc(q + ((rest > 2) | ((rest == 2) & (q & 1))));
      }
    }
    // Red sites sit in red columns of red rows; blue sites in the other columns of blue rows.
    const int otherParity = redRow ? red_.x : 1 - red_.x;
    T* out = out_ + Index(0, y) * stride_ + greenSlot_;
    for (int x = 3 - otherParity; x <= last; x += 2) out[x * stride_] = c[x];
    for (int x = 2 + otherParity; x <= last; x += 2) out[x * stride_] = Clamp(g[x]);
  }

  int SiteColour(int x, int y) const { return SiteColourOf(red_, x, y); }

  size_t Index(int x, int y) const { return size_t(y) * w_ + x; }

  template <bool edge>
  int S(int x, int y) const {
    if constexpr (edge) {
      x = Mirror(x, w_);
      y = Mirror(y, h_);
    }
    return s_[Index(x, y)];
  }
  template <bool edge>
  int G(int x, int y) const {
    if constexpr (edge) {
      x = Mirror(x, w_);
      y = Mirror(y, h_);
    }
    return out_[Index(x, y) * stride_ + greenSlot_];
  }
  T Clamp(int v) const { return static_cast<T>(std::clamp(v, 0, max_)); }

  template <bool edge>
  void GreenAt(int x, int y) {
    const int colour = SiteColour(x, y);
    T& green = out_[Index(x, y) * stride_ + greenSlot_];
    if (colour == kGreen) {
      green = s_[Index(x, y)];
      return;
    }
    green =
        Clamp(GreenEstimate(S<edge>(x, y), S<edge>(x - 1, y), S<edge>(x + 1, y), S<edge>(x - 2, y),
                            S<edge>(x + 2, y), S<edge>(x, y - 1), S<edge>(x, y + 1),
                            S<edge>(x, y - 2), S<edge>(x, y + 2), colour == kBlue));
  }

  // The colour that is not the site's own, at a red or blue site: along the diagonal whose
  // samples and greens vary least.
  template <bool edge>
  int Diagonal(int x, int y) const {
    const int g2 = 2 * G<edge>(x, y);
    const int a = S<edge>(x - 1, y - 1), b = S<edge>(x + 1, y + 1);
    const int c = S<edge>(x + 1, y - 1), d = S<edge>(x - 1, y + 1);
    const int ga = G<edge>(x - 1, y - 1), gb = G<edge>(x + 1, y + 1);
    const int gc = G<edge>(x + 1, y - 1), gd = G<edge>(x - 1, y + 1);
    const int dN = std::abs(a - b) + std::abs(g2 - ga - gb);
    const int dP = std::abs(c - d) + std::abs(g2 - gc - gd);
    if (dN < dP) return DivRoundHalfEven(a + b + g2 - ga - gb, 2);
    if (dP < dN) return DivRoundHalfEven(c + d + g2 - gc - gd, 2);
    return DivRoundHalfEven(a + b + c + d + 2 * g2 - ga - gb - gc - gd, 4);
  }

  template <bool edge>
  void ColourAt(int x, int y) {
    T* pixel = out_ + Index(x, y) * 3;
    const int colour = SiteColour(x, y);
    if (colour == kGreen) {
      const int g2 = 2 * pixel[1];
      const int across = DivRoundHalfEven(
          2 * (S<edge>(x - 1, y) + S<edge>(x + 1, y)) + g2 - G<edge>(x - 1, y) - G<edge>(x + 1, y),
          4);
      const int down = DivRoundHalfEven(
          2 * (S<edge>(x, y - 1) + S<edge>(x, y + 1)) + g2 - G<edge>(x, y - 1) - G<edge>(x, y + 1),
          4);
      const bool redRow = (y & 1) == red_.y;
      pixel[redSlot_] = Clamp(redRow ? across : down);
      pixel[blueSlot_] = Clamp(redRow ? down : across);
      return;
    }
    const T own = static_cast<T>(s_[Index(x, y)]);
    const T other = Clamp(Diagonal<edge>(x, y));
    pixel[redSlot_] = colour == kRed ? own : other;
    pixel[blueSlot_] = colour == kRed ? other : own;
  }

  void RunWithoutCells(bool colourPass) {
    for (size_t i = 0, n = size_t(w_) * h_; i < n; ++i) {
      const T v = static_cast<T>(s_[i]);
      out_[i * 3 + 1] = v;
      out_[i * 3 + redSlot_] = colourPass ? v : T(0);
      out_[i * 3 + blueSlot_] = colourPass ? v : T(0);
    }
  }

  const In* s_;
  T* out_;
  int w_, h_, max_;
  RedParity red_;
  int redSlot_, blueSlot_;
  int stride_, greenSlot_;
  // 8-bit mosaics keep every intermediate within 16 bits: twice the lanes per vector.
  using Acc = std::conditional_t<sizeof(In) == 1, int16_t, int32_t>;
  std::vector<Acc> rowScratch_;  // one row's green estimates
};

template <typename T>
bool SubtractDark(T* mosaic, int width, int height, BayerPattern pattern,
                  const std::array<T2dArrays, 3>& dark, float darkScale, int maxValue) {
  for (const T2dArrays& plane : dark) {
    if (plane.Columns() != width || plane.Rows() != height) return false;
  }
  const RedParity red = RedSite(pattern);
  const float top = static_cast<float>(maxValue);
  for (int y = 0; y < height; ++y) {
    T* row = mosaic + size_t(y) * width;
    // A row holds two colours, alternating from its first column.
    const float* plane[2] = {dark[SiteColourOf(red, 0, y)].Row(y),
                             dark[SiteColourOf(red, 1, y)].Row(y)};
    for (int x = 0; x < width; ++x) {
      const float value = row[x] - plane[x & 1][x] * darkScale;
      row[x] = static_cast<T>(std::clamp(std::nearbyint(value), 0.f, top));
    }
  }
  return true;
}

}  // namespace

int BayerSiteColour(BayerPattern pattern, int x, int y) {
  return SiteColourOf(RedSite(pattern), x, y);
}

void Debayer(const uint8_t* mosaic, int width, int height, const DebayerOptions& options,
             uint8_t* out) {
  if (width <= 0 || height <= 0) return;
  Demosaic<uint8_t>(mosaic, width, height, 255, options, out).Run(options.colourPass);
}

void Debayer(const uint16_t* mosaic, int width, int height, uint16_t maxValue,
             const DebayerOptions& options, uint16_t* out) {
  if (width <= 0 || height <= 0) return;
  Demosaic<uint16_t>(mosaic, width, height, maxValue, options, out).Run(options.colourPass);
}

template <typename In>
void GreenOnly(const In* mosaic, int width, int height, uint16_t maxValue, BayerPattern pattern,
               uint16_t* green) {
  if (width <= 0 || height <= 0) return;
  DebayerOptions options;
  options.pattern = pattern;
  Demosaic<uint16_t, In>(mosaic, width, height, maxValue, options, green, 1).RunGreen();
}

void DebayerGreen(const uint8_t* mosaic, int width, int height, BayerPattern pattern,
                  uint16_t* green) {
  GreenOnly(mosaic, width, height, 255, pattern, green);
}

void DebayerGreen(const uint16_t* mosaic, int width, int height, uint16_t maxValue,
                  BayerPattern pattern, uint16_t* green) {
  GreenOnly(mosaic, width, height, maxValue, pattern, green);
}

bool SubtractRawDark(uint8_t* mosaic, int width, int height, BayerPattern pattern,
                     const std::array<T2dArrays, 3>& dark, float darkScale) {
  return SubtractDark(mosaic, width, height, pattern, dark, darkScale, 255);
}

bool SubtractRawDark(uint16_t* mosaic, int width, int height, uint16_t maxValue,
                     BayerPattern pattern, const std::array<T2dArrays, 3>& dark, float darkScale) {
  return SubtractDark(mosaic, width, height, pattern, dark, darkScale, maxValue);
}

}  // namespace kalvinor
