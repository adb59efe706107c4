// SPDX-License-Identifier: GPL-3.0-or-later
#include "tiff/tiff_ifd.h"

namespace kalvinor {

namespace {

// Parses the header and the first image file directory of a TIFF file held in memory. TIFD::Read
// checks the byte-order mark, the magic number 42 and the directory bounds. It then copies every
// 12-byte entry and reads the values of the tags it knows into its fields. Values and Scalar
// decode BYTE, SHORT and LONG values, either from the entry itself or from their offset, after
// bounds checks. Absent tags keep the defaults from TIFD{}, and a later duplicate entry overwrites
// an earlier one.
constexpr uint16_t kTypeByte = 1;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

// Any other type yields 0, which Values rejects for every tag it is asked to read.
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

Status Values(const File& file, const TIFDEntry& entry, std::vector<uint32_t>& values) {
  const size_t typeSize = TypeSize(entry.type);
  // A zero count is rejected too, so Scalar's values[0] always exists.
  if (typeSize == 0 || entry.count == 0) {
    return HeaderError("tag " + std::to_string(entry.tag) + " has an unusable value");
  }
  const uint64_t bytes = uint64_t(entry.count) * typeSize;
  // Values that fit in four bytes sit in the entry's value field at position + 8. Read has already
  // checked that every entry lies inside the file.
  uint64_t offset = entry.position + 8;
  if (bytes > 4) {
    // Longer values are found at the offset held in that same field; three SHORTs (6 bytes) are
    // already stored out of line.
    offset = TiffGet32(file.data + entry.position + 8, file.bigEndian);
    if (offset > file.size || bytes > file.size - offset) {
      return HeaderError("values of tag " + std::to_string(entry.tag) + " lie outside the file");
    }
  }
  const uint8_t* p = file.data + offset;
  values.resize(entry.count);
  for (uint32_t i = 0; i < entry.count; ++i, p += typeSize) {
    values[i] = typeSize == 1   ? *p
                : typeSize == 2 ? TiffGet16(p, file.bigEndian)
                                : TiffGet32(p, file.bigEndian);
  }
  return {};
}

// The first value of a tag that may also carry more.
Status Scalar(const File& file, const TIFDEntry& entry, uint32_t& value) {
  std::vector<uint32_t> values;
  if (Status read = Values(file, entry, values); !read.ok()) return read;
  value = values[0];
  return {};
}

}  // namespace

Status TIFD::Read(const uint8_t* data, size_t size) {
  *this = TIFD{};
  if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))) {
    return kTiffBadHeader;
  }
  bigEndian = data[0] == 'M';
  if (TiffGet16(data + 2, bigEndian) != 42) return kTiffBadHeader;
  const uint64_t ifd = TiffGet32(data + 4, bigEndian);
  // The directory cannot overlap the 8-byte header, and its 2-byte entry count must lie inside the
  // file.
  if (ifd < 8 || ifd + 2 > size) return HeaderError("directory offset lies outside the file");
  const uint32_t count = TiffGet16(data + ifd, bigEndian);
  // Each entry is 12 bytes: tag, type, count and a 4-byte value or offset.
  if (ifd + 2 + uint64_t(count) * 12 > size) {
    return HeaderError("directory entries run past the end of the file");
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
    Status read;
    switch (entry.tag) {
      case 256:
        read = Scalar(file, entry, imageWidth);
        break;
      case 257:
        read = Scalar(file, entry, imageLength);
        break;
      case 258: {
        std::vector<uint32_t> bits;
        read = Values(file, entry, bits);
        if (read.ok()) bitsPerSample = bits[0];
        // Every sample must have the same width as the first; for example, 8,8,16 fails with the
        // read-problem message rather than the header one.
        for (uint32_t b : bits) {
          if (read.ok() && b != bitsPerSample)
            read = std::string(kTiffReadProblem) + ": samples of different widths";
        }
        break;
      }
      case 259:
        read = Scalar(file, entry, compression);
        break;
      case 262:
        read = Scalar(file, entry, photometric);
        break;
      case 266:
        read = Scalar(file, entry, fillOrder);
        break;
      case 273:
        read = Values(file, entry, stripOffsets);
        break;
      case 274:
        read = Scalar(file, entry, orientation);
        break;
      case 277:
        read = Scalar(file, entry, samplesPerPixel);
        break;
      case 278:
        read = Scalar(file, entry, rowsPerStrip);
        break;
      case 279:
        read = Values(file, entry, stripByteCounts);
        break;
      case 284:
        read = Scalar(file, entry, planarConfiguration);
        break;
      case 317:
        read = Scalar(file, entry, predictor);
        break;
      case 320:
        read = Values(file, entry, colorMap);
        break;
      // Tile tags are only noted; ChooseLayout then refuses the image.
      case 322:
      case 323:
      case 324:
      case 325:
        hasTiles = true;
        break;
      default:
        break;
    }
    if (!read.ok()) return read;
  }
  return {};
}

}  // namespace kalvinor
