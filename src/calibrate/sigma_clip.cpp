// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrate/sigma_clip.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvinor {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

bool Covers(const T2dArrays* plane, int width, int height) {
  return plane && plane->Columns() >= width && plane->Rows() >= height;
}

}  // namespace

// Negative sizes become 0, which gives an empty canvas that takes no rows.
void SigmaClipStack::Start(int width, int height, bool colour, const SigmaLimits& limits) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  colour_ = colour;
  limits_ = limits;
  pass_ = 0;
  targets_ = {};
  rules_ = {};
  current_.clear();
  events_.clear();
  for (T2dArrays* p : {&weight_, &mean_, &spread_, &max_}) p->Create(width_, height_);
  for (T2dArrays* p : {&meanRed_, &meanBlue_}) {
    if (colour_)
      p->Create(width_, height_);
    else
      p->Destroy();
  }
  // The maximum starts at minus infinity, so the first value seen becomes it.
  for (int y = 0; y < height_; ++y) std::fill_n(max_.Row(y), width_, -kInfinity);
}

bool SigmaClipStack::BeginClipping(const ClipTargets& targets, const EventRules& rules) {
  // Accepted only while in pass 0; red and blue targets are required only in colour, and larger
  // target planes also pass.
  if (pass_ != 0 || !Covers(targets.weight, width_, height_) ||
      !Covers(targets.sum[1], width_, height_) ||
      (colour_ &&
       !(Covers(targets.sum[0], width_, height_) && Covers(targets.sum[2], width_, height_))))
    return false;
  // The spread with the weights of pass 0: σ² = M2 / Σw.
  for (int y = 0; y < height_; ++y) {
    float* s = spread_.Row(y);
    const float* w = weight_.Row(y);
    // Turns each M2 into a standard deviation in place: M2 8 over weight 2 gives σ 2; a pixel with
    // no weight or no spread gets 0.
    for (int x = 0; x < width_; ++x) s[x] = s[x] > 0 && w[x] > 0 ? std::sqrt(s[x] / w[x]) : 0.f;
  }
  targets_ = targets;
  rules_ = rules;
  current_.clear();
  pass_ = 1;
  return true;
}

SigmaClipStack::Interval SigmaClipStack::LimitsAt(int x, int y) const {
  const float m = mean_.Row(y)[x];
  // During pass 0 spread_ still holds M2, so the interval is built with σ 0.
  const float s = pass_ == 1 ? spread_.Row(y)[x] : 0.f;
  const float reach = static_cast<float>(limits_.k) * s;
  float lo = limits_.low ? m - reach : -kInfinity;
  float hi = !limits_.high ? kInfinity : limits_.rejectMax ? max_.Row(y)[x] : m + reach;
  // All values alike: the common value must pass the strict test.
  if (s == 0) {
    // A mean of 50 with σ 0 gives lo at most 49 and hi at least 51.
    lo = std::min(lo, m - 1);
    hi = std::max(hi, m + 1);
  }
  return {m, s, lo, hi};
}

void SigmaClipStack::AddRow(int y, int x0, int count, const float* red, const float* green,
                            const float* blue, float weight) {
  // A row off the canvas, a null green row or a weight that is not positive (NaN included) adds
  // nothing.
  if (y < 0 || y >= height_ || !green || !(weight > 0)) return;
  if (colour_ && (!red || !blue)) return;
  // Clips the span to the canvas: x0 −3, count 10 and width 5 give k 3 to 7, that is columns 0 to
  // 4.
  const int first = std::max(0, -x0);
  const int last = std::min(count, width_ - x0);  // one past
  float* w0 = weight_.Row(y);
  float* mean = mean_.Row(y);
  if (pass_ == 0) {
    float* m2 = spread_.Row(y);
    float* mx = max_.Row(y);
    float* mr = colour_ ? meanRed_.Row(y) : nullptr;
    float* mb = colour_ ? meanBlue_.Row(y) : nullptr;
    for (int k = first; k < last; ++k) {
      const int x = x0 + k;
      const float total = w0[x] + weight;
      const float share = weight / total;  // exactly 1 for a pixel's first value
      const float v = green[k];
      const float d = v - mean[x];
      // West's update: values 10 then 14 at weight 1 give mean 10, M2 0, then d 4, share 0.5, mean
      // 12, M2 += 4 x 2 = 8.
      mean[x] += d * share;
      m2[x] += weight * d * (v - mean[x]);
      mx[x] = std::max(mx[x], v);
      if (mr) {
        mr[x] += (red[k] - mr[x]) * share;
        mb[x] += (blue[k] - mb[x]) * share;
      }
      w0[x] = total;
    }
    return;
  }
  float* sr = colour_ ? targets_.sum[0]->Row(y) : nullptr;
  float* sg = targets_.sum[1]->Row(y);
  float* sb = colour_ ? targets_.sum[2]->Row(y) : nullptr;
  float* sw = targets_.weight->Row(y);
  for (int k = first; k < last; ++k) {
    const int x = x0 + k;
    const float v = green[k];
    const Interval limit = LimitsAt(x, y);
    // A value is recorded as an event when it reaches the upper limit, lies above lowLevel and
    // falls where the box counts, up to kMaxEventsPerFrame per frame.
    if (rules_.record && v >= limit.hi && v > rules_.lowLevel && rules_.box.Counts(x, y) &&
        current_.size() < size_t(kMaxEventsPerFrame))
      current_.push_back(
          {x, y, v, limit.hi, limit.sigma > 0 ? (v - limit.mean) / limit.sigma : 0.f});
    // Strict on both sides, so a value at either limit, or NaN, is dropped along with its red and
    // blue.
    if (!(limit.lo < v && v < limit.hi)) continue;
    sg[x] += v * weight;
    if (sr) {
      sr[x] += red[k] * weight;
      sb[x] += blue[k] * weight;
    }
    sw[x] += weight;
  }
}

void SigmaClipStack::EndFrame(int frame) {
  // Pass 0 frames only clear the buffer; a pass 1 frame without events adds no entry.
  if (pass_ == 1 && !current_.empty()) events_.push_back({frame, std::move(current_)});
  current_.clear();
}

void SigmaClipStack::PlainMean(std::array<T2dArrays, 3>& out) const {
  out[1] = mean_;
  out[0] = colour_ ? meanRed_ : mean_;
  out[2] = colour_ ? meanBlue_ : mean_;
}

void SigmaClipStack::Finish() {
  if (pass_ != 1) return;
  for (int y = 0; y < height_; ++y) {
    const float* w0 = weight_.Row(y);
    float* sw = targets_.weight->Row(y);
    for (int x = 0; x < width_; ++x) {
      // Only pixels some frame reached (w0 above 0) that accepted nothing: the plain mean times
      // the pass 0 weight makes sum / weight give the plain mean.
      if (!(w0[x] > 0) || sw[x] > 0) continue;
      targets_.sum[1]->Row(y)[x] = mean_.Row(y)[x] * w0[x];
      if (colour_) {
        targets_.sum[0]->Row(y)[x] = meanRed_.Row(y)[x] * w0[x];
        targets_.sum[2]->Row(y)[x] = meanBlue_.Row(y)[x] * w0[x];
      }
      sw[x] = w0[x];
    }
  }
}

}  // namespace kalvinor
