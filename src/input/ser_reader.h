// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/debayer.h"
#include "input/frame_reader.h"

namespace kalvinor {

inline constexpr int kSerHeaderSize = 178;

// Colour identifiers of the SER header that this reader understands: 0..7 mono, 8..11 colour
// mosaics, 100 and 101 three samples per pixel.
inline constexpr int kSerBayerFirst = 8;
inline constexpr int kSerBayerLast = 11;
inline constexpr int kSerRgb = 100;
inline constexpr int kSerBgr = 101;

// Largest width or height accepted from a header; frames are cut to the processing limit when
// read, this only keeps the size arithmetic far from overflow.
inline constexpr int kSerMaxSide = 1 << 16;

// The fields of the fixed header the reader uses, as stored.
struct SerHeader {
  int32_t cameraId = 0;
  int32_t colourId = 0;
  int32_t byteOrderFlag = 0;  // 1: 16-bit samples have their two bytes exchanged
  int32_t width = 0;
  int32_t height = 0;
  int32_t pixelDepth = 0;  // significant bits per sample
  int32_t frameCount = 0;
};

// Parses the first kSerHeaderSize bytes (little-endian integers).
SerHeader ParseSerHeader(const uint8_t* bytes);

// Byte position of frame n; 64-bit, since captures routinely pass 4 GB.
uint64_t SerFrameOffset(uint64_t frameBytes, int frame);

// Colour identifier 8..11 to its mosaic arrangement (RG, GR, GB, BG).
BayerPattern SerBayerPattern(int colourId);

// A SER capture. Samples go to floatFrame as reals (the mono samples, or the green channel of a
// colour frame); files deeper than 8 bits also fill hiBitFrame on the program's high-bit scale.
// The working bitmap is scaled by one display range for the whole file, 2^depth, widened to the
// next power of two above the brightest sample of frame 0 when the samples overrun the depth,
// so that frames of one capture never jump in brightness against each other.
// The byte order of 16-bit samples is taken from the data where the data are unambiguous,
// because many capture programs write the flag the other way round.
class SerReader : public FrameReader {
 public:
  SerReader() = default;
  ~SerReader() override;
  SerReader(const SerReader&) = delete;
  SerReader& operator=(const SerReader&) = delete;

  Status Open(const std::vector<std::string>& files) override;
  SourceInfo Info() const override { return info_; }
  Status Read(int frame, const ReadOptions& options, FrameBuffers& out,
              FrameResult& result) override;
  // Any single-channel file: some capture programs label a mosaic as mono.
  bool SetDebayer(bool on, BayerPattern pattern) override;
  bool Debayers() const override { return debayer; }

  const SerHeader& Header() const { return header_; }
  bool IsMosaic() const;
  // 8 or 16: the depth the open dialog reports.
  int SerDepth() const { return header_.pixelDepth > 8 ? 16 : 8; }
  // Whether 16-bit samples are read with their bytes exchanged (after checking the data).
  bool SwapsBytes() const { return swapBytes_; }

  // Mosaic files are debayered with the file's arrangement unless the user changes these after
  // Open, after losing the raw dark the read options carry. The channel order of the options is
  // the reader's own business and is ignored.
  bool debayer = false;
  DebayerOptions debayerOptions;

 private:
  Status ReadRows(int frame, int width, int height);
  void DecideByteOrderAndRange();
  // What one step of the dark (16-bit scale) is in this file's samples.
  float RawDarkScale() const;
  template <int channels, typename Fetch>
  void Deliver(const Fetch& fetch, int width, int height, FrameBuffers& out) const;

  std::string path_;
  int fd_ = -1;
  SerHeader header_;
  SourceInfo info_;
  int bytesPerSample_ = 1;
  int channels_ = 1;
  uint64_t frameBytes_ = 0;
  bool swapBytes_ = false;
  int displayShift_ = 8;  // log2 of the display range
  std::vector<uint8_t> displayLut_;
  std::vector<uint8_t> raw_;      // the rows of the current frame as stored, cut to size
  std::vector<uint16_t> mosaic_;  // a mosaic frame before debayering
  std::vector<uint16_t>
      colour_;  // its debayered samples (red, green, blue; green alone while aligning)
};

}  // namespace kalvinor
