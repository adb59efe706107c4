// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/fits_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace kalvinor {
namespace {

// FITS data comes in 2880-byte blocks, each holding 36 cards of 80 characters, and the data begins
// on a block boundary.
constexpr size_t kBlock = 2880;
constexpr size_t kCard = 80;

// naxis stays -1 when no NAXIS card appears. n3 starts at 1, so an image with two axes counts as
// one plane.
struct FitsHeader {
  int64_t bitpix = 0;
  int64_t naxis = -1;  // absent unless a card says otherwise
  int64_t n1 = -1, n2 = -1, n3 = 1;
  double bzero = 0, bscale = 1;
  bool hasBlank = false;
  int64_t blank = 0;
  uint64_t dataStart = 0;
};

// Only spaces are stripped, from both ends; text made only of spaces gives an empty string.
std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Header text echoed in a message: a damaged card must not break the one-line error.
std::string Printable(std::string text) {
  for (char& c : text)
    if (c < ' ' || c > '~') c = '?';
  return text;
}

// A leading '+' is stepped over before from_chars is called. The whole text must be consumed, so
// "12x" fails. The caller checks for empty text first, which makes text[0] readable.
bool ParseInteger(const std::string& text, int64_t& value) {
  const auto end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data() + (text[0] == '+'), end, value);
  return ec == std::errc() && ptr == end;
}

// Reals are accepted with "." or "," as the decimal separator, whatever the locale, and with
// FITS's "D" exponent.
bool ParseReal(std::string text, double& value) {
  // For example, "1,5D2" becomes "1.5E2", which is 150. A value that parses but is not finite,
  // such as "inf", fails.
  for (char& c : text) {
    if (c == ',') c = '.';
    if (c == 'D' || c == 'd') c = 'E';
  }
  const auto end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data() + (text[0] == '+'), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

// A card without '=' in column 9 is skipped; this covers COMMENT, HISTORY and blank cards. The
// value ends at the first '/'. Keys outside the listed ones are accepted without being read. An
// empty or unparsable value for a listed key fails the whole header and names that key.
Status ParseCard(std::string_view card, FitsHeader& h) {
  const std::string key = Trim(card.substr(0, 8));
  if (card[8] != '=') return {};
  std::string_view rest = card.substr(10);
  const std::string value = Trim(rest.substr(0, rest.find('/')));
  int64_t* integer = key == "BITPIX"   ? &h.bitpix
                     : key == "NAXIS"  ? &h.naxis
                     : key == "NAXIS1" ? &h.n1
                     : key == "NAXIS2" ? &h.n2
                     : key == "NAXIS3" ? &h.n3
                     : key == "BLANK"  ? &h.blank
                                       : nullptr;
  double* real = key == "BZERO" ? &h.bzero : key == "BSCALE" ? &h.bscale : nullptr;
  if ((integer && (value.empty() || !ParseInteger(value, *integer))) ||
      (real && (value.empty() || !ParseReal(value, *real)))) {
    return "bad FITS value for " + key + ": '" + Printable(value) + "'";
  }
  // hasBlank is set only after BLANK parsed as an integer.
  if (key == "BLANK") h.hasBlank = true;
  return {};
}

// Whole blocks are read from the start of a freshly opened file, and a short block ends the
// search. Only the first block must begin with "SIMPLE". dataStart is the end of the block that
// holds END; END in the second block, for example, gives 5760.
Status ReadHeader(std::FILE* file, uint64_t fileSize, FitsHeader& h) {
  std::array<char, kBlock> block;
  for (uint64_t at = 0; at < fileSize; at += kBlock) {
    if (std::fread(block.data(), 1, kBlock, file) != kBlock) break;
    if (at == 0 && std::string_view(block.data(), 6) != "SIMPLE") return "not a FITS file";
    for (size_t c = 0; c < kBlock; c += kCard) {
      const std::string_view card(block.data() + c, kCard);
      if (Trim(card.substr(0, 8)) == "END") {
        h.dataStart = at + kBlock;
        return {};
      }
      if (Status parsed = ParseCard(card, h); !parsed.ok()) return parsed;
    }
  }
  return fileSize == 0 ? "empty file" : "FITS header has no END card";
}

// A missing NAXIS passes, while a NAXIS below 2 fails. Each axis must lie in 1..INT32_MAX, so n1 ×
// n2 fits in int64 before it is compared with kMaxStoredPixels.
Status CheckLayout(const FitsHeader& h, uint64_t fileSize, int planes) {
  static constexpr int64_t kTypes[] = {8, 16, 32, 64, -32, -64};
  if (std::find(std::begin(kTypes), std::end(kTypes), h.bitpix) == std::end(kTypes)) {
    return "Unsupported fits format";
  }
  constexpr int64_t kAxisLimit = std::numeric_limits<int32_t>::max();
  if ((h.naxis != -1 && h.naxis < 2) || h.n1 < 1 || h.n2 < 1 || h.n1 > kAxisLimit ||
      h.n2 > kAxisLimit || h.n1 * h.n2 > kMaxStoredPixels) {
    return "FITS image size " + std::to_string(h.n1) + " x " + std::to_string(h.n2) +
           " is not usable";
  }
  const uint64_t sampleBytes = static_cast<uint64_t>(std::llabs(h.bitpix) / 8) * planes;
  const uint64_t available = fileSize > h.dataStart ? fileSize - h.dataStart : 0;
  // Dividing the available bytes, rather than multiplying the sizes, avoids overflow. With three
  // 16-bit planes, sampleBytes is 6, and n1 × n2 must not exceed available / 6.
  if (uint64_t(h.n1) * uint64_t(h.n2) > available / sampleBytes) return "FITS data is truncated";
  return {};
}

// One big-endian sample as a real; blank samples give NaN.
double Sample(const uint8_t* p, const FitsHeader& h) {
  // The bytes are assembled big-endian. Integer types are sign-extended by casting the low bits,
  // except BITPIX 8, which stays 0..255. For example, 16-bit bytes FF FE give -2, and with BZERO
  // 32768 that becomes 32766.
  uint64_t bits = 0;
  const int bytes = static_cast<int>(std::llabs(h.bitpix) / 8);
  for (int i = 0; i < bytes; ++i) bits = bits << 8 | p[i];
  double raw;
  int64_t integer = 0;
  switch (h.bitpix) {
    case 8:
      integer = static_cast<int64_t>(bits);
      break;
    case 16:
      integer = static_cast<int16_t>(bits);
      break;
    case 32:
      integer = static_cast<int32_t>(bits);
      break;
    case 64:
      integer = static_cast<int64_t>(bits);
      break;
    case -32: {
      const uint32_t word = static_cast<uint32_t>(bits);
      float f;
      std::memcpy(&f, &word, sizeof f);
      return f * h.bscale + h.bzero;
    }
    // BITPIX -64 reinterprets the bits as a double. A real NaN is passed on here and skipped by
    // the caller.
    default: {
      std::memcpy(&raw, &bits, sizeof raw);
      return raw * h.bscale + h.bzero;
    }
  }
  // BLANK is compared with the raw integer, before BSCALE and BZERO are applied.
  if (h.hasBlank && integer == h.blank) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(integer) * h.bscale + h.bzero;
}

std::string NumberText(double v) {
  // Whole values below 1e15 print without decimals, such as "65535"; any other value goes through
  // "%g".
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// As the deleter of the unique_ptr, it closes the file on every return path.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int FitsChannelFromName(const std::string& path) {
  const std::filesystem::path name = std::filesystem::path(path).filename();
  std::string lower = name.string();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // These four names are searched for anywhere in the lower-cased file name, extension included.
  if (lower.find(".red") != std::string::npos) return 0;
  if (lower.find(".green") != std::string::npos) return 1;
  if (lower.find(".blue") != std::string::npos) return 2;
  if (lower.find(".luminance") != std::string::npos) return 3;
  const std::string stem = name.stem().string();
  if (stem.size() < 2) return 1;
  // The stem's next-to-last character is taken as it is and the last is upper-cased. For example,
  // "m42_r.fits" gives "_R", which is 0.
  const std::string code = {
      stem[stem.size() - 2],
      static_cast<char>(std::toupper(static_cast<unsigned char>(stem.back())))};
  return code == "_R" ? 0 : code == "_B" ? 2 : code == "_L" ? 3 : 1;
}

Status ReadFitsFrame(const std::string& path, const ReadOptions& options, FrameBuffers& out,
                     FrameResult& result, StillFileInfo& info) {
  result = FrameResult{};
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  struct stat status {};
  // fstat supplies the size used by every bounds check, and the path must be a regular file.
  if (!file || ::fstat(::fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode)) {
    return "cannot open the file";
  }
  const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
  FitsHeader h;
  if (Status read = ReadHeader(file.get(), fileSize, h); !read.ok()) return read;
  // Only NAXIS 3 with NAXIS3 = 3 is read as colour; any other layout reads the first plane only.
  const int planes = h.naxis == 3 && h.n3 == 3 ? 3 : 1;
  if (Status checked = CheckLayout(h, fileSize, planes); !checked.ok()) return checked;

  // Within each plane, only the first w samples of each row and the first `rows` rows in the file
  // are read.
  const int w = CutFrameSize(static_cast<int>(h.n1), options.maxWidth);
  const int rows = CutFrameSize(static_cast<int>(h.n2), options.maxHeight);
  const size_t sampleBytes = static_cast<size_t>(std::llabs(h.bitpix) / 8);
  std::vector<uint8_t> row(sampleBytes * w);
  std::array<T2dArrays, 3> colour;
  T2dArrays* target[3] = {&out.floatFrame, nullptr, nullptr};
  if (planes == 3)
    for (int p = 0; p < 3; ++p) target[p] = &colour[p];
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -lowest;
  for (int p = 0; p < planes; ++p) {
    target[p]->Create(w, rows);
    // The first row in the file is the bottom row of the image; rows past the cut are not read.
    for (int r = 0; r < rows; ++r) {
      // The offset uses the stored n1 and n2, not the cut sizes, so each row is found where the
      // file holds it. For example, with n1 = 100, n2 = 50, 16-bit samples, p = 1 and r = 2, the
      // offset is (50 + 2) × 100 × 2 = 10400 bytes past dataStart.
      const uint64_t offset =
          h.dataStart + (uint64_t(p) * uint64_t(h.n2) + r) * uint64_t(h.n1) * sampleBytes;
      if (::fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0 ||
          std::fread(row.data(), 1, row.size(), file.get()) != row.size()) {
        return "FITS data is truncated";
      }
      // When rows are cut, the rows kept are the bottom ones of the image.
      float* dst = target[p]->Row(rows - 1 - r);
      for (int x = 0; x < w; ++x) {
        const double v = Sample(row.data() + x * sampleBytes, h);
        if (!std::isfinite(v)) continue;  // blank: stays 0
        // Clamping keeps very large doubles finite as floats, and the range follows the stored
        // value.
        const float stored = static_cast<float>(std::clamp(v, -double(FLT_MAX), double(FLT_MAX)));
        dst[x] = stored;
        lowest = std::min(lowest, double(stored));
        highest = std::max(highest, double(stored));
      }
    }
  }
  // When no sample was finite, lowest is still above highest; both become 0.
  if (lowest > highest) lowest = highest = 0;

  // Integer samples keep the classic one-step headroom; real samples span the whole range.
  const double span = h.bitpix > 0 ? highest - lowest + 1 : highest > lowest ? highest - lowest : 1;
  auto scaled = [&](float v, double full) {
    // lowest maps to 0, and the result is rounded by nearbyint and held within 0..full.
    return std::clamp(std::nearbyint((v - lowest) / span * full), 0.0, full);
  };
  out.bitmap.Resize(w, rows);
  if (planes == 3) out.hiBitFrame.Allocate(w, rows);
  for (int y = 0; y < rows; ++y) {
    uint8_t* pixel = out.bitmap.Row(y);
    for (int x = 0; x < w; ++x, pixel += 3) {
      if (planes == 1) {
        pixel[0] = pixel[1] = pixel[2] = static_cast<uint8_t>(scaled(target[0]->Row(y)[x], 255));
        continue;
      }
      const float r = colour[0].Row(y)[x], g = colour[1].Row(y)[x], b = colour[2].Row(y)[x];
      // The bitmap's bytes are blue, green, red, while hiBitFrame's samples below are red, green,
      // blue.
      pixel[0] = static_cast<uint8_t>(scaled(b, 255));
      pixel[1] = static_cast<uint8_t>(scaled(g, 255));
      pixel[2] = static_cast<uint8_t>(scaled(r, 255));
      uint16_t* hi = out.hiBitFrame.Row(y) + x * 3;
      hi[0] = static_cast<uint16_t>(scaled(r, 65535.0));
      hi[1] = static_cast<uint16_t>(scaled(g, 65535.0));
      hi[2] = static_cast<uint16_t>(scaled(b, 65535.0));
    }
  }
  if (planes == 3) {
    out.hiBitFrame.view = out.bitmap;
    // In colour, floatFrame was not a read target, so it is created here. It is filled with the
    // 0.299/0.587/0.114 luminance of the unstretched values.
    out.floatFrame.Create(w, rows);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < w; ++x)
        out.floatFrame.Row(y)[x] = 0.299f * colour[0].Row(y)[x] + 0.587f * colour[1].Row(y)[x] +
                                   0.114f * colour[2].Row(y)[x];
  }
  // info keeps the stored sizes, while result below gets the cut sizes. For a single plane,
  // hiBitFrame is left as it was.
  info.storedWidth = static_cast<int>(h.n1);
  info.storedHeight = static_cast<int>(h.n2);
  info.bitsPerSample = static_cast<int>(std::llabs(h.bitpix));
  info.colour = planes == 3;
  info.note =
      std::to_string(h.bitpix) + "bits, lo:" + NumberText(lowest) + " hi:" + NumberText(highest);
  result.width = w;
  result.height = rows;
  result.floatData = true;
  result.hiBit = planes == 3;
  return {};
}

}  // namespace kalvinor
