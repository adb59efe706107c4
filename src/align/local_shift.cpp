// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/local_shift.h"

#include <algorithm>
#include <cmath>

namespace kalvinor {

namespace {

// Catmull-Rom weights for a fraction t of a pixel.
inline void CubicWeights(float t, float w[4]) {
  const float t2 = t * t, t3 = t2 * t;
  w[0] = 0.5f * (-t3 + 2 * t2 - t);
  w[1] = 0.5f * (3 * t3 - 5 * t2 + 2);
  w[2] = 0.5f * (-3 * t3 + 4 * t2 + t);
  w[3] = 0.5f * (t3 - t2);
}

// Sums kept in eight independent lanes, so that the loops feeding them vectorise (a single
// running sum would tie every step to the one before).
struct Lanes {
  float v[8] = {};
  float Sum() const { return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7])); }
};

// The window of `image` whose top-left sample lies at (x0 + fx, y0 + fy), read by cubic
// convolution (rows first, then columns), samples beyond the image taken from its edge.
void SampleWindow(const float* image, int width, int height, int x0, int y0, float fx, float fy,
                  int size, std::vector<float>& out, std::vector<float>& across) {
  float wx[4], wy[4];
  CubicWeights(fx, wx);
  CubicWeights(fy, wy);
  out.resize(size_t(size) * size);
  across.resize(size_t(size + 3) * size);
  for (int j = 0; j < size + 3; ++j) {
    const float* row = image + size_t(std::clamp(y0 + j - 1, 0, height - 1)) * width;
    float* dst = across.data() + size_t(j) * size;
    for (int i = 0; i < size; ++i) {
      const int x = x0 + i - 1;
      if (x >= 0 && x + 3 < width) {
        dst[i] = wx[0] * row[x] + wx[1] * row[x + 1] + wx[2] * row[x + 2] + wx[3] * row[x + 3];
      } else {
        float sum = 0;
        for (int u = 0; u < 4; ++u) sum += wx[u] * row[std::clamp(x + u, 0, width - 1)];
        dst[i] = sum;
      }
    }
  }
  for (int j = 0; j < size; ++j) {
    const float* a = across.data() + size_t(j) * size;
    float* dst = out.data() + size_t(j) * size;
    for (int i = 0; i < size; ++i)
      dst[i] =
          wy[0] * a[i] + wy[1] * a[i + size] + wy[2] * a[i + 2 * size] + wy[3] * a[i + 3 * size];
  }
}

// Zero mean, unit deviation under the taper `weight` (summing to 1); false for a flat window.
bool Normalise(std::vector<float>& w, const std::vector<float>& weight, double& mean,
               double& deviation) {
  const size_t n = w.size(), body = n & ~size_t(7);
  Lanes m;
  for (size_t k = 0; k < body; k += 8)
    for (int j = 0; j < 8; ++j) m.v[j] += weight[k + j] * w[k + j];
  for (size_t k = body; k < n; ++k) m.v[0] += weight[k] * w[k];
  const float mf = m.Sum();
  Lanes m2;
  for (size_t k = 0; k < body; k += 8)
    for (int j = 0; j < 8; ++j) {
      const float d = w[k + j] - mf;
      m2.v[j] += weight[k + j] * d * d;
    }
  for (size_t k = body; k < n; ++k) m2.v[0] += weight[k] * (w[k] - mf) * (w[k] - mf);
  const double sd = std::sqrt(double(m2.Sum()));
  mean = mf;
  deviation = sd;
  if (!(sd > 1e-6)) return false;
  const float inv = static_cast<float>(1 / sd);
  for (float& v : w) v = (v - mf) * inv;
  return true;
}

// Gradient energy per sample of the window binned 2x2 (which halves the noise).
double GradientEnergy(const std::vector<float>& w, int size, std::vector<float>& binned) {
  const int half = size / 2;
  binned.resize(size_t(half) * half);
  for (int j = 0; j < half; ++j)
    for (int i = 0; i < half; ++i) {
      const float* a = w.data() + size_t(2 * j) * size + 2 * i;
      binned[size_t(j) * half + i] = 0.25f * (a[0] + a[1] + a[size] + a[size + 1]);
    }
  double energy = 0;
  for (int j = 0; j + 1 < half; ++j)
    for (int i = 0; i + 1 < half; ++i) {
      const float v = binned[size_t(j) * half + i];
      const float gx = binned[size_t(j) * half + i + 1] - v,
                  gy = binned[size_t(j + 1) * half + i] - v;
      energy += double(gx) * gx + double(gy) * gy;
    }
  return energy / (double(half) * half);
}

}  // namespace

bool LocalShiftTemplate::Prepare(const float* image, int width, int height, int cx, int cy,
                                 int size) {
  size_ = std::max(8, size & ~1);
  cx_ = cx;
  cy_ = cy;
  const int x0 = cx - size_ / 2, y0 = cy - size_ / 2;
  if (x0 < 1 || y0 < 1 || x0 + size_ + 1 > width || y0 + size_ + 1 > height) return false;
  // One sample of margin, for the gradients at the window's edge.
  std::vector<float> wide, scratch;
  SampleWindow(image, width, height, x0 - 1, y0 - 1, 0, 0, size_ + 2, wide, scratch);
  std::vector<float> inner(size_t(size_) * size_);
  for (int j = 0; j < size_; ++j)
    for (int i = 0; i < size_; ++i)
      inner[size_t(j) * size_ + i] = wide[size_t(j + 1) * (size_ + 2) + i + 1];
  // A raised-cosine taper: a window cut hard at its edges pulls the fit towards where its
  // brightness changes across the edge, the same in every frame.
  weight_.resize(inner.size());
  double total = 0;
  for (int j = 0; j < size_; ++j)
    for (int i = 0; i < size_; ++i) {
      const double wx = 0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / size_);
      const double wy = 0.5 - 0.5 * std::cos(2 * M_PI * (j + 0.5) / size_);
      total += weight_[size_t(j) * size_ + i] = static_cast<float>(wx * wy);
    }
  for (float& w : weight_) w = static_cast<float>(w / total);
  double mean = 0, sd = 0;
  if (!Normalise(inner, weight_, mean, sd)) return false;
  t_.resize(inner.size());
  tx_.resize(inner.size());
  ty_.resize(inner.size());
  h_[0] = h_[1] = h_[2] = 0;
  const int stride = size_ + 2;
  for (int j = 0; j < size_; ++j)
    for (int i = 0; i < size_; ++i) {
      const float* c = wide.data() + size_t(j + 1) * stride + i + 1;
      const size_t k = size_t(j) * size_ + i;
      t_[k] = static_cast<float>((*c - mean) / sd);
      tx_[k] = static_cast<float>(0.5 * (c[1] - c[-1]) / sd);
      ty_[k] = static_cast<float>(0.5 * (c[stride] - c[-stride]) / sd);
      h_[0] += weight_[k] * double(tx_[k]) * tx_[k];
      h_[1] += weight_[k] * double(tx_[k]) * ty_[k];
      h_[2] += weight_[k] * double(ty_[k]) * ty_[k];
    }
  // Texture in both directions: the smaller eigenvalue per sample must not vanish.
  const double tr = h_[0] + h_[2], det = h_[0] * h_[2] - h_[1] * h_[1];
  const double smaller = 0.5 * (tr - std::sqrt(std::max(0.0, tr * tr - 4 * det)));
  return smaller > 1e-3;
}

LocalShift LocalShiftTemplate::Measure(const float* frame, int width, int height, double gx,
                                       double gy, int radius) const {
  LocalShift r;
  if (t_.empty()) return r;
  const int n = size_;
  const double left = cx_ - n / 2 + gx, top = cy_ - n / 2 + gy;  // window's top-left in the frame
  // Whole-pixel search: the normalised correlation of the frame's samples with the window's,
  // first on a sparse grid of about 16 x 16 samples over the whole neighbourhood, then on every
  // sample around the best offset, whose parabola gives Lucas-Kanade its start.
  const int bx = static_cast<int>(std::lround(left)), by = static_cast<int>(std::lround(top));
  const auto correlate = [&](int dx, int dy, int every) {
    double sum = 0, sum2 = 0, cross = 0, tSum = 0, count = 0;
    const int x0 = bx + dx, y0 = by + dy;
    if (every == 1 && x0 >= 0 && y0 >= 0 && x0 + n <= width && y0 + n <= height) {
      // Every sample, all inside the frame: the common case, in vector lanes.
      const int body = n & ~7;
      for (int j = 0; j < n; ++j) {
        const float* row = frame + size_t(y0 + j) * width + x0;
        const float* t = t_.data() + size_t(j) * n;
        Lanes s, s2, st, ts;
        for (int i = 0; i < body; i += 8)
          for (int k = 0; k < 8; ++k) {
            const float v = row[i + k];
            s.v[k] += v;
            s2.v[k] += v * v;
            st.v[k] += v * t[i + k];
            ts.v[k] += t[i + k];
          }
        for (int i = body; i < n; ++i) {
          s.v[0] += row[i];
          s2.v[0] += row[i] * row[i];
          st.v[0] += row[i] * t[i];
          ts.v[0] += t[i];
        }
        sum += s.Sum();
        sum2 += s2.Sum();
        cross += st.Sum();
        tSum += ts.Sum();
      }
      count = double(n) * n;
      const double var = sum2 - sum * sum / count;
      return var > 1e-12 ? (cross - sum * tSum / count) / std::sqrt(var * count) : -2.0;
    }
    const bool inside = x0 >= 0 && y0 >= 0 && x0 + n <= width && y0 + n <= height;
    for (int j = 0; j < n; j += every) {
      const float* row = frame + size_t(std::clamp(y0 + j, 0, height - 1)) * width;
      for (int i = 0; i < n; i += every) {
        const double v = row[inside ? x0 + i : std::clamp(x0 + i, 0, width - 1)],
                     t = t_[size_t(j) * n + i];
        sum += v;
        sum2 += v * v;
        cross += v * t;
        tSum += t;
        ++count;
      }
    }
    const double var = sum2 - sum * sum / count;
    return var > 1e-12 ? (cross - sum * tSum / count) / std::sqrt(var * count) : -2.0;
  };
  const int sparse = std::max(2, n / 16);
  double best = -2;
  int ox = 0, oy = 0;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (const double c = correlate(dx, dy, sparse); c > best) {
        best = c;
        ox = dx;
        oy = dy;
      }
  if (best == -2) return r;
  double c[3][3];
  for (int moved = 0; moved < 3; ++moved) {  // walk uphill on the dense correlation
    for (int v = 0; v < 3; ++v)
      for (int u = 0; u < 3; ++u) c[v][u] = correlate(ox + u - 1, oy + v - 1, 1);
    int bu = 1, bv = 1;
    for (int v = 0; v < 3; ++v)
      for (int u = 0; u < 3; ++u)
        if (c[v][u] > c[bv][bu]) bu = u, bv = v;
    if (bu == 1 && bv == 1) break;
    ox += bu - 1;
    oy += bv - 1;
  }
  const auto vertex = [](double a, double b, double d) {
    const double curve = a - 2 * b + d;
    return curve < 0 ? std::clamp(0.5 * (a - d) / curve, -0.5, 0.5) : 0.0;
  };
  std::vector<float>& window = window_;
  // The shift beyond the guess.
  double sx = bx + ox + vertex(c[1][0], c[1][1], c[1][2]) - left;
  double sy = by + oy + vertex(c[0][1], c[1][1], c[2][1]) - top;
  const double det = h_[0] * h_[2] - h_[1] * h_[1];
  if (!(det > 0)) return r;
  // Gauss-Newton steps with the reference's gradients; a sharper frame than the reference makes
  // them overshoot, so a step that leaves a larger residual is taken back and halved.
  double mean = 0, deviation = 0;
  double kept = 1e300, keptX = sx, keptY = sy, keptSharpness = 0, stepX = 0, stepY = 0, scale = 1;
  for (int iteration = 0; iteration < 10; ++iteration) {
    const double px = left + sx, py = top + sy;
    const int x0 = static_cast<int>(std::floor(px)), y0 = static_cast<int>(std::floor(py));
    SampleWindow(frame, width, height, x0, y0, float(px - x0), float(py - y0), n, window, across_);
    if (!Normalise(window, weight_, mean, deviation)) return r;
    Lanes gx, gy, squared;
    const size_t count = window.size(), body = count & ~size_t(7);
    for (size_t k = 0; k < body; k += 8)
      for (int j = 0; j < 8; ++j) {
        const float d = window[k + j] - t_[k + j], e = weight_[k + j] * d;
        gx.v[j] += tx_[k + j] * e;
        gy.v[j] += ty_[k + j] * e;
        squared.v[j] += e * d;
      }
    for (size_t k = body; k < count; ++k) {
      const float d = window[k] - t_[k], e = weight_[k] * d;
      gx.v[0] += tx_[k] * e;
      gy.v[0] += ty_[k] * e;
      squared.v[0] += e * d;
    }
    const double bx2 = gx.Sum(), by2 = gy.Sum(), residual = squared.Sum();
    if (residual > kept) {
      scale *= 0.5;
      sx = keptX - scale * stepX;
      sy = keptY - scale * stepY;
      if (scale * std::hypot(stepX, stepY) < 0.005) break;
      continue;
    }
    kept = residual;
    keptX = sx;
    keptY = sy;
    // Over the mean squared, so that a change of gain or transparency does not count.
    keptSharpness =
        GradientEnergy(window, n, binned_) * deviation * deviation / std::max(mean * mean, 1e-12);
    stepX = (h_[2] * bx2 - h_[1] * by2) / det;
    stepY = (h_[0] * by2 - h_[1] * bx2) / det;
    if (scale * std::hypot(stepX, stepY) < 0.005) break;
    sx -= scale * stepX;
    sy -= scale * stepY;
    if (std::abs(sx) > radius + 2 || std::abs(sy) > radius + 2) return r;
  }
  r.found = true;
  r.dx = keptX;
  r.dy = keptY;
  r.sharpness = keptSharpness;
  r.residual = kept;
  return r;
}

}  // namespace kalvinor
