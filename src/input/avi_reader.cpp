// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/avi_reader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "common/limits.h"
#include "input/avi_ffmpeg.h"

namespace kalvinor {
namespace {

// Returned by both Read and ReadAviFrames when a frame index lies outside the source.
constexpr const char* kFrameNumberWrong = " Frame number wrong. ";

// Each palette entry takes four bytes, and the palette is grey when the first three bytes of every
// entry agree. An empty palette counts as grey, and a trailing partial entry is ignored.
bool GreyPalette(const std::vector<uint8_t>& palette) {
  for (size_t i = 0; i + 3 < palette.size(); i += 4)
    if (palette[i] != palette[i + 1] || palette[i] != palette[i + 2]) return false;
  return true;
}

// The chunk that holds the picture of frame `local`: itself, or for an empty (dropped) chunk
// the frame the capture program repeated, the nearest earlier one (later at the very start).
int PictureFrame(const std::vector<AviChunkRef>& frames, int local) {
  // With chunk sizes 0, 0, 5, 0, 7, frame 3 shows chunk 2. Frames 0 and 1 have nothing earlier, so
  // they also show chunk 2. The result is -1 only when every chunk is empty.
  for (int i = local; i >= 0; --i)
    if (frames[i].size > 0) return i;
  for (int i = local + 1; i < static_cast<int>(frames.size()); ++i)
    if (frames[i].size > 0) return i;
  return -1;
}

}  // namespace

AviReader::AviReader() = default;
AviReader::~AviReader() = default;

// Each Open first drops the sections, layouts, open file and decoder of the previous source.
Status AviReader::Open(const std::vector<std::string>& files) {
  sections_.clear();
  layouts_.clear();
  active_ = -1;
  file_.reset();
  codec_.reset();
  if (files.empty()) return "no AVI file given";
  if (files.size() > static_cast<size_t>(kMaxAviSections)) {
    return "too many AVI files: at most " + std::to_string(kMaxAviSections) + " form one source";
  }
  int64_t total = 0;
  for (const std::string& path : files) {
    AviFileHandle file;
    AviLayout layout;
    if (Status opened = file.Open(path); !opened.ok()) return opened;
    if (Status parsed = ParseAviLayout(file, layout); !parsed.ok())
      return path + ": " + parsed.reason();
    if (layout.frames.empty()) return path + ": the AVI file holds no frames";
    // Every later file must match the first in width and absolute height. The sign of the height
    // only sets the row order, so it may differ.
    if (!layouts_.empty() &&
        (layout.video.width != layouts_[0].video.width ||
         std::abs(layout.video.height) != std::abs(layouts_[0].video.height))) {
      return path + ": frame size differs from the first AVI file of the source";
    }
    const int count = static_cast<int>(layout.frames.size());
    if (total + count > INT_MAX) return path + ": too many frames in the source";
    // Sections get consecutive global ranges: files of 100 and 50 frames give 0 to 99 and 100 to
    // 149.
    sections_.push_back(
        {path, count, static_cast<int>(total), static_cast<int>(total + count - 1)});
    total += count;
    layouts_.push_back(std::move(layout));
  }
  // The raw classification, the codec name and the frame size all come from the first file's
  // stream and apply to every section.
  const AviVideoFormat& video = layouts_[0].video;
  raw_ = ClassifyAviRawFormat(video);
  codecName_ = FourCCText(video.handler) + FourCCText(video.type);
  info_ = SourceInfo{};
  info_.format = "AVI";
  info_.frames = static_cast<int>(total);
  info_.width = raw_.width;
  info_.height = raw_.height;
  // Status facts: which codec, or that the frames are stored as plain bitmaps.
  info_.note = video.compression == 0 ? "uncompressed " + std::to_string(video.bitCount) + "-bit"
                                      : "codec " + FourCCText(video.compression);
  if (raw_.layout != AviRawLayout::None) {
    info_.bitsPerSample = raw_.BitsPerSample();
    // A stream counts as colour unless its layout is mono or it is a palette stream whose palette
    // is all grey.
    info_.colour =
        !(raw_.Mono() || (raw_.layout == AviRawLayout::Palette8 && GreyPalette(video.palette)));
    return {};
  }
  // A codec stream tells its sample format only by decoding; frame 0 is read now anyway.
  if (Status activated = Activate(0); !activated.ok()) return activated;
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays unused;
  FrameBuffers scratch{bitmap, hiBit, unused};
  bool hi = false;
  const int first = PictureFrame(layouts_[0].frames, 0);
  if (first < 0) return files[0] + ": Failed to read AVI frame: the file holds only empty frames";
  if (Status decoded = DecodeInto(first, info_.width, info_.height, scratch, hi); !decoded.ok())
    return files[0] + ": " + decoded.reason();
  info_.bitsPerSample = codec_->BitsPerSample();
  info_.colour = !codec_->Mono();
  return {};
}

int AviReader::SectionOf(int frame) const {
  // sections_ is ordered by firstFrame, so upper_bound finds the first section that starts after
  // frame, and the one before it holds frame. With starts 0 and 100, frame 100 gives index 1. A
  // negative frame gives -1, so callers check the range first.
  const auto it = std::upper_bound(sections_.begin(), sections_.end(), frame,
                                   [](int f, const AviSectionInfo& s) { return f < s.firstFrame; });
  return static_cast<int>(it - sections_.begin()) - 1;
}

// Only one file is open at a time. Moving to another section reopens the file and, for codec
// streams, creates a new decoder that starts decoding afresh.
Status AviReader::Activate(int section) {
  if (section == active_) return {};
  // Cleared first, so a failed open leaves no section active and the next call tries again.
  active_ = -1;
  codec_.reset();
  file_ = std::make_unique<AviFileHandle>();
  if (Status opened = file_->Open(sections_[section].fileName); !opened.ok()) return opened;
  // Raw streams never get a decoder; DecodeInto takes a null codec_ to mean the raw path.
  if (raw_.layout == AviRawLayout::None) {
    codec_ = std::make_unique<AviCodecDecoder>();
    if (Status opened = codec_->Open(layouts_[section]); !opened.ok()) return opened;
  }
  active_ = section;
  return {};
}

Status AviReader::DecodeInto(int local, int outWidth, int outHeight, FrameBuffers& out,
                             bool& hiBit) {
  // Works on the active section, so Activate must have succeeded first; local is the chunk index
  // within that file.
  const AviLayout& layout = layouts_[active_];
  if (codec_)
    return codec_->Decode(*file_, local, outWidth, outHeight, out.bitmap, out.hiBitFrame, hiBit);
  const AviChunkRef& chunk = layout.frames[local];
  // Only the bytes of the picture are read; a chunk may carry padding behind them.
  const size_t padded = (raw_.rowBytes + 3) & ~size_t{3};
  // With 15-byte rows and a height of 10, at most 160 bytes are read. A shorter chunk is read
  // whole, and DecodeAviRawFrame decides whether its rows are unpadded or the chunk is too short.
  const size_t bytes = std::min<size_t>(chunk.size, padded * static_cast<size_t>(raw_.height));
  chunk_.resize(bytes);
  if (!file_->ReadAt(chunk.offset, chunk_.data(), bytes))
    return "Failed to read AVI frame " + std::to_string(local);
  hiBit = raw_.HiBit();
  return DecodeAviRawFrame(raw_, layout.video, chunk_.data(), bytes, outWidth, outHeight,
                           out.bitmap, out.hiBitFrame);
}

bool AviReader::SetDebayer(bool on, BayerPattern pattern) {
  // Refused for colour streams; otherwise the pattern is stored even when debayering is switched
  // off.
  if (info_.colour) return false;
  debayer = on;
  debayerOptions.pattern = pattern;
  return true;
}

Status AviReader::ApplyDebayer(FrameBuffers& out, const ReadOptions& options, bool& hiBit) {
  // Codec streams ask the decoder. Raw streams count as mono when their layout is mono or their
  // palette is grey, which leaves info_.colour false.
  const bool mono = codec_ ? codec_->Mono() : raw_.Mono() || !info_.colour;
  if (!mono)
    return "a colour mosaic can only be debayered from a grey AVI stream (8, 12 or 16 bits)";
  // The mosaic is reduced to its 8-bit view, as the 16-bit samples cannot follow the colours.
  Bitmap24& bitmap = out.bitmap;
  const size_t pixels = static_cast<size_t>(bitmap.Width()) * bitmap.Height();
  mosaic_.resize(pixels);
  // The mosaic takes byte 1 of each pixel, which holds the grey level in every grey path above.
  for (size_t i = 0; i < pixels; ++i) mosaic_[i] = bitmap.Data()[3 * i + 1];
  if (options.rawDark)
    SubtractRawDark(mosaic_.data(), bitmap.Width(), bitmap.Height(), debayerOptions.pattern,
                    *options.rawDark);
  DebayerOptions conversion = debayerOptions;
  // The debayered picture is written straight back into the bitmap in blue-first order, matching
  // the raw paths.
  conversion.order = ChannelOrder::BGR;
  conversion.colourPass = conversion.colourPass && !options.greenOnly;
  Debayer(mosaic_.data(), bitmap.Width(), bitmap.Height(), conversion, bitmap.Data());
  // The 16-bit samples no longer match the colour picture, so the frame is reported as 8-bit.
  hiBit = false;
  return {};
}

Status AviReader::Read(int frame, const ReadOptions& options, FrameBuffers& out,
                       FrameResult& result) {
  result = FrameResult{};
  if (sections_.empty() || frame < 0 || frame > sections_.back().lastFrame)
    return kFrameNumberWrong;
  const int section = SectionOf(frame);
  if (Status activated = Activate(section); !activated.ok())
    return sections_[section].fileName + ": " + activated.reason();
  const int local = frame - sections_[section].firstFrame;
  const auto& frames = layouts_[section].frames;
  const int picture = PictureFrame(frames, local);
  if (picture < 0) {
    return sections_[section].fileName +
           ": Failed to read AVI frame: the file holds only empty frames";
  }
  // The output size is clamped to the range 1 to the frame size: a maxWidth of 0 gives 1, and one
  // above the frame width gives the full width.
  const int outWidth = std::clamp(options.maxWidth, 1, raw_.width);
  const int outHeight = std::clamp(options.maxHeight, 1, raw_.height);
  bool hiBit = false;
  Status decoded = DecodeInto(picture, outWidth, outHeight, out, hiBit);
  if (decoded.ok() && debayer) decoded = ApplyDebayer(out, options, hiBit);
  if (!decoded.ok()) return sections_[section].fileName + ": " + decoded.reason();
  result.width = outWidth;
  result.height = outHeight;
  result.hiBit = hiBit;
  // dropped follows the requested chunk, while the picture came from the chunk PictureFrame chose.
  result.dropped = frames[local].size == 0;
  return {};
}

std::vector<int> AviRunFrames(const AviReader& reader, int firstFrame) {
  const auto& sections = reader.Sections();
  std::vector<int> frames;
  if (sections.empty() || firstFrame < 0) return frames;
  const int last = std::min(sections.back().lastFrame, kLastFrameIndex);
  for (int frame = firstFrame; frame <= last; ++frame) {
    const AviSectionInfo& section = sections[reader.SectionOf(frame)];
    // Once the local index reaches kAviFramesPerFileLimit, frame jumps to the file's last frame
    // and the loop's increment moves on to the next file. A file of 12000 frames starting at 0
    // gives 0 to 9999, and the run continues at 12000.
    if (frame - section.firstFrame >= kAviFramesPerFileLimit)
      frame = section.lastFrame;  // the rest of this file stays out of the run
    else
      frames.push_back(frame);
  }
  return frames;
}

Status ReadAviFrames(AviReader& reader, int firstFrame, const ReadOptions& options,
                     FrameBuffers& out, const AviFrameCallback& callback, const AviSkipTest& skip) {
  const auto& sections = reader.Sections();
  if (sections.empty() || firstFrame < 0 || firstFrame > sections.back().lastFrame)
    return kFrameNumberWrong;
  for (const int frame : AviRunFrames(reader, firstFrame)) {
    if (skip && skip(frame)) continue;
    FrameResult result;
    if (Status read = reader.Read(frame, options, out, result); !read.ok()) return read;
    // A callback returning false ends the run without an error; a failed read ends it with the
    // read's reason.
    if (!callback(frame, result)) break;
  }
  return {};
}

}  // namespace kalvinor
