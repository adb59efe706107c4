// SPDX-License-Identifier: GPL-3.0-or-later
#include "optimize/auto_points.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "optimize/align_points.h"

namespace kalvinor {
namespace {

// The sky level lies this share of the way from the darkest to the brightest pixels: above
// sky noise, below a limb-darkened planet's edge.
constexpr double kSkyShare = 0.1;
constexpr double kDarkestShare = 0.01;     // histogram share that counts as the darkest pixels
constexpr double kBrightestShare = 0.005;  // and as the brightest, so hot pixels do not count
// Fewer grey levels than this between darkest and brightest: nothing to align on.
constexpr int kFeaturelessRange = 8;
// A box is on the object when at least this share of it is brighter than the sky: more than
// half, so that a point on a disc's limb has its centre on the disc.
constexpr double kObjectCover = 0.6;
// A box has detail when its gradient energy reaches this share of the typical object box's.
constexpr double kDetailShare = 0.1;
// A planet fills less than this share of the frame and this little of the frame's edge.
constexpr double kPlanetFrameShare = 0.5;
constexpr double kPlanetEdgeShare = 0.1;

// A frame's luminance, what of it is object, and its detail, each kept as a summed-area table
// so that any box is read in constant time.
class FrameSurvey {
 public:
  explicit FrameSurvey(const Bitmap24& frame) : width_(frame.Width()), height_(frame.Height()) {
    luma_.resize(static_cast<size_t>(width_) * height_);
    std::array<int64_t, 256> histogram{};
    for (int y = 0; y < height_; ++y) {
      const uint8_t* row = frame.Row(y);
      for (int x = 0; x < width_; ++x) {
        const uint8_t* p = row + 3 * x;  // blue, green, red
        const auto v = static_cast<uint8_t>((29 * p[0] + 150 * p[1] + 77 * p[2] + 128) >> 8);
        luma_[Index(x, y)] = v;
        ++histogram[v];
      }
    }
    const int darkest = Percentile(histogram, kDarkestShare);
    const int brightest = Percentile(histogram, 1 - kBrightestShare);
    featureless_ = brightest - darkest < kFeaturelessRange;
    skyLevel_ = darkest + static_cast<int>(kSkyShare * (brightest - darkest));
    object_ = SummedTable<int32_t>([&](int x, int y) { return Luma(x, y) > skyLevel_ ? 1 : 0; });
    // Differences two pixels apart: seeing-blurred detail shows there, single-pixel noise less.
    detail_ = SummedTable<int64_t>([&](int x, int y) -> int64_t {
      if (x + 2 >= width_ || y + 2 >= height_) return 0;
      const int dx = Luma(x + 2, y) - Luma(x, y), dy = Luma(x, y + 2) - Luma(x, y);
      return dx * dx + dy * dy;
    });
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Featureless() const { return featureless_; }
  bool IsObject(int x, int y) const { return Luma(x, y) > skyLevel_; }
  int64_t ObjectCount(int left, int top, int w, int h) const {
    return Sum(object_, left, top, w, h);
  }
  bool BoxOnObject(int left, int top, int size) const {
    return ObjectCount(left, top, size, size) >= kObjectCover * size * size;
  }
  int64_t Detail(int left, int top, int size) const { return Sum(detail_, left, top, size, size); }

 private:
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }
  int Luma(int x, int y) const { return luma_[Index(x, y)]; }

  static int Percentile(const std::array<int64_t, 256>& histogram, double share) {
    int64_t total = 0;
    for (int64_t n : histogram) total += n;
    const auto wanted = static_cast<int64_t>(share * static_cast<double>(total));
    int64_t seen = 0;
    for (int v = 0; v < 256; ++v) {
      seen += histogram[v];
      if (seen > wanted) return v;
    }
    return 255;
  }

  template <typename Total, typename Value>
  std::vector<Total> SummedTable(Value value) const {
    const int w = width_ + 1;
    std::vector<Total> table(static_cast<size_t>(w) * (height_ + 1), 0);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        table[static_cast<size_t>(y + 1) * w + x + 1] =
            value(x, y) + table[static_cast<size_t>(y) * w + x + 1] +
            table[static_cast<size_t>(y + 1) * w + x] - table[static_cast<size_t>(y) * w + x];
    return table;
  }

  template <typename Total>
  int64_t Sum(const std::vector<Total>& table, int left, int top, int w, int h) const {
    const auto at = [&](int x, int y) {
      return static_cast<int64_t>(table[static_cast<size_t>(y) * (width_ + 1) + x]);
    };
    return at(left + w, top + h) - at(left, top + h) - at(left + w, top) + at(left, top);
  }

  int width_, height_;
  std::vector<uint8_t> luma_;
  bool featureless_ = true;
  int skyLevel_ = 0;
  std::vector<int32_t> object_;  // a frame holds fewer than 2^31 pixels
  std::vector<int64_t> detail_;
};

// The detail of a typical textured box on the object: the upper quartile of boxes a quarter
// box apart over the frame, so that a large flat (saturated) area does not set it.
int64_t TypicalObjectDetail(const FrameSurvey& survey, int box) {
  const int stride = std::max(1, box / 4);
  std::vector<int64_t> details;
  for (int top = 0; top + box <= survey.Height(); top += stride)
    for (int left = 0; left + box <= survey.Width(); left += stride)
      if (survey.BoxOnObject(left, top, box)) details.push_back(survey.Detail(left, top, box));
  if (details.empty()) return -1;
  const auto quartile = details.begin() + static_cast<std::ptrdiff_t>(details.size() * 3 / 4);
  std::nth_element(details.begin(), quartile, details.end());
  return *quartile;
}

// Box centres along one axis of `size` pixels: `spacing` apart, centred on the object's
// extent [first, last], each box of `box` inside the axis.
std::vector<int> GridLine(int first, int last, int size, int box, int spacing) {
  const int half = box / 2;
  const int lo = std::clamp(first, half, size - half), hi = std::clamp(last, half, size - half);
  const int count = (hi - lo) / spacing + 1;
  const int start = lo + ((hi - lo) - (count - 1) * spacing) / 2;
  std::vector<int> line(count);
  for (int k = 0; k < count; ++k) line[k] = start + k * spacing;
  return line;
}

// The first and last column (or row) holding a little of the object, so stray bright pixels
// on the sky do not stretch the grid; the whole axis when no column does.
std::pair<int, int> ObjectExtent(const FrameSurvey& survey, bool columns) {
  const int length = columns ? survey.Width() : survey.Height();
  const int across = columns ? survey.Height() : survey.Width();
  const int64_t least = std::max(2, across / 100);
  const auto holds = [&](int k) {
    return (columns ? survey.ObjectCount(k, 0, 1, across) : survey.ObjectCount(0, k, across, 1)) >=
           least;
  };
  int first = 0, last = length - 1;
  while (first < length && !holds(first)) ++first;
  while (last > first && !holds(last)) --last;
  if (first == length) return {0, length - 1};
  return {first, last};
}

std::vector<AlignPoint> GridPoints(const FrameSurvey& survey, int box, int spacing,
                                   int64_t leastDetail) {
  const auto [left, right] = ObjectExtent(survey, true);
  const auto [top, bottom] = ObjectExtent(survey, false);
  const int half = box / 2;
  std::vector<AlignPoint> points;
  for (int y : GridLine(top, bottom, survey.Height(), box, spacing))
    for (int x : GridLine(left, right, survey.Width(), box, spacing)) {
      if (!survey.BoxOnObject(x - half, y - half, box)) continue;
      if (survey.Detail(x - half, y - half, box) < leastDetail) continue;
      AlignPoint point;
      point.PointX = x;
      point.PointY = y;
      point.PointBoxSize = box;
      point.PointBoxIndex = BoxIndexOfSize(box);
      points.push_back(point);
    }
  return points;
}

// The feature position nearest to (x, y) whose box a feature click accepts (a pixel clear of
// every edge); (x, y) itself when the frame is too small for the box.
GlobalFeature InsideForClick(int x, int y, int box, int width, int height, std::string reason) {
  const int half = box / 2;
  if (width - half - 2 >= half + 1) x = std::clamp(x, half + 1, width - half - 2);
  if (height - half - 2 >= half + 1) y = std::clamp(y, half + 1, height - half - 2);
  return {x, y, std::move(reason)};
}

bool LooksLikePlanet(const FrameSurvey& survey) {
  const int w = survey.Width(), h = survey.Height();
  const double objectShare =
      static_cast<double>(survey.ObjectCount(0, 0, w, h)) / (static_cast<double>(w) * h);
  const int64_t edgePixels = 2 * static_cast<int64_t>(w) + 2 * static_cast<int64_t>(h) - 4;
  const int64_t edgeObject = survey.ObjectCount(0, 0, w, 1) + survey.ObjectCount(0, h - 1, w, 1) +
                             survey.ObjectCount(0, 1, 1, h - 2) +
                             survey.ObjectCount(w - 1, 1, 1, h - 2);
  return objectShare < kPlanetFrameShare &&
         static_cast<double>(edgeObject) < kPlanetEdgeShare * static_cast<double>(edgePixels);
}

// The centroid of the object's pixels: with a limb-darkened disc thresholded above the sky,
// its geometric centre, unmoved by bright zones or dark belts.
std::pair<int, int> ObjectCentroid(const FrameSurvey& survey) {
  int64_t sumX = 0, sumY = 0, count = 0;
  for (int y = 0; y < survey.Height(); ++y)
    for (int x = 0; x < survey.Width(); ++x)
      if (survey.IsObject(x, y)) {
        sumX += x;
        sumY += y;
        ++count;
      }
  return {static_cast<int>((2 * sumX + count) / (2 * count)),
          static_cast<int>((2 * sumY + count) / (2 * count))};
}

}  // namespace

std::vector<AlignPoint> SuggestPointGrid(const Bitmap24& frame, int pointBox) {
  if (BoxIndexOfSize(pointBox) < 0 || frame.Width() < pointBox || frame.Height() < pointBox)
    return {};
  const FrameSurvey survey(frame);
  if (survey.Featureless()) return {};
  const int64_t typical = TypicalObjectDetail(survey, pointBox);
  if (typical < 0) return {};
  const auto leastDetail = static_cast<int64_t>(kDetailShare * static_cast<double>(typical));
  for (int spacing = std::max(1, pointBox * 3 / 4);; spacing += std::max(1, spacing / 8)) {
    std::vector<AlignPoint> points = GridPoints(survey, pointBox, spacing, leastDetail);
    if (static_cast<int>(points.size()) <= kMaxAlignPoints) return points;
  }
}

GlobalFeature ChooseGlobalFeature(const Bitmap24& frame, int box) {
  const int w = frame.Width(), h = frame.Height();
  const GlobalFeature centre = InsideForClick(w / 2, h / 2, box, w, h, "frame centre");
  if (frame.Empty()) return centre;
  const FrameSurvey survey(frame);
  if (survey.Featureless()) return centre;
  if (LooksLikePlanet(survey)) {
    const auto [x, y] = ObjectCentroid(survey);
    return InsideForClick(x, y, box, w, h, "planet disc centre");
  }
  // Windows whose box a feature click accepts: left from 1 to w - box - 2.
  if (w < box + 3 || h < box + 3) return centre;
  const int stride = std::max(1, box / 16);
  int64_t best = -1;
  int64_t bestDistance = 0;
  GlobalFeature found = centre;
  for (int top = 1; top <= h - box - 2; top += stride)
    for (int left = 1; left <= w - box - 2; left += stride) {
      if (!survey.BoxOnObject(left, top, box)) continue;
      const int64_t detail = survey.Detail(left, top, box);
      const int x = left + box / 2, y = top + box / 2;
      const int64_t distance = static_cast<int64_t>(x - w / 2) * (x - w / 2) +
                               static_cast<int64_t>(y - h / 2) * (y - h / 2);
      // Of equal windows the one nearest the centre wins.
      if (detail > best || (detail == best && distance < bestDistance)) {
        best = detail;
        bestDistance = distance;
        found = {x, y, "most textured area"};
      }
    }
  return found;
}

}  // namespace kalvinor
