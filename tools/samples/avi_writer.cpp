// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/avi_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/atomic_file.h"
#include "samples/still_writers.h"

namespace kalvinor::samples {
namespace {

// Writes the file twice over: a dry pass with no file learns every list size and chunk position,
// the real pass then writes headers and indexes that point forward with those values.
class Emitter {
 public:
  // The dry pass passes nullptr here, so Bytes only counts positions and Begin records sizes
  // instead of reading them.
  explicit Emitter(std::FILE* file) : file_(file) {}
  // Switches to the real file and rewinds the position and slot counter but keeps sizes_, so the
  // real pass must call Begin and End in exactly the dry pass's order for each slot to get its
  // measured size.
  void Real(std::FILE* file) {
    file_ = file;
    pos_ = 0;
    nextSlot_ = 0;
  }
  bool Dry() const { return file_ == nullptr; }
  bool Ok() const { return ok_; }
  uint64_t Pos() const { return pos_; }

  // The position advances even in the dry pass or after a failed write, so offsets stay the same
  // in both passes; ok_ keeps the first failure.
  void Bytes(const void* data, size_t n) {
    if (file_ && ok_) ok_ = std::fwrite(data, 1, n, file_) == n;
    pos_ += n;
  }
  // Writes in blocks of at most 256 bytes: for example, n = 600 writes 256, 256, then 88.
  void Zeros(size_t n) {
    static const uint8_t kZero[256] = {};
    for (; n > 0; n -= std::min(n, sizeof kZero)) Bytes(kZero, std::min(n, sizeof kZero));
  }
  // Little-endian, low byte first, as are U32 and U64.
  void U16(uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Bytes(b, 2);
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  void U64(uint64_t v) {
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
  }
  void Tag(const char* id) { Bytes(id, 4); }

  // A chunk (or a RIFF/LIST with its type) whose size the dry pass measures.
  void Begin(const char* id, const char* listType = nullptr) {
    // The size field counts from just after itself, so a RIFF or LIST size includes its four-byte
    // type.
    Tag(id);
    if (Dry()) sizes_.push_back(0);
    const size_t slot = nextSlot_++;
    // In the dry pass this writes 0. In the real pass it writes the size measured by the matching
    // dry-pass Begin.
    U32(static_cast<uint32_t>(sizes_[slot]));
    open_.push_back({slot, pos_});
    if (listType) Tag(listType);
  }
  // The stored size leaves out the pad byte: a chunk that ends 41 bytes after its size field
  // records 41, then gets one zero byte so the next chunk starts on an even offset.
  void End() {
    const auto [slot, start] = open_.back();
    open_.pop_back();
    if (Dry()) sizes_[slot] = pos_ - start;
    if ((pos_ - start) & 1) Zeros(1);
  }

 private:
  std::FILE* file_;
  uint64_t pos_ = 0;
  bool ok_ = true;
  // One entry per Begin, in call order, filled in by End during the dry pass.
  std::vector<uint64_t> sizes_;
  size_t nextSlot_ = 0;
  // The stack of open chunks: each holds its slot and the position just after its size field.
  std::vector<std::pair<size_t, uint64_t>> open_;
};

struct Plan {
  explicit Plan(const AviSampleSpec& s) : spec(s) {}
  const AviSampleSpec& spec;
  int bits = 8;
  uint32_t handler = 0;
  const char* compression = nullptr;  // null: uncompressed bitmap
  size_t rowBytes = 0;                // padded to four bytes
  bool topDown = false;
  int riffs = 1;
  // Learnt in the dry pass.
  std::vector<uint64_t> chunkPos, moviPos, ixPos, ixSize;

  // rowBytes already includes the padding, so this is the size of every chunk that has data.
  size_t FrameBytes() const { return rowBytes * static_cast<size_t>(spec.height); }
  bool OpenDml() const { return spec.framesPerRiff > 0; }
  // The frames of one RIFF, as a half-open range. With 10 frames and 4 per RIFF this gives [0,4),
  // [4,8) and [8,10). Without OpenDML, RIFF 0 holds every frame.
  int First(int riff) const { return OpenDml() ? riff * spec.framesPerRiff : 0; }
  int Last(int riff) const {  // one past
    return OpenDml() ? std::min(spec.frames, (riff + 1) * spec.framesPerRiff) : spec.frames;
  }
  bool Empty(int n) const {
    return std::find(spec.emptyFrames.begin(), spec.emptyFrames.end(), n) != spec.emptyFrames.end();
  }
};

// Copies the four characters in memory order. Written through U32 on a little-endian host, they
// appear in the file in the same order.
uint32_t Code(const char* id) {
  uint32_t v = 0;
  std::memcpy(&v, id, 4);
  return v;
}

void FrameBytes(const Plan& plan, int n, std::vector<uint8_t>& out) {
  const AviSampleSpec& s = plan.spec;
  const bool colour = s.kind == AviSampleKind::Bgr24 || s.kind == AviSampleKind::Bayer8;
  const SampleFrame frame =
      s.content ? s.content(n) : MakeSceneFrame(n, s.width, s.height, colour ? 3 : 1);
  // A grey frame gives every colour channel its one sample.
  auto at = [&frame](int x, int y, int c) { return frame.At(x, y, frame.channels == 1 ? 0 : c); };
  // The buffer starts zeroed, so the row padding stays zero and the Packed12 nibble merges start
  // from clear bytes.
  out.assign(plan.FrameBytes(), 0);
  for (int y = 0; y < s.height; ++y) {
    // Bottom-up kinds store scene row 0 last: with height 48, y = 0 goes to row 47.
    uint8_t* row = out.data() + plan.rowBytes * (plan.topDown ? y : s.height - 1 - y);
    for (int x = 0; x < s.width; ++x) {
      switch (s.kind) {
        case AviSampleKind::Grey8:
          row[x] = To8Bit(frame.At(x, y));
          break;
        case AviSampleKind::Bgr24:
          // Stores blue, green, red: byte c takes scene channel 2 - c.
          for (int c = 0; c < 3; ++c) row[3 * x + c] = To8Bit(at(x, y, 2 - c));
          break;
        case AviSampleKind::Bayer8:
          row[x] = To8Bit(at(x, y, MosaicSiteColour(s.bayer, x, y)));
          break;
        case AviSampleKind::Mono16:
          // Little-endian 16-bit sample.
          row[2 * x] = uint8_t(frame.At(x, y));
          row[2 * x + 1] = uint8_t(frame.At(x, y) >> 8);
          break;
        case AviSampleKind::Packed12: {
          // Pairs of samples share their low nibbles in the middle byte; an odd last sample is
          // a little-endian word.
          const uint16_t v = frame.At(x, y) & 0xFFF0;
          uint8_t* p = row + (x / 2) * 3;
          if (x % 2 == 0 && x + 1 == s.width) {
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
          } else if (x % 2 == 0) {
            p[0] = uint8_t(v >> 8);
            p[1] = static_cast<uint8_t>((p[1] & 0x0F) | (v & 0xF0));
          } else {
            p[2] = uint8_t(v >> 8);
            p[1] = static_cast<uint8_t>((p[1] & 0xF0) | (v >> 4 & 0x0F));
          }
          break;
        }
      }
    }
  }
}

void Headers(Emitter& e, const Plan& p) {
  const AviSampleSpec& s = p.spec;
  const uint32_t frameBytes = static_cast<uint32_t>(p.FrameBytes());
  const bool palette = s.kind == AviSampleKind::Grey8;
  // Lays out hdrl: avih, then strl with strh, strf and an optional indx, then odml when OpenDML is
  // on.
  e.Begin("LIST", "hdrl");
  e.Begin("avih");
  // The total-frames field here gets Last(0), the frames in the first RIFF only. For OpenDML, dmlh
  // carries the full count.
  for (uint32_t v :
       {100000u, frameBytes * 10, 0u, s.writeIndex ? 0x10u : 0u, static_cast<uint32_t>(p.Last(0)),
        0u, 1u, frameBytes, static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height)})
    e.U32(v);
  e.Zeros(16);
  e.End();
  e.Begin("LIST", "strl");
  e.Begin("strh");
  e.Tag("vids");
  for (uint32_t v : {p.handler, 0u, 0u, 0u, 1u, 10u, 0u, static_cast<uint32_t>(s.frames),
                     frameBytes, 0xFFFFFFFFu, 0u})
    e.U32(v);
  for (int v : {0, 0, s.width, s.height}) e.U16(static_cast<uint16_t>(v));
  e.End();
  e.Begin("strf");
  e.U32(40);
  e.U32(static_cast<uint32_t>(s.width));
  e.U32(static_cast<uint32_t>(s.height));
  e.U16(1);
  e.U16(static_cast<uint16_t>(p.bits));
  e.U32(p.compression ? Code(p.compression) : 0);
  for (uint32_t v : {frameBytes, 0u, 0u, palette ? 256u : 0u, 0u}) e.U32(v);
  // A grey ramp palette: entry i has all three colour bytes equal to i.
  for (int i = 0; palette && i < 256; ++i) {
    const uint8_t entry[4] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    e.Bytes(entry, 4);
  }
  e.End();
  if (p.OpenDml() && s.writeIndex) {
    e.Begin("indx");
    e.U16(4);
    e.Bytes("\0\0", 2);  // sub-type 0, index of indexes
    e.U32(static_cast<uint32_t>(p.riffs));
    e.Tag("00db");
    e.Zeros(12);
    for (int r = 0; r < p.riffs; ++r) {
      // The dry pass writes zeros because ixPos and ixSize are not known yet. The field widths are
      // fixed, so the layout matches the real pass.
      e.U64(e.Dry() ? 0 : p.ixPos[r]);
      e.U32(e.Dry() ? 0 : static_cast<uint32_t>(p.ixSize[r]));
      // The frame count of RIFF r does not depend on dry-pass data, so both passes write the same
      // value.
      e.U32(static_cast<uint32_t>(p.Last(r) - p.First(r)));
    }
    e.End();
  }
  e.End();  // strl
  if (p.OpenDml()) {
    e.Begin("LIST", "odml");
    e.Begin("dmlh");
    e.U32(static_cast<uint32_t>(s.frames));
    e.Zeros(244);
    e.End();
    e.End();
  }
  e.End();  // hdrl
}

void Movi(Emitter& e, Plan& p, int riff) {
  const AviSampleSpec& s = p.spec;
  std::vector<uint8_t> bytes;
  e.Begin("LIST", "movi");
  // Pos() is just after the 'movi' type, so minus 4 is the offset of that type. The idx1 and ix00
  // offsets are taken relative to it.
  if (e.Dry()) p.moviPos.push_back(e.Pos() - 4);
  for (int n = p.First(riff); n < p.Last(riff); ++n) {
    // chunkPos grows across RIFFs in frame order, so chunkPos[n] is frame n's '00db' header.
    if (e.Dry()) p.chunkPos.push_back(e.Pos());
    e.Begin("00db");
    // An empty frame becomes a zero-length chunk.
    if (!p.Empty(n)) {
      if (e.Dry()) {
        // Only the length matters in the dry pass, so frames are rendered once, in the real pass.
        e.Zeros(p.FrameBytes());
      } else {
        FrameBytes(p, n, bytes);
        e.Bytes(bytes.data(), bytes.size());
      }
    }
    e.End();
  }
  if (p.OpenDml() && s.writeIndex) {
    if (e.Dry()) p.ixPos.push_back(e.Pos());
    const uint64_t base = p.moviPos[riff];
    e.Begin("ix00");
    e.U16(2);
    e.Bytes("\0\x01", 2);  // sub-type 0, index of chunks
    e.U32(static_cast<uint32_t>(p.Last(riff) - p.First(riff)));
    e.Tag("00db");
    e.U64(base);
    e.U32(0);
    for (int n = p.First(riff); n < p.Last(riff); ++n) {
      // Points past the chunk's 8-byte header at its data: with chunkPos 1000 and base 996, it
      // writes 12.
      e.U32(e.Dry() ? 0 : static_cast<uint32_t>(p.chunkPos[n] + 8 - base));
      e.U32(p.Empty(n) ? 0 : static_cast<uint32_t>(p.FrameBytes()));
    }
    e.End();
    // Measured from the 'ix00' tag to after its padding, this is the size that indx reports.
    if (e.Dry()) p.ixSize.push_back(e.Pos() - p.ixPos.back());
  }
  e.End();
}

// RIFF 0 is 'AVI ' with headers, movi and idx1. Later RIFFs are 'AVIX' with movi alone. Both
// passes must run this same sequence.
void WholeFile(Emitter& e, Plan& p) {
  for (int riff = 0; riff < p.riffs; ++riff) {
    e.Begin("RIFF", riff == 0 ? "AVI " : "AVIX");
    if (riff == 0) Headers(e, p);
    Movi(e, p, riff);
    if (riff == 0 && p.spec.writeIndex) {
      e.Begin("idx1");
      for (int n = p.First(0); n < p.Last(0); ++n) {
        e.Tag("00db");
        // The flag word is 0x10 for frames with data and 0 for empty ones.
        e.U32(p.Empty(n) ? 0 : 0x10);
        // Relative to the 'movi' type and pointing at the chunk header, unlike ix00, which points
        // at the data.
        e.U32(e.Dry() ? 0 : static_cast<uint32_t>(p.chunkPos[n] - p.moviPos[0]));
        e.U32(p.Empty(n) ? 0 : static_cast<uint32_t>(p.FrameBytes()));
      }
      e.End();
    }
    e.End();
  }
}

}  // namespace

int MosaicSiteColour(const std::string& bayer, int x, int y) {
  // Unknown letters count as blue, and missing letters default to 'R' then 'G'.
  auto colour = [](char c) { return c == 'R' ? 0 : c == 'G' ? 1 : 2; };
  const int first = colour(bayer.size() > 0 ? bayer[0] : 'R');
  const int second = colour(bayer.size() > 1 ? bayer[1] : 'G');
  if (y % 2 == 0) return x % 2 == 0 ? first : second;
  // The second row holds the other two colours: green under red or blue, and the missing one.
  const int other = 2 - (first == 1 ? second : first);
  const int rowSecond[2] = {first == 1 ? other : 1, first == 1 ? 1 : other};
  return rowSecond[x % 2];
}

bool WriteAviSample(const std::string& path, const AviSampleSpec& spec, std::string& error) {
  // Zero frames pass this check. In that case riffs is still 1 and the file has empty movi lists.
  if (spec.width <= 0 || spec.height <= 0 || spec.width > 16384 || spec.height > 16384 ||
      spec.frames < 0 || spec.framesPerRiff < 0) {
    error = "bad AVI sample size";
    return false;
  }
  Plan plan(spec);
  size_t bytes = 0;
  switch (spec.kind) {
    case AviSampleKind::Grey8:
      bytes = spec.width;
      break;
    case AviSampleKind::Bgr24:
      plan.bits = 24;
      bytes = 3 * size_t(spec.width);
      break;
    case AviSampleKind::Bayer8:
      plan.handler = Code("Y800");
      plan.compression = "Y800";
      plan.topDown = true;
      bytes = spec.width;
      break;
    case AviSampleKind::Mono16:
    case AviSampleKind::Packed12:
      plan.handler = Code("K3CC");
      plan.compression = "K3CC";
      plan.bits = spec.kind == AviSampleKind::Mono16 ? 16 : 12;
      // For example, width 5 gives 2 * 3 + 2 = 8 bytes.
      bytes = plan.bits == 16 ? 2 * size_t(spec.width)
                              : size_t(spec.width / 2) * 3 + (spec.width % 2) * 2;
      break;
  }
  // Rounds up to a multiple of four: 6 becomes 8, and 8 stays 8.
  plan.rowBytes = (bytes + 3) & ~size_t{3};
  if (plan.OpenDml())
    plan.riffs = std::max(1, (spec.frames + spec.framesPerRiff - 1) / spec.framesPerRiff);
  Emitter emitter(nullptr);
  // The dry pass fills the emitter's sizes and the plan's positions before any file is opened.
  WholeFile(emitter, plan);
  const Status written = WriteFileAtomically(path, [&](std::FILE* file) -> Status {
    emitter.Real(file);
    // The real pass reads positions from the plan and sizes from the emitter. Its Dry() checks are
    // false, so it pushes nothing onto the plan's vectors.
    WholeFile(emitter, plan);
    if (!emitter.Ok()) return "write failed";
    return {};
  });
  if (!written.ok()) error = written.reason();
  return written.ok();
}

}  // namespace kalvinor::samples
