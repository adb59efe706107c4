// SPDX-License-Identifier: GPL-3.0-or-later
#include "tiff/tiff_ifd.h"

namespace kalvinor {

namespace {

constexpr uint16_t kTypeByte = 1;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

size_t TypeSize(uint16_t type) {
  return type == kTypeByte ? 1 : type == kTypeShort ? 2 : type == kTypeLong ? 4 : 0;
}

std::string HeaderError(const std::string& detail) {
  return std::string(kTiffBadHeader) + ": " + detail;
}

struct File {
  const uint8_t* data;
  size_t size;
  bool bigEndian;
};

bool Values(const File& file, const TIFDEntry& entry, std::vector<uint32_t>& values,
            std::string& error) {
  const size_t typeSize = TypeSize(entry.type);
  if (typeSize == 0 || entry.count == 0) {
    error = HeaderError("tag " + std::to_string(entry.tag) + " has an unusable value");
    return false;
  }
  const uint64_t bytes = uint64_t(entry.count) * typeSize;
  uint64_t offset = entry.position + 8;
  if (bytes > 4) {
    offset = TiffGet32(file.data + entry.position + 8, file.bigEndian);
    if (offset > file.size || bytes > file.size - offset) {
      error = HeaderError("values of tag " + std::to_string(entry.tag) + " lie outside the file");
      return false;
    }
  }
  const uint8_t* p = file.data + offset;
  values.resize(entry.count);
  for (uint32_t i = 0; i < entry.count; ++i, p += typeSize) {
    values[i] = typeSize == 1   ? *p
                : typeSize == 2 ? TiffGet16(p, file.bigEndian)
                                : TiffGet32(p, file.bigEndian);
  }
  return true;
}

// The first value of a tag that may also carry more.
bool Scalar(const File& file, const TIFDEntry& entry, uint32_t& value, std::string& error) {
  std::vector<uint32_t> values;
  if (!Values(file, entry, values, error)) return false;
  value = values[0];
  return true;
}

}  // namespace

bool TIFD::Read(const uint8_t* data, size_t size, std::string& error) {
  *this = TIFD{};
  if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))) {
    error = kTiffBadHeader;
    return false;
  }
  bigEndian = data[0] == 'M';
  if (TiffGet16(data + 2, bigEndian) != 42) {
    error = kTiffBadHeader;
    return false;
  }
  const uint64_t ifd = TiffGet32(data + 4, bigEndian);
  if (ifd < 8 || ifd + 2 > size) {
    error = HeaderError("directory offset lies outside the file");
    return false;
  }
  const uint32_t count = TiffGet16(data + ifd, bigEndian);
  if (ifd + 2 + uint64_t(count) * 12 > size) {
    error = HeaderError("directory entries run past the end of the file");
    return false;
  }
  entries.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t position = ifd + 2 + size_t(i) * 12;
    const uint8_t* p = data + position;
    entries[i] = {TiffGet16(p, bigEndian), TiffGet16(p + 2, bigEndian), TiffGet32(p + 4, bigEndian),
                  position};
  }

  const File file{data, size, bigEndian};
  for (const TIFDEntry& entry : entries) {
    bool ok = true;
    switch (entry.tag) {
      case 256:
        ok = Scalar(file, entry, imageWidth, error);
        break;
      case 257:
        ok = Scalar(file, entry, imageLength, error);
        break;
      case 258: {
        std::vector<uint32_t> bits;
        ok = Values(file, entry, bits, error);
        if (ok) bitsPerSample = bits[0];
        for (uint32_t b : bits) {
          if (ok && b != bitsPerSample) {
            error = std::string(kTiffReadProblem) + ": samples of different widths";
            ok = false;
          }
        }
        break;
      }
      case 259:
        ok = Scalar(file, entry, compression, error);
        break;
      case 262:
        ok = Scalar(file, entry, photometric, error);
        break;
      case 266:
        ok = Scalar(file, entry, fillOrder, error);
        break;
      case 273:
        ok = Values(file, entry, stripOffsets, error);
        break;
      case 274:
        ok = Scalar(file, entry, orientation, error);
        break;
      case 277:
        ok = Scalar(file, entry, samplesPerPixel, error);
        break;
      case 278:
        ok = Scalar(file, entry, rowsPerStrip, error);
        break;
      case 279:
        ok = Values(file, entry, stripByteCounts, error);
        break;
      case 284:
        ok = Scalar(file, entry, planarConfiguration, error);
        break;
      case 317:
        ok = Scalar(file, entry, predictor, error);
        break;
      case 320:
        ok = Values(file, entry, colorMap, error);
        break;
      case 322:
      case 323:
      case 324:
      case 325:
        hasTiles = true;
        break;
      default:
        break;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace kalvinor
