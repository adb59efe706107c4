// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "common/session.h"
#include "common/status.h"
#include "final/final_geometry.h"

namespace kalvinor {

// The Final page's steps a batch run takes after the render, in the page's order: turn about
// the centre, flip, crop, resize.
struct FinalOptions {
  double rotate = 0;  // degrees, clockwise on the screen
  bool flipX = false, flipY = false;
  std::optional<CropRect> crop;
  double resizePercent = 0;  // 0: the size stays

  bool Any() const { return rotate != 0 || flipX || flipY || crop || resizePercent != 0; }
};

// --rotate, --flip, --crop and --resize.
bool IsFinalOption(const std::string& name);
// Reads the value of one of them; the reason when it is not one the option takes.
Status ParseFinalOption(const std::string& name, const std::string& value, FinalOptions& options);

// The processed image through the steps; the result takes the render's place (`HiBitImage`,
// its view `ProcessImage` and the image size), so every file type saves the final picture.
// Fails when the crop lies outside the picture.
Status ApplyFinalOptions(const FinalOptions& options, Session& session);

}  // namespace kalvinor
