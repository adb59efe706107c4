// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/avi_raw.h"
#include "input/avi_riff.h"
#include "input/debayer.h"
#include "input/frame_reader.h"

namespace kalvinor {

class AviCodecDecoder;

// One file of a source of several AVI files, with the global indices of its frames.
struct AviSectionInfo {
  std::string fileName;
  int frameCount = 0;
  int firstFrame = 0;
  int lastFrame = 0;
};

// At most this many frames of one file take part in a loop.
inline constexpr int kAviFramesPerFileLimit = 10000;

// Reads one or several AVI files as one source: global frame g lies in the section whose
// range holds it. Uncompressed, grey, camera-raw and 12/16/48-bit frames are read from the
// file directly; everything else goes through libavcodec. An empty chunk is a frame the capture
// program dropped: it is delivered as the frame before it, flagged `dropped`.
class AviReader : public FrameReader {
 public:
  AviReader();
  ~AviReader() override;
  AviReader(const AviReader&) = delete;
  AviReader& operator=(const AviReader&) = delete;

  Status Open(const std::vector<std::string>& files) override;
  SourceInfo Info() const override { return info_; }
  Status Read(int frame, const ReadOptions& options, FrameBuffers& out,
              FrameResult& result) override;
  // Grey streams only: a colour stream is no mosaic.
  bool SetDebayer(bool on, BayerPattern pattern) override;
  bool Debayers() const override { return debayer; }

  const std::vector<AviSectionInfo>& Sections() const { return sections_; }
  int SectionOf(int frame) const;
  // The first file's stream handler and stream type, e.g. "Y800vids".
  const std::string& CodecName() const { return codecName_; }
  // The frames carry more than 8 bits per sample (captions read "HI-AVI").
  bool HiBitAvi() const { return info_.bitsPerSample > 8; }
  bool IndexRebuilt(int section) const { return layouts_[section].indexRebuilt; }

  // Raw colour mosaics: each frame is read as grey samples, loses the raw dark where the options
  // carry one, and is debayered (to 8 bits).
  bool debayer = false;
  DebayerOptions debayerOptions;

 private:
  Status Activate(int section);
  Status DecodeInto(int local, int outWidth, int outHeight, FrameBuffers& out, bool& hiBit);
  Status ApplyDebayer(FrameBuffers& out, const ReadOptions& options, bool& hiBit);

  std::vector<AviSectionInfo> sections_;
  std::vector<AviLayout> layouts_;
  AviRawFormat raw_;
  SourceInfo info_;
  std::string codecName_;
  int active_ = -1;
  std::unique_ptr<AviFileHandle> file_;
  std::unique_ptr<AviCodecDecoder> codec_;
  std::vector<uint8_t> chunk_;
  std::vector<uint8_t> mosaic_;
};

// Called with each global frame index and what was read; returning false stops the loop.
using AviFrameCallback = std::function<bool(int frame, const FrameResult& result)>;
// Frames for which this returns true are passed over without reading (excluded frames).
using AviSkipTest = std::function<bool(int frame)>;

// The frames a run reads from `firstFrame` on, in order: up to the last frame of the source or
// global index 10000, and no more than 10000 frames of any one file.
std::vector<int> AviRunFrames(const AviReader& reader, int firstFrame);

// Decodes the run's frames (AviRunFrames) into `out` and hands each to `callback`. Fails with a
// one-line reason when a frame cannot be read.
Status ReadAviFrames(AviReader& reader, int firstFrame, const ReadOptions& options,
                     FrameBuffers& out, const AviFrameCallback& callback,
                     const AviSkipTest& skip = {});

}  // namespace kalvinor
