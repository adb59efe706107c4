// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/final_options.h"

#include <limits>
#include <vector>

#include "batch/number_list.h"
#include "common/ini_file.h"
#include "final/final_image.h"

namespace kalvinor {

namespace {

// The four numbers must be non-negative, and width and height at least 1. Whether the start lies
// inside the picture is checked only in ApplyFinalOptions, once its size is known.
bool ParseCrop(const std::string& text, CropRect& crop) {
  std::vector<int> v;
  if (!ParseNumberList(text, 4, 0, std::numeric_limits<int>::max(), v) || v[2] < 1 || v[3] < 1)
    return false;
  crop = {v[0], v[1], v[2], v[3]};
  return true;
}

}  // namespace

bool IsFinalOption(const std::string& name) {
  return name == "--rotate" || name == "--flip" || name == "--crop" || name == "--resize";
}

Status ParseFinalOption(const std::string& name, const std::string& value, FinalOptions& o) {
  if (name == "--rotate") {
    // A rotation of 0 counts as none, since Any tests rotate != 0.
    if (!ParseReal(value, o.rotate) || o.rotate < -360 || o.rotate > 360)
      return "--rotate takes degrees -360..360, like 12.5";
  } else if (name == "--flip") {
    if (value != "x" && value != "y" && value != "xy") return "--flip takes x, y or xy";
    // "x" sets only flipX, "y" sets only flipY, and "xy" sets both.
    o.flipX = value != "y";
    o.flipY = value != "x";
  } else if (name == "--crop") {
    CropRect crop;
    if (!ParseCrop(value, crop)) return "--crop takes X,Y,W,H with W and H at least 1";
    // A later --crop replaces an earlier one.
    o.crop = crop;
  } else if (name == "--resize") {
    if (!ParseReal(value, o.resizePercent) || o.resizePercent < 1 || o.resizePercent > 400)
      return "--resize takes a percentage 1..400, like 50";
  }
  return {};
}

Status ApplyFinalOptions(const FinalOptions& o, Session& s) {
  // With no option given, the render is left untouched.
  if (!o.Any()) return {};
  FinalAdjustments turn;
  turn.Angle = o.rotate;
  turn.FlipX = o.flipX;
  turn.FlipY = o.flipY;
  // The render's raster may be allocated larger than the image.
  TTIFFBitMap image, picture;
  // Only the ImageWidth x ImageHeight corner is copied, so any extra raster is neither turned nor
  // flipped.
  CropImage(s.Wavelets.HiBitImage, {0, 0, s.Geometry.ImageWidth, s.Geometry.ImageHeight}, image);
  MakeFinalImage(image, turn, picture);
  if (o.crop) {
    const int w = picture.Width(), h = picture.Height();
    // Only the start is checked against the turned picture: in a 400x300 picture, x = 400 or y =
    // 300 fails.
    if (o.crop->x >= w || o.crop->y >= h)
      return "the crop starts outside the " + std::to_string(w) + "x" + std::to_string(h) +
             " picture";
    TTIFFBitMap cropped;
    CropImage(picture, *o.crop, cropped);
    picture = std::move(cropped);
  }
  if (o.resizePercent != 0) {
    // The resize window's default kernel.
    const ResampleFilter& filter = ResampleFilters()[size_t(FilterForMethodItem(1))];
    TTIFFBitMap resized;
    // The percentage becomes a factor: 50 gives 0.5.
    if (Status done = ResizeImage(picture, float(o.resizePercent / 100), filter, resized);
        !done.ok())
      return done;
    picture = std::move(resized);
  }
  // The view and the sizes are read from `picture` before it is moved into HiBitImage.
  s.Wavelets.ProcessImage = picture.view;
  s.Geometry.ImageWidth = picture.Width();
  s.Geometry.ImageHeight = picture.Height();
  s.Wavelets.HiBitImage = std::move(picture);
  return {};
}

}  // namespace kalvinor
