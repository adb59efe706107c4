// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/bitmap24.h"
#include "common/status.h"

namespace kalvinor {

// Bytes of one row of a 24-bit device-independent bitmap: rows are padded to four bytes.
inline uint32_t AviRowBytes(int width) {
  return (static_cast<uint32_t>(width) * 24 + 31) / 32 * 4;
}

// The largest side a video frame may have: one frame then stays well inside a 1 GB RIFF.
inline constexpr int kAviMaxSide = 16384;

struct AviLimits {
  // Bytes one RIFF may hold before the next 'AVIX' starts (players stop reading plain AVI
  // files at about 1 GB); held to 2 GB, since RIFF sizes and index offsets are 32-bit.
  uint64_t riffBytes = uint64_t{1} << 30;
  // Entries reserved in the header for the OpenDML super index: one per RIFF, so the default
  // holds a terabyte of video at the default RIFF size.
  int superIndexEntries = 1024;
};

// Writes an uncompressed 24-bit AVI with one video stream at 30 frames per second into a
// seekable file: RIFF 'AVI ' with the legacy 'idx1' index, continued past the RIFF limit by
// OpenDML 'AVIX' lists, each indexed by an 'ix00' chunk under the 'indx' super index, so
// long videos play and seek in common players. Every frame is a key frame, stored bottom-up.
class AviWriter {
 public:
  explicit AviWriter(std::FILE* file, const AviLimits& limits = {});

  // Writes the headers for frames of width x height; refused unless both are 1..kAviMaxSide.
  Status Start(int width, int height);
  // Appends one frame of the video's size.
  Status Add(const Bitmap24& frame);
  // Writes the last index and completes every size and count; the file is then a valid AVI.
  Status Finish();

  int Frames() const { return total_; }

 private:
  struct IndexEntry {
    uint64_t offset = 0;  // of the 'ix00' chunk
    uint32_t size = 0;    // with its header
    uint32_t frames = 0;
  };
  Status OpenRiff();
  void CloseRiff();
  // The bytes the open RIFF would hold with `frames` frames and its indexes.
  uint64_t RiffBytesWith(size_t frames) const;
  void Append(const void* data, size_t n);
  void Append(const std::string& bytes) { Append(bytes.data(), bytes.size()); }
  void Patch32(uint64_t at, uint32_t value);

  std::FILE* file_;
  AviLimits limits_;
  bool ok_ = true;
  bool started_ = false;
  bool finished_ = false;
  int width_ = 0, height_ = 0;
  uint32_t imageBytes_ = 0;
  uint64_t pos_ = 0;  // end of the file
  // Header fields completed by Finish.
  uint64_t avihFramesAt_ = 0, strhLengthAt_ = 0, indxAt_ = 0, dmlhFramesAt_ = 0;
  // The open RIFF: where it and its 'movi' list start, and its frames' chunk positions.
  uint64_t riffAt_ = 0, moviAt_ = 0;
  std::vector<uint64_t> chunks_;
  std::vector<IndexEntry> superIndex_;
  int firstRiffFrames_ = 0;
  int total_ = 0;
  std::vector<uint8_t> rows_;  // one frame, bottom-up and padded
};

}  // namespace kalvinor
