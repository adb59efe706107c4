// SPDX-License-Identifier: GPL-3.0-or-later
#include "tiff/tiff_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/atomic_file.h"
#include "common/limits.h"
#include "tiff/tiff_ifd.h"
#include "tiff/tiff_lzw.h"

namespace kalvinor {

namespace {

// Decodes the first image of an in-memory TIFF file into a TTIFFBitMap, both its 8-bit BGR view
// and its 16-bit RGB raster. ReadTiffData parses the directory with TIFD and bounds the size.
// ChooseLayout maps samples, bits and photometric interpretation to one of five layouts, and
// BuildPalette fills the lookup table for the indexed one. AssembleRaw copies or LZW-decodes every
// strip into one buffer of whole rows, and UndoPredictor reverses differencing for LZW data.
// Convert then writes each pixel. The bitmap is built locally and moved into the caller's only
// when every step succeeds.
enum class Layout { kIndexed, kGrey16, kRgb8, kRgb16, kCmyk };

struct Rgb {
  uint8_t r, g, b;
};

// Prefixes the detail with the reader's user-facing message, giving "<kTiffReadProblem>: detail".
std::string Problem(const std::string& detail) {
  return std::string(kTiffReadProblem) + ": " + detail;
}

Status ChooseLayout(const TIFD& ifd, Layout& layout) {
  const uint32_t spp = ifd.samplesPerPixel;
  const uint32_t bps = ifd.bitsPerSample;
  const uint32_t photometric = ifd.photometric;
  if (ifd.hasTiles) return Problem("tiled images are not supported");
  if (ifd.compression != 1 && ifd.compression != 5) {
    return Problem("compression " + std::to_string(ifd.compression) + " is not supported");
  }
  if (ifd.planarConfiguration != 1 && spp > 1) {
    return Problem("separate colour planes are not supported");
  }
  if (ifd.fillOrder != 1) return Problem("reversed bit fill order is not supported");
  // Differencing is accepted only for 8- and 16-bit samples; 1- and 4-bit images with predictor 2
  // are rejected.
  if (ifd.predictor != 1 && !(ifd.predictor == 2 && bps >= 8)) {
    return Problem("predictor " + std::to_string(ifd.predictor) + " is not supported");
  }
  const bool spread = spp >= 1 && spp <= 8;  // extra samples (alpha) after the colours are skipped
  // Photometric 0 is white-is-zero and 1 is black-is-zero; both are read as grey, and 0 is
  // inverted later.
  const bool grey = photometric <= 1;
  // Checked before kIndexed, so 16-bit grey never goes through a palette. kIndexed covers 8-bit
  // grey or palette images of any sample count, plus single-sample 1- and 4-bit ones.
  if (spread && grey && bps == 16) {
    layout = Layout::kGrey16;
  } else if (spread && (grey || photometric == 3) &&
             (bps == 8 || (spp == 1 && (bps == 1 || bps == 4)))) {
    layout = Layout::kIndexed;
  } else if (spread && spp >= 3 && photometric == 2 && (bps == 8 || bps == 16)) {
    layout = bps == 8 ? Layout::kRgb8 : Layout::kRgb16;
  } else if (spp == 4 && photometric == 5 && bps == 8) {
    layout = Layout::kCmyk;
  } else {
    return Problem(std::to_string(spp) + " samples of " + std::to_string(bps) +
                   " bits with photometric interpretation " + std::to_string(photometric) +
                   " are not supported");
  }
  return {};
}

// Grey ramps for grey images, the colour map for palette images.
Status BuildPalette(const TIFD& ifd, std::vector<Rgb>& palette) {
  // Only called for kIndexed, so bitsPerSample is 1, 4 or 8 and n is 2, 16 or 256.
  const size_t n = size_t(1) << ifd.bitsPerSample;
  palette.resize(n);
  if (ifd.photometric == 3) {
    // The map holds n red, then n green, then n blue values.
    if (ifd.colorMap.size() < 3 * n) return Problem("the colour map is missing or too short");
    // Square-root mapping of the 16-bit map value: 0 → √1 − 1 = 0, 3 → √4 − 1 = 1, 65535 → √65536
    // − 1 = 255.
    const auto level = [](uint32_t v) {
      const double root = std::sqrt(std::min<uint32_t>(v, 65535) + 1.0);
      return static_cast<uint8_t>(std::nearbyint(root) - 1);
    };
    for (size_t i = 0; i < n; ++i) {
      palette[i] = {level(ifd.colorMap[i]), level(ifd.colorMap[n + i]),
                    level(ifd.colorMap[2 * n + i])};
    }
    return {};
  }
  for (size_t i = 0; i < n; ++i) {
    // Even ramp over the index range: for 1 bit, n − 1 = 1 and the levels are 0 and 255; for 4
    // bits, index 1 is 255 / 15 = 17.
    uint8_t v = static_cast<uint8_t>(i * 255 / (n - 1));
    // White-is-zero images invert the ramp, so index 0 becomes 255.
    if (ifd.photometric == 0) v = static_cast<uint8_t>(255 - v);
    palette[i] = {v, v, v};
  }
  return {};
}

// Gathers all strips, decompressed, into one buffer of rowBytes x height bytes.
Status AssembleRaw(const TIFD& ifd, const uint8_t* data, size_t size, uint64_t rowBytes,
                   std::vector<uint8_t>& raw) {
  const uint64_t height = ifd.imageLength;
  // Without a usable RowsPerStrip the whole image is one strip. With height 100 and 30 rows per
  // strip, strips = 129 / 30 = 4, and the last holds 10 rows.
  const uint64_t rowsPerStrip =
      ifd.rowsPerStrip == 0 || ifd.rowsPerStrip > height ? height : ifd.rowsPerStrip;
  const uint64_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
  const bool lzw = ifd.compression == 5;
  if (ifd.stripOffsets.size() < strips || (lzw && ifd.stripByteCounts.size() < strips)) {
    return Problem("the strip table is missing or too short");
  }
  // No LZW code yields more than 4096 bytes, and no code is shorter than 9 bits.
  const uint64_t rawSize = rowBytes * height;
  // For a 9-byte file: 72 bits / 9 = 8 codes, + 1 = 9, × 4096 = 36864 bytes at most.
  const uint64_t capacity = lzw ? (uint64_t(size) * 8 / 9 + 1) * 4096 : size;
  if (rawSize > capacity) return Problem("the image is larger than the file can hold");
  raw.assign(rawSize, 0);
  TLZW decoder;
  for (uint64_t s = 0; s < strips; ++s) {
    const uint64_t firstRow = s * rowsPerStrip;
    // Every strip but the last fills rowsPerStrip rows; the last takes the remaining height −
    // firstRow rows.
    const uint64_t bytes = std::min(rowsPerStrip, height - firstRow) * rowBytes;
    const uint64_t offset = ifd.stripOffsets[s];
    // A zero or missing count of an uncompressed strip is taken from its rows.
    uint64_t count = s < ifd.stripByteCounts.size() ? ifd.stripByteCounts[s] : 0;
    if (!lzw && count == 0) count = bytes;
    // Written as count > size − offset so that offset + count cannot wrap.
    if (offset > size || count > size - offset) {
      return Problem("strip " + std::to_string(s) + " lies outside the file");
    }
    // Bytes past the strip's rows are never read; only `bytes` are copied.
    if (!lzw && count < bytes) {
      return Problem("strip " + std::to_string(s) + " is shorter than its rows");
    }
    uint8_t* target = raw.data() + firstRow * rowBytes;
    if (!lzw) {
      std::memcpy(target, data + offset, bytes);
    } else if (Status decoded = decoder.Decode(data + offset, count, target, bytes);
               !decoded.ok()) {
      return Problem("strip " + std::to_string(s) + ": " + decoded.reason());
    }
  }
  return {};
}

// Horizontal differencing: every sample was stored as its difference to the sample one pixel
// to its left.
void UndoPredictor(const TIFD& ifd, std::vector<uint8_t>& raw, uint64_t rowBytes) {
  // Stepping by samplesPerPixel adds each channel to the same channel of the pixel to its left;
  // the first pixel of each row is stored as is.
  const size_t stride = ifd.samplesPerPixel;
  for (size_t start = 0; start < raw.size(); start += rowBytes) {
    uint8_t* row = raw.data() + start;
    if (ifd.bitsPerSample == 8) {
      for (size_t i = stride; i < rowBytes; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + row[i - stride]);
      }
      continue;
    }
    // Here i counts 16-bit samples (rowBytes / 2 of them), and sums wrap modulo 65536. They are
    // written back in the file's byte order so that Convert's TiffGet16 reads them unchanged.
    for (size_t i = stride; i < rowBytes / 2; ++i) {
      const uint16_t v = static_cast<uint16_t>(TiffGet16(row + 2 * i, ifd.bigEndian) +
                                               TiffGet16(row + 2 * (i - stride), ifd.bigEndian));
      row[2 * i] = static_cast<uint8_t>(ifd.bigEndian ? v >> 8 : v);
      row[2 * i + 1] = static_cast<uint8_t>(ifd.bigEndian ? v : v >> 8);
    }
  }
}

// Blends the colour and black inks into one output channel: c = k = 0 gives 76.5 + 51 + 127.5 =
// 255; c = 255, k = 0 gives 51; c = k = 255 gives 0.
uint8_t CmykChannel(int c, int k) {
  const double v = 0.3 * (255 - c) + 0.2 * (255 - k) + 0.5 * (255 - c) * (255 - k) / 255.0;
  return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

// The view is stored blue, green, red and the raster red, green, blue; a byte moves to the
// raster's high byte, so 255 becomes 65280.
void PutPixel(uint8_t* view, uint16_t* raster, uint32_t x, uint8_t r, uint8_t g, uint8_t b) {
  view[3 * x] = b;
  view[3 * x + 1] = g;
  view[3 * x + 2] = r;
  raster[3 * x] = static_cast<uint16_t>(r << 8);
  raster[3 * x + 1] = static_cast<uint16_t>(g << 8);
  raster[3 * x + 2] = static_cast<uint16_t>(b << 8);
}

// Fills the view and the raster from the raw rows; returns the largest 16-bit grey sample.
int Convert(const TIFD& ifd, Layout layout, const std::vector<Rgb>& palette,
            const std::vector<uint8_t>& raw, uint64_t rowBytes, int highValue, TTIFFBitMap& out) {
  const uint32_t spp = ifd.samplesPerPixel;
  const uint32_t bps = ifd.bitsPerSample;
  const bool be = ifd.bigEndian;
  // The sample that maps to 255 in the view; out-of-range requests fall back to 65535.
  const double high = highValue <= 0 || highValue > 65535 ? 65535.0 : highValue;
  int maxGrey = 0;
  for (uint32_t y = 0; y < ifd.imageLength; ++y) {
    const uint8_t* src = raw.data() + y * rowBytes;
    uint8_t* view = out.view.Row(static_cast<int>(y));
    uint16_t* raster = out.Row(static_cast<int>(y));
    for (uint32_t x = 0; x < ifd.imageWidth; ++x) {
      switch (layout) {
        case Layout::kIndexed: {
          // 8-bit takes the first sample of each pixel. 4-bit takes the high nibble for even x and
          // the low nibble for odd x. 1-bit reads the most significant bit first.
          const uint32_t index = bps == 8   ? src[x * spp]
                                 : bps == 4 ? (src[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                            : (src[x / 8] >> (7 - x % 8)) & 1;
          const Rgb& c = palette[index];
          PutPixel(view, raster, x, c.r, c.g, c.b);
          break;
        }
        case Layout::kGrey16: {
          uint16_t v = TiffGet16(src + 2 * x * spp, be);
          // Inverted before the maximum is taken, so maxGrey is measured on black-is-zero values.
          if (ifd.photometric == 0) v = static_cast<uint16_t>(65535 - v);
          maxGrey = std::max<int>(maxGrey, v);
          // With high = 4095, a sample of 4095 becomes 255 and 8000 is capped at 255; with high =
          // 65535, 32768 becomes 127.5, which rounds to 128.
          const auto byte = static_cast<uint8_t>(std::min(255.0, std::nearbyint(v / high * 255)));
          view[3 * x] = view[3 * x + 1] = view[3 * x + 2] = byte;
          raster[3 * x] = raster[3 * x + 1] = raster[3 * x + 2] = v;
          break;
        }
        case Layout::kRgb8: {
          const uint8_t* p = src + x * spp;
          PutPixel(view, raster, x, p[0], p[1], p[2]);
          break;
        }
        case Layout::kRgb16: {
          const uint8_t* p = src + 2 * x * spp;
          for (int c = 0; c < 3; ++c) {
            raster[3 * x + c] = TiffGet16(p + 2 * c, be);
            // Raster channel c (red first) goes to view byte 2 − c, so red lands in view[2]; the
            // view keeps only the high byte.
            view[3 * x + 2 - c] = static_cast<uint8_t>(raster[3 * x + c] >> 8);
          }
          break;
        }
        case Layout::kCmyk: {
          // Four bytes per pixel, because ChooseLayout admits CMYK only with exactly four 8-bit
          // samples.
          const uint8_t* p = src + 4 * x;
          PutPixel(view, raster, x, CmykChannel(p[0], p[3]), CmykChannel(p[1], p[3]),
                   CmykChannel(p[2], p[3]));
          break;
        }
      }
    }
  }
  return maxGrey;
}

}  // namespace

Status ReadTiffData(const uint8_t* data, size_t size, TTIFFBitMap& bitmap, int& highValue) {
  TIFD ifd;
  if (Status read = ifd.Read(data, size); !read.ok()) return read;
  const uint32_t width = ifd.imageWidth;
  const uint32_t height = ifd.imageLength;
  if (width == 0 || height == 0) return kTiffNoDimension;
  // The area is multiplied in 64 bits so that two large dimensions cannot wrap before the
  // comparison.
  if (width > kTiffMaxDimension || height > kTiffMaxDimension ||
      int64_t{width} * height > kMaxStoredPixels) {
    return std::string(kTiffBadHeader) + ": an image of " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels is too large";
  }
  Layout layout;
  std::vector<Rgb> palette;
  if (Status chosen = ChooseLayout(ifd, layout); !chosen.ok()) return chosen;
  if (layout == Layout::kIndexed) {
    if (Status built = BuildPalette(ifd, palette); !built.ok()) return built;
  }

  // Rounded up to whole bytes, with extra samples included: width 10 at 1 bit gives 17 / 8 = 2
  // bytes per row.
  const uint64_t rowBytes = (uint64_t(width) * ifd.BitsPerPixel() + 7) / 8;
  std::vector<uint8_t> raw;
  if (Status assembled = AssembleRaw(ifd, data, size, rowBytes, raw); !assembled.ok())
    return assembled;
  // Differencing is undone only for LZW strips.
  if (ifd.compression == 5 && ifd.predictor == 2) UndoPredictor(ifd, raw, rowBytes);

  TTIFFBitMap result;
  result.Allocate(static_cast<int>(width), static_cast<int>(height));
  result.bitsPerPixel = static_cast<int>(ifd.BitsPerPixel());
  const int maxGrey = Convert(ifd, layout, palette, raw, rowBytes, highValue, result);
  // highValue is read by Convert before it is overwritten here, so one variable carries the
  // request in and the measured maximum out.
  bitmap = std::move(result);
  highValue = layout == Layout::kGrey16 ? maxGrey : 0;
  return {};
}

Status ReadTiff(const std::string& path, TTIFFBitMap& bitmap, int& highValue) {
  std::string contents;
  // A failed file read is reported with the reader's message in front.
  if (Status read = ReadWholeFile(path, contents); !read.ok()) return Problem(read.reason());
  return ReadTiffData(reinterpret_cast<const uint8_t*>(contents.data()), contents.size(), bitmap,
                      highValue);
}

}  // namespace kalvinor
