// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "samples/scene.h"
#include "samples/seeing_scenes.h"
#include "samples/sequence.h"

// Seeing sequences: a known scene, band-limited to the frame's sampling so that a sub-pixel
// shift is a true shift of one continuous image, seen through turbulence. Frame n is the scene
// moved by a drifting, jittering global shift and a smooth local distortion, blurred by a
// Kolmogorov seeing profile whose width changes from frame to frame, scaled by a gain,
// given photon and read noise and quantised. The same spec always gives the same frames, and
// frame n does not depend on how many frames the sequence has.
//
// With a pixel scale N above 1 the camera undersamples: all of the above happens on a grid N
// times finer (fine pixel o covers frame interval [o / N - 0.5, (o + 1) / N - 0.5]), band-limited
// to that grid, and each frame pixel averages its N x N fine pixels, aliasing included.
namespace kalvinor::samples {

struct SeeingSpec {
  SeeingScene scene = SeeingScene::Lunar;
  int width = 640;
  int height = 480;
  int channels = 1;  // 1 grey, 3 red, green, blue
  int frames = 100;
  uint64_t seed = 1;
  int bits = 8;                 // quantisation: 8, 12 or 16 significant bits
  double shiftMax = 8;          // bound of the global shift from frame 0, pixels
  double jitter = 0.6;          // frame-to-frame jitter of the global shift (sigma), pixels
  double distortion = 0.5;      // RMS of each component of the local distortion, pixels
  double distortionScale = 40;  // its correlation length, pixels
  double seeing = 2.5;          // typical blur FWHM, fine pixels (see pixelScale)
  double badFrames = 0.1;       // share of frames with much worse seeing
  bool noise = true;            // photon and read noise
  double fullWell = 2000;       // electrons at full scale
  double readNoise = 3;         // electrons
  double gainJitter = 0.02;     // frame-to-frame gain variation (sigma, relative)
  // Fine pixels per frame pixel along each axis: 1, 2 or 3. The lengths above count frame
  // pixels, all but the seeing.
  int pixelScale = 1;
};

// What is known about frame n. Frame 0 shows the scene in its own geometry (dx = dy = 0).
struct SeeingTruth {
  int frame = 0;
  double dx = 0;  // a point p of the scene lies at p + (dx, dy) in frame n; multiples of 1e-4
  double dy = 0;
  double fwhm = 0;  // seeing blur, fine pixels; multiples of 0.001
  double gain = 1;  // multiples of 1e-4
};

SeeingTruth SeeingFrameTruth(const SeeingSpec& spec, int n);
// "frame,dx,dy,fwhm,gain" and one line per frame, with every digit the frames were made with.
std::string SeeingTruthCsv(const SeeingSpec& spec);
// Empty when the sequence can be made, else a one-line reason.
std::string CheckSeeingSpec(const SeeingSpec& spec);

class SeeingSimulator {
 public:
  // Renders and band-limits the scene (the expensive part, done once).
  explicit SeeingSimulator(const SeeingSpec& spec);
  ~SeeingSimulator();
  SeeingSimulator(const SeeingSimulator&) = delete;
  SeeingSimulator& operator=(const SeeingSimulator&) = delete;

  const SeeingSpec& Spec() const;
  // The noise-free, unblurred scene in frame 0's geometry, binned like the frames.
  SampleFrame Truth() const;
  // The same scene on the fine grid, before binning (Truth() itself at pixel scale 1).
  SampleFrame FineTruth() const;
  // Frame n with samples on the 16-bit scale: b-bit values v stored as v * 257 for 8 bits and
  // as v << (16 - b) otherwise. Safe to call from several threads at once.
  SampleFrame Frame(int n) const;
  // The global shift plus the local distortion at (x, y): frame n's pixel (x, y) shows the
  // scene point (x - dx, y - dy).
  void Displacement(int n, double x, double y, double& dx, double& dy) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The camera's pixels over a finer grid: out (width x height, channels interleaved) gets the mean
// of each factor x factor block of fine, whose rows hold fineRowFloats floats.
void BinPixels(const float* fine, size_t fineRowFloats, int channels, int factor, int width,
               int height, float* out);

// Writes the frames with the format's writer (mosaic formats take colour specs), truth.csv,
// truth.png and above pixel scale 1 truth-fine.png (16-bit) into outDir, creating it if needed.
// 8-bit formats take 8 bits only; SER stores the chosen bits, the other 16-bit formats store the
// shifted values.
bool WriteSeeingSequence(const SeeingSpec& spec, const SampleFormat& format,
                         const std::string& outDir, std::string& error);

}  // namespace kalvinor::samples
