// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/hibit_writers.h"

#include <algorithm>
#include <cmath>

#include "output/png_writer.h"
#include "tiff/tiff_codec.h"

namespace kalvinor {

namespace {

// The image must be allocated and at least width x height; a larger image is cropped from its
// top-left corner by the callers.
Status Covers(const TTIFFBitMap& image, int width, int height, const std::string& fileName) {
  if (width > 0 && height > 0 && image.Allocated() && image.Width() >= width &&
      image.Height() >= height) {
    return {};
  }
  return "there is no " + std::to_string(width) + " x " + std::to_string(height) +
         " 16-bit image to write to " + fileName;
}

// A mono stack checks only plane 1, and a colour stack checks planes 0 to 2.
Status StackCovers(const std::array<T2dArrays, 3>& StackSum, int width, int height, bool colour,
                   const std::string& fileName) {
  for (int c = colour ? 0 : 1; c <= (colour ? 2 : 1); ++c) {
    if (width <= 0 || height <= 0 || StackSum[c].Columns() < width || StackSum[c].Rows() < height) {
      return "there is no stack to write to " + fileName;
    }
  }
  return {};
}

}  // namespace

void StackToHiBit(const std::array<T2dArrays, 3>& StackSum, int width, int height, bool colour,
                  TTIFFBitMap& out) {
  const int first = colour ? 0 : 1, last = colour ? 2 : 1;
  float maximum = 0;
  for (int c = first; c <= last; ++c) {
    for (int y = 0; y < height; ++y) {
      const float* row = StackSum[c].Row(y);
      // The maximum starts at 0, so all-negative sums leave it at 0; the line below then replaces
      // that with 1 and the negative sums clamp to 0.
      maximum = std::max(maximum, *std::max_element(row, row + width));
    }
  }
  // Replacing 0 with 1 avoids a division by zero for an all-zero stack, which comes out black.
  if (maximum == 0) maximum = 1;
  out.Allocate(width, height);
  for (int y = 0; y < height; ++y) {
    uint16_t* row = out.Row(y);
    for (int c = 0; c < 3; ++c) {
      // A mono stack reads plane 1 into all three channels, which makes the image grey. With a sum
      // of 500 and a maximum of 1000 the sample is 32767.5, which lrint rounds to the even 32768.
      const float* in = StackSum[colour ? c : 1].Row(y);
      for (int x = 0; x < width; ++x) {
        const double v = std::clamp(double(in[x]) / maximum * 65535.0, 0.0, 65535.0);
        // Samples are interleaved, three per pixel.
        row[3 * x + c] = static_cast<uint16_t>(std::lrint(v));
      }
    }
  }
}

Status WriteStackTiff(const std::string& fileName, const std::array<T2dArrays, 3>& StackSum,
                      int width, int height, bool colour) {
  if (Status covered = StackCovers(StackSum, width, height, colour, fileName); !covered.ok())
    return covered;
  TTIFFBitMap image;
  StackToHiBit(StackSum, width, height, colour, image);
  return WriteTiff(fileName, image, colour ? 48 : 16);
}

Status WriteStackPng16(const std::string& fileName, const std::array<T2dArrays, 3>& StackSum,
                       int width, int height, bool colour) {
  if (Status covered = StackCovers(StackSum, width, height, colour, fileName); !covered.ok())
    return covered;
  TTIFFBitMap image;
  StackToHiBit(StackSum, width, height, colour, image);
  return WritePng16(fileName, image, width, height, colour);
}

Status WriteHiBitTiff(const std::string& fileName, const TTIFFBitMap& image, int width, int height,
                      bool colour) {
  if (Status covered = Covers(image, width, height, fileName); !covered.ok()) return covered;
  const int bitsPerPixel = colour ? 48 : 16;
  // An image of exactly the requested size is written as it is; otherwise its top-left area is
  // copied into a new image of that size.
  if (image.Width() == width && image.Height() == height) {
    return WriteTiff(fileName, image, bitsPerPixel);
  }
  TTIFFBitMap area;
  area.Allocate(width, height);
  // Each row copies 3 x width interleaved samples from the start of the source row.
  for (int y = 0; y < height; ++y) std::copy_n(image.Row(y), 3 * width, area.Row(y));
  return WriteTiff(fileName, area, bitsPerPixel);
}

Status WritePng16(const std::string& fileName, const TTIFFBitMap& image, int width, int height,
                  bool colour) {
  if (Status covered = Covers(image, width, height, fileName); !covered.ok()) return covered;
  PngImage png;
  png.width = width;
  png.height = height;
  png.channels = colour ? 3 : 1;
  png.depth = 16;
  // Samples are stored row by row, with channels interleaved within each pixel.
  png.samples.reserve(static_cast<size_t>(width) * height * png.channels);
  for (int y = 0; y < height; ++y) {
    const uint16_t* row = image.Row(y);
    if (colour) {
      png.samples.insert(png.samples.end(), row, row + 3 * width);
    } else {
      // A grey PNG takes the green sample of each pixel.
      for (int x = 0; x < width; ++x) png.samples.push_back(row[3 * x + 1]);
    }
  }
  png.text.emplace_back("Software", std::string("Kalvinor ") + kProgramFileVersion);
  return WritePng(fileName, png);
}

}  // namespace kalvinor
