// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-made TIFF files and LZW streams for the codec tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kalvinor::tifftest {

constexpr uint16_t kByte = 1;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

struct Entry {
  uint16_t tag;
  uint16_t type;
  std::vector<uint32_t> values;
};

inline void Put(std::string& out, uint32_t value, int bytes, bool bigEndian) {
  for (int i = 0; i < bytes; ++i) {
    const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
    out += static_cast<char>(value >> shift & 255);
  }
}

inline int TypeBytes(uint16_t type) {
  return type == kByte ? 1 : type == kShort ? 2 : 4;
}

// Header, the image data at offset 8, the directory after it, then the longer values.
inline std::string BuildTiff(bool bigEndian, const std::vector<Entry>& entries,
                             const std::string& data) {
  std::string out = bigEndian ? "MM" : "II";
  Put(out, 42, 2, bigEndian);
  const uint32_t ifd = static_cast<uint32_t>(8 + data.size() + data.size() % 2);
  Put(out, ifd, 4, bigEndian);
  out += data;
  out.resize(ifd, '\0');
  std::string extra;
  uint32_t extraOffset = static_cast<uint32_t>(ifd + 2 + entries.size() * 12 + 4);
  Put(out, static_cast<uint32_t>(entries.size()), 2, bigEndian);
  for (const Entry& e : entries) {
    const int size = TypeBytes(e.type);
    Put(out, e.tag, 2, bigEndian);
    Put(out, e.type, 2, bigEndian);
    Put(out, static_cast<uint32_t>(e.values.size()), 4, bigEndian);
    std::string value;
    for (uint32_t v : e.values) Put(value, v, size, bigEndian);
    if (value.size() <= 4) {
      value.resize(4, '\0');
      out += value;
    } else {
      Put(out, extraOffset + static_cast<uint32_t>(extra.size()), 4, bigEndian);
      extra += value;
    }
  }
  Put(out, 0, 4, bigEndian);
  return out + extra;
}

struct Image {
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t bitsPerSample = 8;
  uint32_t samplesPerPixel = 1;
  uint32_t photometric = 1;
  std::string data = {};          // stored as one strip at offset 8
  std::vector<Entry> extra = {};  // appended after the standard entries
  uint32_t compression = 1;
};

inline std::string BuildImage(const Image& image, bool bigEndian = false) {
  std::vector<Entry> entries = {
      {256, kLong, {image.width}},
      {257, kShort, {image.height}},
      {258, kShort, std::vector<uint32_t>(image.samplesPerPixel, image.bitsPerSample)},
      {259, kShort, {image.compression}},
      {262, kShort, {image.photometric}},
      {273, kLong, {8}},
      {277, kShort, {image.samplesPerPixel}},
      {278, kShort, {image.height}},
      {279, kLong, {static_cast<uint32_t>(image.data.size())}},
  };
  entries.insert(entries.end(), image.extra.begin(), image.extra.end());
  return BuildTiff(bigEndian, entries, image.data);
}

// 16-bit samples in the given byte order.
inline std::string Samples16(const std::vector<uint16_t>& values, bool bigEndian = false) {
  std::string out;
  for (uint16_t v : values) Put(out, v, 2, bigEndian);
  return out;
}

// Codes of one width packed most significant bit first.
inline std::string PackCodes(const std::vector<int>& codes, int width = 9) {
  std::string out;
  uint32_t buffer = 0;
  int pending = 0;
  for (int code : codes) {
    buffer = buffer << width | static_cast<uint32_t>(code);
    for (pending += width; pending >= 8; pending -= 8) {
      out += static_cast<char>(buffer >> (pending - 8) & 255);
    }
  }
  if (pending > 0) out += static_cast<char>(buffer << (8 - pending) & 255);
  return out;
}

// A plain LZW encoder as TIFF writers make it: Clear first, the code width growing one entry
// early, and a Clear when the table fills (unless clearWhenFull is false, when the table
// simply stops growing).
inline std::string LzwEncode(const std::string& input, bool clearWhenFull = true) {
  std::string out;
  uint32_t buffer = 0;
  int pending = 0;
  int width = 9;
  const auto emit = [&](int code) {
    buffer = buffer << width | static_cast<uint32_t>(code);
    pending += width;
    while (pending >= 8) {
      out += static_cast<char>(buffer >> (pending - 8) & 255);
      pending -= 8;
    }
  };
  std::map<std::pair<int, uint8_t>, int> table;
  int next = 258;
  emit(256);
  int current = -1;
  for (unsigned char c : input) {
    if (current < 0) {
      current = c;
      continue;
    }
    if (auto it = table.find({current, c}); it != table.end()) {
      current = it->second;
      continue;
    }
    emit(current);
    if (next < 4096) {
      table[{current, c}] = next++;
      if (next == 512 || next == 1024 || next == 2048) ++width;
    }
    if (clearWhenFull && next == 4094) {
      emit(256);
      table.clear();
      next = 258;
      width = 9;
    }
    current = c;
  }
  if (current >= 0) emit(current);
  if (next + 1 == 512 || next + 1 == 1024 || next + 1 == 2048) ++width;
  emit(257);
  if (pending > 0) out += static_cast<char>(buffer << (8 - pending) & 255);
  return out;
}

}  // namespace kalvinor::tifftest
