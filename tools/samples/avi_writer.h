// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "samples/scene.h"

// Uncompressed AVI fixtures whose frames are MakeSceneFrame(n, width, height, ...): frame
// bytes are known exactly, so readers can be checked sample by sample.
namespace kalvinor::samples {

enum class AviSampleKind {
  Grey8,     // 8-bit bitmap with a 256-level grey palette, bottom-up; To8Bit of the grey scene
  Bgr24,     // 24-bit bitmap, bottom-up; To8Bit of the colour scene
  Bayer8,    // "Y800" 8-bit colour mosaic, top-down; each site To8Bit of its colour
  Mono16,    // "K3CC" 16-bit grey, bottom-up; the grey scene's samples
  Packed12,  // "K3CC" 12-bit packed grey, bottom-up; the samples AND 0xFFF0
};

struct AviSampleSpec {
  AviSampleKind kind = AviSampleKind::Grey8;
  int width = 64;
  int height = 48;
  int frames = 12;
  std::string bayer = "RG";      // Bayer8: "GR", "RG", "BG" or "GB", the top row's first two sites
  int framesPerRiff = 0;         // > 0: OpenDML, 'AVIX' lists of this many frames, 'indx' + 'ix00'
  bool writeIndex = true;        // false: neither 'idx1' nor OpenDML indexes
  std::vector<int> emptyFrames;  // written as empty chunks, as capture programs mark drops
  // Frame n's content; MakeSceneFrame when unset. Colour kinds ask for 3 channels.
  std::function<SampleFrame(int n)> content;
};

// Writes the file through a temporary name; returns false with a one-line reason.
bool WriteAviSample(const std::string& path, const AviSampleSpec& spec, std::string& error);

// Colour of the mosaic site (x, y) for an arrangement name: 0 red, 1 green, 2 blue.
int MosaicSiteColour(const std::string& bayer, int x, int y);

}  // namespace kalvinor::samples
