// SPDX-License-Identifier: GPL-3.0-or-later
// The seeing simulator: its frames show the scene where, as sharp and as noisy as its truth
// says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "samples/seeing.h"
#include "support/temp_dir.h"

namespace kalvinor::samples {
namespace {

using Plane = std::vector<double>;

Plane Channel(const SampleFrame& frame, int c) {
  Plane plane(static_cast<size_t>(frame.width) * frame.height);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x)
      plane[static_cast<size_t>(y) * frame.width + x] = frame.At(x, y, c);
  }
  return plane;
}

// A long windowed sinc (Lanczos-8): the reference for moving a band-limited image by a
// fraction of a pixel, independent of the simulator's own interpolation.
double Kernel(double x) {
  constexpr double a = 8, pi = 3.14159265358979323846;
  if (std::abs(x) < 1e-9) return 1;
  if (std::abs(x) >= a) return 0;
  return a * std::sin(pi * x) * std::sin(pi * x / a) / (pi * pi * x * x);
}

// The w x h block at (x0, y0) of the image moved by (dx, dy): sample (x, y) is the image at
// (x - dx, y - dy). Edges repeat.
Plane Moved(const Plane& image, int width, int height, int x0, int y0, int w, int h, double dx,
            double dy) {
  constexpr int kTaps = 18;  // at floor(p) - 8 .. floor(p) + 9 for a position p
  auto weights = [](double fraction) {
    std::vector<double> out(kTaps);
    double sum = 0;
    for (int k = 0; k < kTaps; ++k) sum += out[k] = Kernel(k - 8 - fraction);
    for (double& v : out) v /= sum;
    return out;
  };
  const int fx = static_cast<int>(std::floor(-dx)), fy = static_cast<int>(std::floor(-dy));
  const std::vector<double> wx = weights(-dx - fx), wy = weights(-dy - fy);
  auto at = [&](int x, int y) {
    return image[static_cast<size_t>(std::clamp(y, 0, height - 1)) * width +
                 std::clamp(x, 0, width - 1)];
  };
  // Rows y0 + fy - 8 + r, moved along x.
  Plane rows(static_cast<size_t>(w) * (h + kTaps - 1));
  for (int r = 0; r < h + kTaps - 1; ++r) {
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int k = 0; k < kTaps; ++k) sum += wx[k] * at(x0 + x + fx - 8 + k, y0 + fy - 8 + r);
      rows[static_cast<size_t>(r) * w + x] = sum;
    }
  }
  Plane out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int k = 0; k < kTaps; ++k) sum += wy[k] * rows[static_cast<size_t>(y + k) * w + x];
      out[static_cast<size_t>(y) * w + x] = sum;
    }
  }
  return out;
}

Plane Block(const Plane& image, int width, int x0, int y0, int w, int h) {
  Plane out;
  for (int y = y0; y < y0 + h; ++y)
    out.insert(out.end(), image.begin() + y * width + x0, image.begin() + y * width + x0 + w);
  return out;
}

double RmsDifference(const Plane& a, const Plane& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum / static_cast<double>(a.size()));
}

double StandardDeviation(const Plane& a) {
  const double mean = std::accumulate(a.begin(), a.end(), 0.0) / static_cast<double>(a.size());
  double sum = 0;
  for (double v : a) sum += (v - mean) * (v - mean);
  return std::sqrt(sum / static_cast<double>(a.size()));
}

// A spec whose frames are the scene moved and nothing else.
SeeingSpec Clean(SeeingScene scene, int width, int height, int channels) {
  SeeingSpec spec;
  spec.scene = scene;
  spec.width = width;
  spec.height = height;
  spec.channels = channels;
  spec.frames = 4;
  spec.seed = 7;
  spec.bits = 16;
  spec.seeing = 0;
  spec.distortion = 0;
  spec.noise = false;
  spec.gainJitter = 0;
  return spec;
}

TEST(SeeingSequence, CleanFramesAreTheSceneMovedByTheStatedRealShift) {
  struct Case {
    SeeingScene scene;
    int channels;
  };
  for (const Case& c :
       {Case{SeeingScene::Lunar, 1}, Case{SeeingScene::Planet, 3}, Case{SeeingScene::Solar, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.scene));
    const SeeingSpec spec = Clean(c.scene, 96, 72, c.channels);
    const SeeingSimulator simulator(spec);
    const SampleFrame truth = simulator.Truth();
    // Frame 0 is the scene in its own geometry, to the last level but for rounding.
    const SampleFrame first = simulator.Frame(0);
    for (size_t i = 0; i < truth.samples.size(); ++i)
      ASSERT_NEAR(first.samples[i], truth.samples[i], 1) << i;
    const int border = 14, w = spec.width - 2 * border, h = spec.height - 2 * border;
    for (int n = 1; n < spec.frames; ++n) {
      const SeeingTruth t = SeeingFrameTruth(spec, n);
      EXPECT_NE(t.dx, std::round(t.dx));  // a real sub-pixel shift, not whole pixels
      const SampleFrame frame = simulator.Frame(n);
      for (int ch = 0; ch < spec.channels; ++ch) {
        const Plane scene = Channel(truth, ch);
        const Plane seen = Block(Channel(frame, ch), spec.width, border, border, w, h);
        const double contrast = StandardDeviation(seen);
        const double error = RmsDifference(
            seen, Moved(scene, spec.width, spec.height, border, border, w, h, t.dx, t.dy));
        EXPECT_LT(error, 0.005 * contrast) << "frame " << n;
        // A tenth of a pixel off is many times worse: the comparison can tell.
        const double off = RmsDifference(
            seen, Moved(scene, spec.width, spec.height, border, border, w, h, t.dx + 0.1, t.dy));
        EXPECT_GT(off, 5 * error) << "frame " << n;
      }
    }
  }
}

// The shift of a block of the frame against the scene, by a search to 0.025 pixel.
void MeasureShift(const Plane& scene, const Plane& frame, int width, int height, int x0, int y0,
                  int size, double& dx, double& dy) {
  const Plane seen = Block(frame, width, x0, y0, size, size);
  double bestX = dx, bestY = dy;
  for (double step : {0.25, 0.025}) {
    const double cx = bestX, cy = bestY;
    double best = 1e300;
    for (int j = -10; j <= 10; ++j) {
      for (int i = -10; i <= 10; ++i) {
        const double e = RmsDifference(
            seen, Moved(scene, width, height, x0, y0, size, size, cx + i * step, cy + j * step));
        if (e < best) {
          best = e;
          bestX = cx + i * step;
          bestY = cy + j * step;
        }
      }
    }
  }
  dx = bestX;
  dy = bestY;
}

TEST(SeeingSequence, LocalDistortionMovesEachPartByTheStatedField) {
  SeeingSpec spec = Clean(SeeingScene::Lunar, 160, 120, 1);
  spec.distortion = 1.0;
  spec.distortionScale = 50;
  const SeeingSimulator simulator(spec);
  const Plane scene = Channel(simulator.Truth(), 0);
  const Plane frame = Channel(simulator.Frame(2), 0);
  const SeeingTruth global = SeeingFrameTruth(spec, 2);
  constexpr int kBlock = 16;
  double missSquares = 0, localSquares = 0;
  int blocks = 0;
  for (int y0 = 16; y0 + kBlock <= spec.height - 16; y0 += kBlock) {
    for (int x0 = 16; x0 + kBlock <= spec.width - 16; x0 += kBlock) {
      // A smooth field moves a block by about its mean over the block.
      double stateX = 0, stateY = 0;
      for (int y = y0; y < y0 + kBlock; ++y) {
        for (int x = x0; x < x0 + kBlock; ++x) {
          double ux, uy;
          simulator.Displacement(2, x, y, ux, uy);
          stateX += ux / (kBlock * kBlock);
          stateY += uy / (kBlock * kBlock);
        }
      }
      double dx = global.dx, dy = global.dy;
      MeasureShift(scene, frame, spec.width, spec.height, x0, y0, kBlock, dx, dy);
      missSquares += std::pow(dx - stateX, 2) + std::pow(dy - stateY, 2);
      localSquares += std::pow(stateX - global.dx, 2) + std::pow(stateY - global.dy, 2);
      ++blocks;
    }
  }
  const double miss = std::sqrt(missSquares / (2 * blocks));
  const double local = std::sqrt(localSquares / (2 * blocks));
  // The field is there, near the requested RMS per axis (less the part the frame's mean
  // removes), and it accounts for nearly all of how the blocks moved.
  EXPECT_GT(local, 0.5 * spec.distortion);
  EXPECT_LT(local, 1.5 * spec.distortion);
  EXPECT_LT(miss, 0.25 * local) << "local RMS " << local;
}

TEST(SeeingSequence, IsDeterministicAndIndependentOfTheFrameCount) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    SeeingSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = 3;
    spec.seed = 42;
    spec.pixelScale = scale;
    SeeingSpec longer = spec;
    longer.frames = 40;
    SeeingSpec otherSeed = spec;
    otherSeed.seed = 43;
    const SeeingSimulator a(spec), b(longer), c(otherSeed);
    EXPECT_EQ(a.Frame(2).samples, b.Frame(2).samples);
    EXPECT_EQ(a.Frame(2).samples, a.Frame(2).samples);
    EXPECT_EQ(a.Truth().samples, b.Truth().samples);
    EXPECT_EQ(a.FineTruth().samples, b.FineTruth().samples);
    EXPECT_NE(a.Frame(2).samples, c.Frame(2).samples);
    EXPECT_EQ(SeeingTruthCsv(longer).substr(0, SeeingTruthCsv(spec).size()), SeeingTruthCsv(spec));
  }
}

TEST(SeeingSequence, BinningAveragesTheFinePixelsUnderEachFramePixel) {
  struct Case {
    int factor, channels;
  };
  for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{2, 3}}) {
    SCOPED_TRACE(c.factor * 10 + c.channels);
    constexpr int kWidth = 5, kHeight = 4, kSpare = 3;  // fine rows longer than the frame needs
    const size_t rowFloats = static_cast<size_t>(kWidth * c.factor + kSpare) * c.channels;
    std::vector<float> constant(rowFloats * kHeight * c.factor, 1234.5f);
    std::vector<float> ramp(constant.size());
    for (size_t i = 0; i < ramp.size(); ++i) {
      const size_t u = (i % rowFloats) / c.channels, v = i / rowFloats;
      ramp[i] = static_cast<float>(i % c.channels == 0 ? u : v);  // fine x, then fine y
    }
    std::vector<float> out(static_cast<size_t>(kWidth) * kHeight * c.channels);
    BinPixels(constant.data(), rowFloats, c.channels, c.factor, kWidth, kHeight, out.data());
    for (float v : out) EXPECT_FLOAT_EQ(v, 1234.5f);
    // A frame pixel sees its fine pixels' mean position: the fine pixel u around frame x lies
    // at (u + 0.5) / factor - 0.5, so their mean is the frame pixel's own centre.
    BinPixels(ramp.data(), rowFloats, c.channels, c.factor, kWidth, kHeight, out.data());
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const size_t at = (static_cast<size_t>(y) * kWidth + x) * c.channels;
        EXPECT_DOUBLE_EQ((out[at] + 0.5) / c.factor - 0.5, x);
        if (c.channels == 3) {
          EXPECT_DOUBLE_EQ((out[at + 1] + 0.5) / c.factor - 0.5, y);
        }
      }
    }
  }
}

// A w x h plane's N x N block means.
Plane Binned(const Plane& fine, int fineWidth, int w, int h, int factor) {
  Plane out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int j = 0; j < factor; ++j) {
        for (int i = 0; i < factor; ++i)
          sum += fine[static_cast<size_t>(y * factor + j) * fineWidth + x * factor + i];
      }
      out[static_cast<size_t>(y) * w + x] = sum / (factor * factor);
    }
  }
  return out;
}

TEST(SeeingSequence, CoarseFramesAreTheFineSceneMovedAndBinned) {
  SeeingSpec spec = Clean(SeeingScene::Lunar, 48, 40, 1);
  spec.pixelScale = 2;
  const SeeingSimulator simulator(spec);
  const SampleFrame fine = simulator.FineTruth();
  const SampleFrame truth = simulator.Truth();
  ASSERT_EQ(fine.width, 96);
  ASSERT_EQ(fine.height, 80);
  ASSERT_EQ(truth.width, 48);
  ASSERT_EQ(truth.height, 40);
  const Plane fineScene = Channel(fine, 0);
  // truth.png is the fine scene binned, and frame 0 shows it, both to rounding.
  const Plane binnedScene = Binned(fineScene, fine.width, 48, 40, 2);
  const SampleFrame first = simulator.Frame(0);
  ASSERT_EQ(first.width, 48);
  ASSERT_EQ(first.height, 40);
  for (size_t i = 0; i < truth.samples.size(); ++i) {
    ASSERT_NEAR(truth.samples[i], binnedScene[i], 1) << i;
    ASSERT_NEAR(first.samples[i], truth.samples[i], 1) << i;
  }
  // The fine scene has detail within a frame pixel, which the frames cannot show.
  double within = 0;
  for (int v = 0; v < fine.height; ++v) {
    for (int u = 0; u < fine.width; ++u)
      within += std::pow(fine.At(u, v) - binnedScene[static_cast<size_t>(v / 2) * 48 + u / 2], 2);
  }
  EXPECT_GT(std::sqrt(within / fineScene.size()), 0.05 * StandardDeviation(fineScene));
  // Frame n: the fine scene moved by the stated shift in fine pixels, then binned.
  const int border = 14, w = fine.width - 2 * border, h = fine.height - 2 * border;
  for (int n = 1; n < spec.frames; ++n) {
    const SeeingTruth t = SeeingFrameTruth(spec, n);
    const Plane seen =
        Block(Channel(simulator.Frame(n), 0), 48, border / 2, border / 2, w / 2, h / 2);
    auto expected = [&](double dx) {
      return Binned(
          Moved(fineScene, fine.width, fine.height, border, border, w, h, 2 * dx, 2 * t.dy), w,
          w / 2, h / 2, 2);
    };
    const double error = RmsDifference(seen, expected(t.dx));
    EXPECT_LT(error, 0.005 * StandardDeviation(seen)) << "frame " << n;
    EXPECT_GT(RmsDifference(seen, expected(t.dx + 0.1)), 5 * error) << "frame " << n;
  }
}

TEST(SeeingSequence, ShiftsDriftWithinTheBoundAndBlurVariesWithAFewBadFrames) {
  SeeingSpec spec;
  spec.frames = 400;
  spec.shiftMax = 6;
  spec.seeing = 2;
  spec.badFrames = 0.1;
  double largest = 0, step = 0;
  int bad = 0;
  SeeingTruth previous = SeeingFrameTruth(spec, 0);
  EXPECT_EQ(previous.dx, 0.0);
  EXPECT_EQ(previous.dy, 0.0);
  for (int n = 1; n < spec.frames; ++n) {
    const SeeingTruth t = SeeingFrameTruth(spec, n);
    largest = std::max({largest, std::abs(t.dx), std::abs(t.dy)});
    step += std::hypot(t.dx - previous.dx, t.dy - previous.dy);
    bad += t.fwhm > 1.7 * spec.seeing;
    EXPECT_GT(t.fwhm, 0.0);
    EXPECT_LE(t.fwhm, 4 * spec.seeing);
    previous = t;
  }
  EXPECT_LE(largest, spec.shiftMax);
  EXPECT_GT(largest, 0.4 * spec.shiftMax);   // it wanders over several pixels
  EXPECT_LT(step / (spec.frames - 1), 2.0);  // from a frame to the next it mostly jitters
  EXPECT_GT(bad, spec.frames * 0.05);
  EXPECT_LT(bad, spec.frames * 0.2);
}

// Sum of squared neighbour differences: falls as the blur grows.
double GradientEnergy(const SampleFrame& frame) {
  double sum = 0;
  for (int y = 0; y + 1 < frame.height; ++y) {
    for (int x = 0; x + 1 < frame.width; ++x) {
      sum += std::pow(double(frame.At(x + 1, y)) - frame.At(x, y), 2) +
             std::pow(double(frame.At(x, y + 1)) - frame.At(x, y), 2);
    }
  }
  return sum;
}

TEST(SeeingSequence, SharpnessFollowsTheStatedBlur) {
  SeeingSpec spec = Clean(SeeingScene::Solar, 80, 64, 1);
  spec.seeing = 2;
  spec.badFrames = 0.3;
  spec.frames = 10;
  const SeeingSimulator simulator(spec);
  std::vector<std::pair<double, double>> blurAndEnergy;
  for (int n = 0; n < spec.frames; ++n)
    blurAndEnergy.emplace_back(SeeingFrameTruth(spec, n).fwhm, GradientEnergy(simulator.Frame(n)));
  for (const auto& a : blurAndEnergy) {
    for (const auto& b : blurAndEnergy) {
      if (a.first + 0.05 < b.first) {
        EXPECT_GT(a.second, b.second) << a.first << " " << b.first;
      }
    }
  }
}

TEST(SeeingSequence, NoiseAndQuantisationFollowTheCamera) {
  // Photon noise: the variance of a sample around its noise-free value, in levels of the
  // quantisation, is the mean level times levels per electron, plus the read noise.
  SeeingSpec spec = Clean(SeeingScene::Planet, 96, 72, 1);
  spec.fullWell = 1000;
  spec.readNoise = 2;
  SeeingSpec noisy = spec;
  noisy.noise = true;
  const SampleFrame clean = SeeingSimulator(spec).Frame(1);
  const SampleFrame frame = SeeingSimulator(noisy).Frame(1);
  const double levelsPerElectron = 65535.0 / spec.fullWell;
  // Dark sky and bright disc, binned by the noise-free level.
  for (const auto& [lo, hi] : {std::pair{0.05, 0.15}, std::pair{0.4, 1.0}}) {
    double sum = 0, squares = 0;
    int count = 0;
    for (size_t i = 0; i < clean.samples.size(); ++i) {
      const double level = clean.samples[i];
      if (level < lo * 65535 || level >= hi * 65535) continue;
      sum += level;
      squares += std::pow(double(frame.samples[i]) - level, 2);
      ++count;
    }
    ASSERT_GT(count, 300) << lo;
    const double expected =
        (sum / count) * levelsPerElectron + std::pow(spec.readNoise * levelsPerElectron, 2);
    EXPECT_NEAR(squares / count, expected, 0.15 * expected) << lo;
  }
  // Fewer bits: samples on the coarser grid, as a camera's ADC would give them.
  for (const auto& [bits, unit] : {std::pair{8, 257}, std::pair{12, 16}}) {
    SeeingSpec coarse = noisy;
    coarse.bits = bits;
    const SampleFrame f = SeeingSimulator(coarse).Frame(1);
    const int step = unit;
    EXPECT_TRUE(std::all_of(f.samples.begin(), f.samples.end(), [step](uint16_t s) {
      return s % step == 0;
    })) << bits;
  }
}

int RunTool(const std::string& args, std::string* output = nullptr) {
  return RunCommand(std::string(KALVINOR_SAMPLE_MAKER) + " " + args, output);
}

TEST(SamplesTool, SeeingModeWritesTheFramesAndTheirTruth) {
  TempDir dir;
  const std::string out = dir.File("seq");
  std::string output;
  ASSERT_EQ(RunTool("seeing ser-bayer " + out + " --size 64x48 --frames 3 --bits 12 --scene solar",
                    &output),
            0)
      << output;
  EXPECT_NE(RunCommand("test -e " + out + "/truth-fine.png"), 0);  // only for a coarser camera
  // SER header: colour id 8 (RGGB mosaic), 12 significant bits, 3 frames of 64 x 48.
  const std::string ser = ReadBytes(out + "/sequence.ser");
  auto field = [&](size_t at) {
    return static_cast<int>(static_cast<uint8_t>(ser[at]) | static_cast<uint8_t>(ser[at + 1]) << 8);
  };
  ASSERT_GT(ser.size(), 178u);
  EXPECT_EQ(field(18), 8);
  EXPECT_EQ(field(34), 12);
  EXPECT_EQ(field(38), 3);
  EXPECT_EQ(ser.size(), 178u + 3u * 64 * 48 * 2);
  SeeingSpec spec;
  spec.scene = SeeingScene::Solar;
  spec.width = 64;
  spec.height = 48;
  spec.channels = 3;
  spec.frames = 3;
  spec.bits = 12;
  EXPECT_EQ(ReadBytes(out + "/truth.csv"), SeeingTruthCsv(spec));
  ASSERT_EQ(
      RunCommand("identify -quiet -format '%w %h %z %[channels]' " + out + "/truth.png", &output),
      0);
  EXPECT_EQ(output, "64 48 16 srgb");
  // An undersampling camera: frames and truth.png at the frame size, truth-fine.png finer.
  const std::string coarse = dir.File("coarse");
  ASSERT_EQ(RunTool("seeing ser " + coarse + " --size 40x32 --frames 2 --bits 12 --pixel-scale 3",
                    &output),
            0)
      << output;
  EXPECT_EQ(ReadBytes(coarse + "/sequence.ser").size(), 178u + 2u * 40 * 32 * 2);
  for (const auto& [file, size] : {std::pair{"truth.png", "40 32"}, {"truth-fine.png", "120 96"}}) {
    ASSERT_EQ(RunCommand("identify -quiet -format '%w %h %z' " + coarse + "/" + file, &output), 0);
    EXPECT_EQ(output, std::string(size) + " 16") << file;
  }

  struct Case {
    const char* args;
    const char* reason;
  };
  const Case cases[] = {
      {"seeing", "expected FORMAT and OUTDIR (see --help)"},
      {"seeing png8 OUT --bits 12", "png8 stores 8 bits only"},
      {"seeing png16 OUT --bits 10", "bits must be 8, 12 or 16"},
      {"seeing png16 OUT --scene mars", "bad value for --scene: mars"},
      {"seeing png16 OUT --distortion-scale 2", "distortion-scale must be 8 to 1000"},
      {"seeing png16 OUT --seeing", "--seeing needs a value"},
      {"seeing png16 OUT --blur-max 2", "unknown option --blur-max"},
      {"seeing png16 OUT --pixel-scale 4", "pixel-scale must be 1, 2 or 3"},
      {"seeing png16 OUT --pixel-scale 2 --size 2100x64",
       "size times pixel-scale must be at most 4096x4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string args = c.args;
    if (const size_t at = args.find("OUT"); at != std::string::npos)
      args.replace(at, 3, dir.File("bad"));
    EXPECT_NE(RunTool(args, &output), 0);
    EXPECT_EQ(output, "kalvinor-samples: " + std::string(c.reason) + "\n");
  }
}

}  // namespace
}  // namespace kalvinor::samples
