// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "samples/scene.h"

// Procedural scenes for the seeing simulator: detail from the frame's pixel scale up to the
// whole field, defined at every real position, so a scene can be sampled on any grid.
namespace kalvinor::samples {

enum class SeeingScene {
  Lunar,   // cratered, shaded surface with maria and shadows, filling the field
  Planet,  // a banded, limb-darkened, flattened disc with ovals and festoons on a black sky
  Solar,   // granulation with a sunspot and the curved, darkened limb near one side
};

// Where a scene is sampled. Coordinates are frame pixels: pixel centres on whole numbers,
// (0, 0) the top-left pixel of a frameWidth x frameHeight frame, around whose centre the scene
// is laid out. Sample (i, j) shows the scene point (x0 + i * step, y0 + j * step).
struct SceneGrid {
  int frameWidth = 0;
  int frameHeight = 0;
  double x0 = 0;
  double y0 = 0;
  double step = 1;
  int width = 0;
  int height = 0;
};

// The scene on the 0..65535 scale, grey or red, green, blue. It is point-sampled: edges are
// sharp, so the caller band-limits the result before using it as a continuous image. The same
// kind, seed and frame size give the same scene on every grid.
SceneImage RenderSeeingScene(SeeingScene kind, const SceneGrid& grid, int channels, uint64_t seed);

}  // namespace kalvinor::samples
