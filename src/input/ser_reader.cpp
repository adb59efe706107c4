// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/ser_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/limits.h"

namespace kalvinor {
namespace {

// Offsets are worked out as uint64_t and cast to off_t for pread, so a narrower off_t would
// silently cut frame positions beyond its range.
static_assert(sizeof(off_t) >= 8, "SER captures pass 4 GB: build with 64-bit file offsets");

// Rows and pixels of frame 0 looked at to settle the byte order and the display range.
constexpr int kProbeRows = 64;
// From each of up to 64 rows spread evenly down frame 0, a segment of up to 1024 pixels centred in
// the row is read.
constexpr int kProbePixels = 1024;

// Assembles the four bytes least significant first. A field with its top bit set becomes negative
// as int32_t and then fails the range checks in Open.
int32_t LittleEndian32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}

// pread may deliver fewer bytes than asked and does not move the file position, so the loop
// advances buffer and offset itself. EINTR is retried. An error or end of file (n == 0) before all
// bytes arrive returns false instead of looping forever.
bool PreadAll(int fd, uint8_t* buffer, size_t bytes, uint64_t offset) {
  while (bytes > 0) {
    const ssize_t n = ::pread(fd, buffer, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer += n;
    bytes -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// The high-bit sample: the value widened to 16 bits.
inline uint16_t HighBitSample(uint32_t value, int widen) {
  // The clamp is needed because the display range comes from frame 0 only. With widen 4, a later
  // sample of 5000 gives 80000 and is held at 65535, while 4095 gives 65520.
  return static_cast<uint16_t>(std::min<uint32_t>(65535u, value << widen));
}

// The first note is taken as it is; later ones are appended after "; ".
void AddNote(std::string& note, const std::string& text) {
  note += note.empty() ? text : "; " + text;
}

}  // namespace

// The fields sit at fixed positions from 14 to 41, so bytes must hold at least 42 bytes; Open
// passes the whole kSerHeaderSize-byte header.
SerHeader ParseSerHeader(const uint8_t* bytes) {
  SerHeader header;
  header.cameraId = LittleEndian32(bytes + 14);
  header.colourId = LittleEndian32(bytes + 18);
  header.byteOrderFlag = LittleEndian32(bytes + 22);
  header.width = LittleEndian32(bytes + 26);
  header.height = LittleEndian32(bytes + 30);
  header.pixelDepth = LittleEndian32(bytes + 34);
  header.frameCount = LittleEndian32(bytes + 38);
  return header;
}

// For example, a 1920 × 1080 16-bit mono frame is 4,147,200 bytes, so frame 2000 starts at
// 8,294,400,178, far past what 32 bits hold.
uint64_t SerFrameOffset(uint64_t frameBytes, int frame) {
  return kSerHeaderSize + frameBytes * static_cast<uint64_t>(frame);
}

// Identifier 9 and every identifier outside 8..11 give GR. That pattern only matters when
// debayering is on.
BayerPattern SerBayerPattern(int colourId) {
  switch (colourId) {
    case 8:
      return BayerPattern::RG;
    case 10:
      return BayerPattern::GB;
    case 11:
      return BayerPattern::BG;
    default:
      return BayerPattern::GR;
  }
}

// Copying is deleted, so this reader is the only owner of the descriptor.
SerReader::~SerReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool SerReader::IsMosaic() const {
  return header_.colourId >= kSerBayerFirst && header_.colourId <= kSerBayerLast;
}

// Three-channel files are refused and nothing is changed. Any single-channel file, mono included,
// may be debayered.
bool SerReader::SetDebayer(bool on, BayerPattern pattern) {
  if (channels_ != 1) return false;
  debayer = on;
  debayerOptions.pattern = pattern;
  return true;
}

// The descriptor, header and info are cleared first, so after a failed Open no file is held and
// Read answers "no SER file is open".
Status SerReader::Open(const std::vector<std::string>& files) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  header_ = SerHeader{};
  info_ = SourceInfo{};
  if (files.size() != 1)
    return "a SER source is one file, " + std::to_string(files.size()) + " given";
  path_ = files.front();
  // O_CLOEXEC keeps the descriptor out of any child process.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  // The reason is built before close runs, so that strerror still sees the errno of the failing
  // call.
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    const std::string reason = path_ + ": cannot open (" + std::strerror(errno) + ")";
    if (fd >= 0) ::close(fd);
    return reason;
  }
  fd_ = fd;
  // Every later failure goes through here, which closes the file and puts the path in front of the
  // reason.
  const auto fail = [&](const std::string& reason) -> Status {
    ::close(fd_);
    fd_ = -1;
    return path_ + ": " + reason;
  };
  // Directories, pipes and devices are refused, because their st_size says nothing about the
  // frames they hold.
  if (!S_ISREG(status.st_mode)) return fail("not a file");
  const uint64_t fileBytes = static_cast<uint64_t>(status.st_size);
  uint8_t headerBytes[kSerHeaderSize];
  // The size is checked before reading, so a file shorter than the header never reaches pread.
  if (fileBytes < kSerHeaderSize || !PreadAll(fd_, headerBytes, kSerHeaderSize, 0)) {
    return fail("SER header cut short (" + std::to_string(fileBytes) + " bytes)");
  }
  header_ = ParseSerHeader(headerBytes);
  const SerHeader& h = header_;

  // Identifiers 0..11 are single-channel (mono and mosaics). Negative identifiers and 12..99 fall
  // through to the error.
  if (h.colourId >= 0 && h.colourId <= kSerBayerLast) {
    channels_ = 1;
  } else if (h.colourId == kSerRgb || h.colourId == kSerBgr) {
    channels_ = 3;
  } else {
    return fail("unknown SER colour identifier " + std::to_string(h.colourId));
  }
  if (h.pixelDepth < 1 || h.pixelDepth > 16) {
    return fail("unsupported SER pixel depth " + std::to_string(h.pixelDepth));
  }
  // Depths 9..16 are stored in two bytes per sample.
  bytesPerSample_ = h.pixelDepth > 8 ? 2 : 1;
  // The product is formed in 64 bits, so even two 65536 sides cannot overflow before the
  // comparison with kMaxStoredPixels.
  if (h.width < 1 || h.height < 1 || h.width > kSerMaxSide || h.height > kSerMaxSide ||
      int64_t{h.width} * h.height > kMaxStoredPixels) {
    return fail("unusable SER frame size " + std::to_string(h.width) + " x " +
                std::to_string(h.height));
  }
  if (h.frameCount < 1) {
    return fail("SER header names " + std::to_string(h.frameCount) + " frames");
  }
  // For example, 640 × 480 RGB at 12 bits gives 640·480·3·2 = 1,843,200 bytes.
  frameBytes_ = uint64_t(h.width) * uint64_t(h.height) * channels_ * bytesPerSample_;
  // The integer division drops a partly written last frame. The subtraction cannot wrap, because
  // the size was checked against the header above.
  const uint64_t framesPresent = (fileBytes - kSerHeaderSize) / frameBytes_;
  if (framesPresent == 0) return fail("SER file holds no complete frame");

  info_.format = "SER";
  info_.width = h.width;
  info_.height = h.height;
  info_.bitsPerSample = h.pixelDepth;
  info_.colour = channels_ == 3 || IsMosaic();
  // An aborted capture leaves the header's count above what was written: keep what is there.
  info_.frames = static_cast<int>(std::min<uint64_t>(uint64_t(h.frameCount), framesPresent));
  // For example, a header naming 1000 frames in a file that holds 812 gives info_.frames 812 and a
  // note.
  if (uint64_t(h.frameCount) > framesPresent) {
    AddNote(info_.note, "SER: header names " + std::to_string(h.frameCount) +
                            " frames, file holds " + std::to_string(info_.frames));
  }
  // This must come after the size checks: the probe reads frame 0 and relies on channels_,
  // bytesPerSample_ and fd_ being set.
  DecideByteOrderAndRange();
  // Each Open resets debayering to what the file's identifier implies, discarding changes made for
  // a previous file.
  debayer = IsMosaic();
  debayerOptions = DebayerOptions{};
  debayerOptions.pattern = SerBayerPattern(h.colourId);
  return {};
}

// For example, a 12-bit file with displayShift_ 12 gives 1/16: one step on the 16-bit scale is a
// sixteenth of a stored unit.
float SerReader::RawDarkScale() const {
  // The samples' own scale: 8-bit ones read as bytes, deeper ones widen to the 16-bit scale.
  return bytesPerSample_ == 1 ? 1.f / kHiBitPerByte : 1.f / float(1 << (16 - displayShift_));
}

void SerReader::DecideByteOrderAndRange() {
  const SerHeader& h = header_;
  const int rows = std::min(h.height, kProbeRows);
  const int pixels = std::min(h.width, kProbePixels);
  const size_t pixelBytes = size_t(channels_) * bytesPerSample_;
  const size_t segmentSamples = size_t(pixels) * channels_;
  const size_t segmentBytes = size_t(pixels) * pixelBytes;
  std::vector<uint8_t> probe(segmentBytes * rows, 0);
  for (int i = 0; i < rows; ++i) {
    const uint64_t y = uint64_t(i) * uint64_t(h.height) / uint64_t(rows);
    // The segment is centred in the row: width 1920 and 1024 pixels start it at pixel 448.
    const uint64_t offset =
        kSerHeaderSize + (y * uint64_t(h.width) + uint64_t(h.width - pixels) / 2) * pixelBytes;
    // Open checked that frame 0 lies within the file; a failed read leaves zeros, which decide
    // nothing.
    PreadAll(fd_, probe.data() + i * segmentBytes, segmentBytes, offset);
  }
  const size_t count = segmentSamples * rows;
  // With swap the first stored byte is the high one; without it the samples are read
  // little-endian.
  const auto sample = [&](size_t i, bool swap) -> uint32_t {
    if (bytesPerSample_ == 1) return probe[i];
    const uint32_t first = probe[2 * i], second = probe[2 * i + 1];
    return swap ? first << 8 | second : second << 8 | first;
  };

  // Only a flag of exactly 1 counts as declaring exchanged bytes; any other value means
  // little-endian.
  const bool declared = bytesPerSample_ == 2 && h.byteOrderFlag == 1;
  swapBytes_ = declared;
  if (bytesPerSample_ == 2) {
    // Below 16 bits only one order may keep every sample under 2^depth.
    bool settled = false;
    // A 12-bit value 0x0ABC read in the wrong order becomes 0xBC0A = 48138, which is not below
    // 4096. The data decide only when exactly one order has no sample at or over the limit.
    if (h.pixelDepth < 16) {
      const uint32_t limit = 1u << h.pixelDepth;
      size_t overDeclared = 0, overOther = 0;
      for (size_t i = 0; i < count; ++i) {
        overDeclared += sample(i, declared) >= limit;
        overOther += sample(i, !declared) >= limit;
      }
      settled = (overDeclared == 0) != (overOther == 0);
      if (settled) swapBytes_ = overDeclared == 0 ? declared : !declared;
    }
    // Otherwise the wrong order puts the noisy low byte on top: neighbouring samples of one
    // colour then differ far more. Only a clear verdict overrides the flag.
    if (!settled) {
      // The step pairs samples of one colour: 2 in a mosaic, 3 in RGB, and 1 in mono files.
      const size_t step = IsMosaic() ? 2 : size_t(channels_);
      uint64_t roughDeclared = 0, roughOther = 0;
      for (int r = 0; r < rows; ++r) {
        const size_t base = size_t(r) * segmentSamples;
        // The bound keeps each neighbour within the same row's segment, so the last samples of one
        // row are never compared with the next row.
        for (size_t j = 0; j + step < segmentSamples; ++j) {
          roughDeclared +=
              std::abs(int(sample(base + j, declared)) - int(sample(base + j + step, declared)));
          roughOther +=
              std::abs(int(sample(base + j, !declared)) - int(sample(base + j + step, !declared)));
        }
      }
      // The other order must be less than half as rough as the declared one before it wins.
      if (roughOther * 2 < roughDeclared) swapBytes_ = !declared;
    }
    if (swapBytes_ != declared) {
      AddNote(info_.note, "SER: byte order taken from the data (header flag disagrees)");
    }
  }

  // The highest probed sample widens the range: at depth 12 a highest of 5000 raises the shift to
  // 13 (8192). A highest of exactly 4096 keeps 12. The shift never goes beyond 16.
  uint32_t highest = 0;
  for (size_t i = 0; i < count; ++i) highest = std::max(highest, sample(i, swapBytes_));
  displayShift_ = h.pixelDepth;
  while ((1u << displayShift_) < highest && displayShift_ < 16) ++displayShift_;
  const double range = double(1u << displayShift_);
  // The table has an entry for every storable value (256 or 65536), so lut[v] is always in range.
  displayLut_.resize(size_t(1) << (8 * bytesPerSample_));
  for (size_t v = 0; v < displayLut_.size(); ++v) {
    // For example, with range 4096, v = 2048 gives 127 and v = 4095 gives 255; values above the
    // range clamp to 255.
    const double shown = std::nearbyint(v / (range + 1) * 255);
    displayLut_[v] = static_cast<uint8_t>(std::clamp(shown, 0.0, 255.0));
  }
}

// Reads the top-left width × height of the frame. At full width the rows are contiguous and one
// read suffices; otherwise each row is read at the stored stride. For example, 6000 stored 16-bit
// mono pixels cut to 4096 gives 8192 bytes per row, read at steps of 12000 bytes.
Status SerReader::ReadRows(int frame, int width, int height) {
  const size_t pixelBytes = size_t(channels_) * bytesPerSample_;
  const uint64_t storedRow = uint64_t(header_.width) * pixelBytes;
  const size_t row = size_t(width) * pixelBytes;
  raw_.resize(row * height);
  const uint64_t offset = SerFrameOffset(frameBytes_, frame);
  bool ok = true;
  if (width == header_.width) {
    ok = PreadAll(fd_, raw_.data(), raw_.size(), offset);
  } else {
    for (int y = 0; y < height && ok; ++y) {
      ok = PreadAll(fd_, raw_.data() + y * row, row, offset + uint64_t(y) * storedRow);
    }
  }
  // Open counted only complete frames, so a failed read here means the file shrank afterwards.
  if (!ok) {
    return path_ + ": SER frame " + std::to_string(frame) +
           " cannot be read (the file is shorter than when it was opened)";
  }
  return {};
}

// fetch(p, c) gives channel c (0 red, 1 green, 2 blue) of pixel p. The buffers are reallocated
// only when the size changes, and hiBitFrame is written only for two-byte files.
template <int channels, typename Fetch>
void SerReader::Deliver(const Fetch& fetch, int width, int height, FrameBuffers& out) const {
  out.bitmap.Resize(width, height);
  if (out.floatFrame.Columns() != width || out.floatFrame.Rows() != height) {
    out.floatFrame.Create(width, height);
  }
  const bool hiBit = bytesPerSample_ == 2;
  if (hiBit && (!out.hiBitFrame.Allocated() || out.hiBitFrame.Width() != width ||
                out.hiBitFrame.Height() != height)) {
    out.hiBitFrame.Allocate(width, height);
  }
  const int widen = 16 - displayShift_;
  const uint8_t* lut = displayLut_.data();
  for (int y = 0; y < height; ++y) {
    uint8_t* bgr = out.bitmap.Row(y);
    float* real = out.floatFrame.Row(y);
    uint16_t* high = hiBit ? out.hiBitFrame.Row(y) : nullptr;
    for (int x = 0; x < width; ++x) {
      const size_t p = size_t(y) * width + x;
      if constexpr (channels == 1) {
        const uint16_t v = fetch(p, 0);
        // Grey goes into all three bytes of the bitmap.
        bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = lut[v];
        real[x] = v;
        if (high) high[3 * x] = high[3 * x + 1] = high[3 * x + 2] = HighBitSample(v, widen);
      } else {
        const uint16_t r = fetch(p, 0), g = fetch(p, 1), b = fetch(p, 2);
        // The bitmap holds blue, green and red in that order.
        bgr[3 * x] = lut[b];
        bgr[3 * x + 1] = lut[g];
        bgr[3 * x + 2] = lut[r];
        real[x] = g;
        if (high) {
          high[3 * x] = HighBitSample(r, widen);
          high[3 * x + 1] = HighBitSample(g, widen);
          high[3 * x + 2] = HighBitSample(b, widen);
        }
      }
    }
  }
}

// result is written only after delivery succeeds; on any earlier failure it keeps what the caller
// passed in.
Status SerReader::Read(int frame, const ReadOptions& options, FrameBuffers& out,
                       FrameResult& result) {
  if (fd_ < 0) return "no SER file is open";
  if (frame < 0 || frame >= info_.frames) {
    return path_ + ": SER frame " + std::to_string(frame) + " does not exist (frames 0.." +
           std::to_string(info_.frames - 1) + ")";
  }
  if (options.maxWidth < 1 || options.maxHeight < 1) return "frame size limit must be positive";
  const int width = std::min(header_.width, options.maxWidth);
  const int height = std::min(header_.height, options.maxHeight);
  if (Status read = ReadRows(frame, width, height); !read.ok()) return read;

  // A generic lambda, so each sample function below gets its own instantiation and the byte order
  // is not tested per sample.
  const auto deliverWith = [&](const auto& sample) {
    if (debayer) {
      const size_t pixels = size_t(width) * height;
      // The maximum is the full range of the stored type, not of the declared depth.
      const uint16_t maxValue = bytesPerSample_ == 1 ? 255 : 65535;
      // Green alone of an 8-bit mosaic is read straight from the stored bytes.
      const bool greenFromBytes = options.greenOnly && bytesPerSample_ == 1 && !options.rawDark;
      if (!greenFromBytes) {
        mosaic_.resize(pixels);
        for (size_t i = 0; i < pixels; ++i) mosaic_[i] = sample(i);
        // The dark is subtracted from the mosaic before debayering, converted to the file's own
        // scale.
        if (options.rawDark)
          SubtractRawDark(mosaic_.data(), width, height, maxValue, debayerOptions.pattern,
                          *options.rawDark, RawDarkScale());
      }
      if (options.greenOnly) {
        // Delivered as grey: what is measured of a mosaic is its green.
        colour_.resize(pixels);
        if (greenFromBytes) {
          DebayerGreen(raw_.data(), width, height, debayerOptions.pattern, colour_.data());
        } else {
          DebayerGreen(mosaic_.data(), width, height, maxValue, debayerOptions.pattern,
                       colour_.data());
        }
        Deliver<1>([&](size_t p, int) { return colour_[p]; }, width, height, out);
        return;
      }
      colour_.resize(pixels * 3);
      // A copy, so the member options keep their order. RGB makes c = 0 the red channel, as
      // Deliver expects.
      DebayerOptions rgbOptions = debayerOptions;
      rgbOptions.order = ChannelOrder::RGB;
      Debayer(mosaic_.data(), width, height, maxValue, rgbOptions, colour_.data());
      Deliver<3>([&](size_t p, int c) { return colour_[p * 3 + c]; }, width, height, out);
    } else if (channels_ == 3) {
      // In BGR files channel c is stored at 2 − c, so fetch still gives red at c = 0.
      const bool bgr = header_.colourId == kSerBgr;
      Deliver<3>([&](size_t p, int c) { return sample(p * 3 + (bgr ? 2 - c : c)); }, width, height,
                 out);
    } else {
      Deliver<1>([&](size_t p, int) { return sample(p); }, width, height, out);
    }
  };
  // raw_ is not resized after this point, so the captured pointer stays valid through delivery.
  const uint8_t* raw = raw_.data();
  if (bytesPerSample_ == 1) {
    deliverWith([raw](size_t i) -> uint16_t { return raw[i]; });
  } else if (swapBytes_) {
    deliverWith([raw](size_t i) -> uint16_t { return uint16_t(raw[2 * i] << 8 | raw[2 * i + 1]); });
  } else {
    deliverWith([raw](size_t i) -> uint16_t { return uint16_t(raw[2 * i + 1] << 8 | raw[2 * i]); });
  }

  result = FrameResult{};
  result.width = width;
  result.height = height;
  result.hiBit = bytesPerSample_ == 2;
  result.floatData = true;
  return {};
}

}  // namespace kalvinor
