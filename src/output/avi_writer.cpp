// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/avi_writer.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>

namespace kalvinor {

namespace {

// Header timing follows from this rate: 1000000 / 30 gives 33333 microseconds per frame.
constexpr uint32_t kFramesPerSecond = 30;
constexpr uint32_t kHasIndex = 0x10;       // avih: 'idx1' present
constexpr uint32_t kKeyFrame = 0x10;       // idx1 entry flag
// This header is the index's 24 bytes after its 8-byte chunk head: entry size, sub-type, type,
// entries in use, chunk id, then 12 bytes of base offset and reserve.
constexpr uint32_t kIndexHeader = 24;      // 'indx' and 'ix00' fields before their entries
constexpr uint32_t kSuperEntryBytes = 16;  // offset, size, duration
constexpr uint32_t kChunkEntryBytes = 8;   // offset, size
constexpr uint32_t kIdx1EntryBytes = 16;
constexpr uint32_t kDmlhBytes = 248;
constexpr int kMostSuperIndexEntries = 1 << 16;
constexpr const char* kAddFailed = "Failed to add frame to AVI";

// Little-endian fields, collected before one write.
class Bytes {
 public:
  // Exactly four characters are copied, so every id passed must have four.
  void Tag(const char* id) { s_.append(id, 4); }
  void U8(uint32_t v) { s_ += static_cast<char>(v & 0xFF); }
  void U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Zeros(size_t n) { s_.append(n, '\0'); }
  // The size field at `at` becomes the number of bytes that follow it.
  void CloseList(size_t at) {
    const uint32_t size = static_cast<uint32_t>(s_.size() - at - 4);
    for (int i = 0; i < 4; ++i) s_[at + i] = static_cast<char>(size >> (8 * i) & 0xFF);
  }
  size_t Size() const { return s_.size(); }
  const std::string& Text() const { return s_; }

 private:
  std::string s_;
};

}  // namespace

AviWriter::AviWriter(std::FILE* file, const AviLimits& limits) : file_(file), limits_(limits) {
  // A limit of 1 still lets each RIFF hold one frame, since Add only splits a RIFF that already
  // has a chunk.
  limits_.riffBytes = std::clamp<uint64_t>(limits_.riffBytes, 1, uint64_t{1} << 31);
  limits_.superIndexEntries = std::clamp(limits_.superIndexEntries, 1, kMostSuperIndexEntries);
}

// All headers go out in one write. Their zero counts are placeholders whose offsets in the buffer
// are later patched as file offsets, so this header must be the first thing appended.
Status AviWriter::Start(int width, int height) {
  if (started_) return "the AVI stream has been started already";
  if (width < 1 || height < 1 || width > kAviMaxSide || height > kAviMaxSide)
    return "no AVI written: a video frame cannot be " + std::to_string(width) + "x" +
           std::to_string(height) + " pixels";
  started_ = true;
  width_ = width;
  height_ = height;
  imageBytes_ = AviRowBytes(width) * static_cast<uint32_t>(height);
  rows_.assign(imageBytes_, 0);

  Bytes h;
  h.Tag("RIFF");
  h.U32(0);
  h.Tag("AVI ");
  h.Tag("LIST");
  const size_t hdrl = h.Size();
  h.U32(0);
  h.Tag("hdrl");
  h.Tag("avih");
  h.U32(56);
  h.U32(1000000 / kFramesPerSecond);
  // The byte rate is held to 32 bits for large frames.
  h.U32(static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{imageBytes_} * kFramesPerSecond, UINT32_MAX)));
  h.U32(0);  // padding granularity
  h.U32(kHasIndex);
  // The avih frame count covers only the first RIFF and is patched by Finish with
  // firstRiffFrames_.
  avihFramesAt_ = h.Size();
  h.U32(0);  // frames of the first RIFF
  h.U32(0);  // initial frames
  h.U32(1);  // streams
  h.U32(imageBytes_);
  h.U32(static_cast<uint32_t>(width));
  h.U32(static_cast<uint32_t>(height));
  h.Zeros(16);

  h.Tag("LIST");
  const size_t strl = h.Size();
  h.U32(0);
  h.Tag("strl");
  h.Tag("strh");
  h.U32(56);
  h.Tag("vids");
  h.U32(0);  // handler: uncompressed
  h.U32(0);  // flags
  h.U16(0);  // priority
  h.U16(0);  // language
  h.U32(0);  // initial frames
  h.U32(1);  // scale
  h.U32(kFramesPerSecond);
  h.U32(0);  // start
  strhLengthAt_ = h.Size();
  h.U32(0);  // frames of the whole stream
  h.U32(imageBytes_);
  h.U32(0);  // quality
  h.U32(0);  // sample size: one frame per sample
  for (int v : {0, 0, width, height}) h.U16(static_cast<uint32_t>(v));
  h.Tag("strf");
  h.U32(40);
  h.U32(40);
  h.U32(static_cast<uint32_t>(width));
  h.U32(static_cast<uint32_t>(height));  // positive: bottom row first
  h.U16(1);
  h.U16(24);
  h.U32(0);  // no compression
  h.U32(imageBytes_);
  h.Zeros(16);  // resolution and palette: none
  // Room for every super-index entry is reserved now, because the header cannot grow once movi
  // data follows it. Finish writes the entries at indxAt_ + 20, past the count, the tag and 12
  // reserved bytes.
  const uint32_t entries = static_cast<uint32_t>(limits_.superIndexEntries);
  h.Tag("indx");
  h.U32(kIndexHeader + kSuperEntryBytes * entries);
  h.U16(kSuperEntryBytes / 4);
  h.U8(0);  // sub-type
  h.U8(0);  // an index of indexes
  indxAt_ = h.Size();
  h.U32(0);  // entries in use
  h.Tag("00db");
  h.Zeros(12 + size_t{kSuperEntryBytes} * entries);
  h.CloseList(strl);

  h.Tag("LIST");
  const size_t odml = h.Size();
  h.U32(0);
  h.Tag("odml");
  h.Tag("dmlh");
  h.U32(kDmlhBytes);
  dmlhFramesAt_ = h.Size();
  h.U32(0);  // frames of the whole file
  h.Zeros(kDmlhBytes - 4);
  h.CloseList(odml);
  h.CloseList(hdrl);

  // The size of this movi list is patched by CloseRiff at moviAt_ + 4.
  moviAt_ = h.Size();
  h.Tag("LIST");
  h.U32(0);
  h.Tag("movi");
  Append(h.Text());
  return ok_ ? Status() : Status("Failed to create AVI stream");
}

Status AviWriter::OpenRiff() {
  // Each closed RIFF holds one super-index entry, so a new RIFF is refused once they would
  // outnumber the reserved slots.
  if (superIndex_.size() >= static_cast<size_t>(limits_.superIndexEntries))
    return "the AVI file's index has no room for more frames";
  // From here riffAt_ is nonzero, so CloseRiff writes no idx1 for the AVIX RIFFs.
  riffAt_ = pos_;
  Bytes b;
  b.Tag("RIFF");
  b.U32(0);
  b.Tag("AVIX");
  moviAt_ = pos_ + b.Size();
  b.Tag("LIST");
  b.U32(0);
  b.Tag("movi");
  Append(b.Text());
  chunks_.clear();
  return ok_ ? Status() : Status(kAddFailed);
}

// This gives the whole RIFF's size once it holds `frames` frames: bytes written so far, unwritten
// chunks (8 + imageBytes_ each), the ix00 index, and for the first RIFF the idx1. With 5000 bytes
// written, 2 chunks, 1000-byte images and 3 frames in the first RIFF: 5000 + 1008 + 56 + 56 =
// 6120.
uint64_t AviWriter::RiffBytesWith(size_t frames) const {
  const uint64_t index = kIndexHeader + 8 + uint64_t{kChunkEntryBytes} * frames;
  const uint64_t legacy = riffAt_ == 0 ? 8 + uint64_t{kIdx1EntryBytes} * frames : 0;
  return pos_ - riffAt_ + (frames - chunks_.size()) * (8 + uint64_t{imageBytes_}) + index + legacy;
}

void AviWriter::CloseRiff() {
  const uint32_t n = static_cast<uint32_t>(chunks_.size());
  // Both indexes count from the 'movi' tag.
  const uint64_t base = moviAt_ + 8;
  // The super entry is taken before the ix00 is appended, so its offset is where the ix00 starts.
  // Its size includes the 8-byte chunk head.
  const IndexEntry entry{pos_, 8 + kIndexHeader + kChunkEntryBytes * n, n};
  Bytes ix;
  ix.Tag("ix00");
  ix.U32(kIndexHeader + kChunkEntryBytes * n);
  ix.U16(kChunkEntryBytes / 4);
  ix.U8(0);  // sub-type
  ix.U8(1);  // an index of chunks
  ix.U32(n);
  ix.Tag("00db");
  ix.U64(base);
  ix.U32(0);
  for (uint64_t chunk : chunks_) {
    // Each ix00 offset points past the chunk's 8-byte head to its pixels. Each idx1 offset points
    // at the chunk head itself.
    ix.U32(static_cast<uint32_t>(chunk + 8 - base));
    ix.U32(imageBytes_);  // the top bit clear: a key frame
  }
  Append(ix.Text());
  // The movi size is patched after the ix00 is appended, so the ix00 lies inside the movi list.
  // The idx1 follows outside it but inside the RIFF.
  Patch32(moviAt_ + 4, static_cast<uint32_t>(pos_ - moviAt_ - 8));
  if (riffAt_ == 0) {
    Bytes idx;
    idx.Tag("idx1");
    idx.U32(kIdx1EntryBytes * n);
    for (uint64_t chunk : chunks_) {
      idx.Tag("00db");
      idx.U32(kKeyFrame);
      idx.U32(static_cast<uint32_t>(chunk - base));
      idx.U32(imageBytes_);
    }
    Append(idx.Text());
    firstRiffFrames_ = static_cast<int>(n);
  }
  Patch32(riffAt_ + 4, static_cast<uint32_t>(pos_ - riffAt_ - 8));
  superIndex_.push_back(entry);
}

Status AviWriter::Add(const Bitmap24& frame) {
  if (!started_ || finished_) return "the AVI stream is not open";
  if (frame.Width() != width_ || frame.Height() != height_)
    return "a " + std::to_string(frame.Width()) + "x" + std::to_string(frame.Height()) +
           " frame does not fit the " + std::to_string(width_) + "x" + std::to_string(height_) +
           " video";
  // A frame larger than the limit still goes into a RIFF of its own.
  if (!chunks_.empty() && RiffBytesWith(chunks_.size() + 1) > limits_.riffBytes) {
    CloseRiff();
    if (Status opened = OpenRiff(); !opened.ok()) return opened;
  }
  const size_t rowBytes = AviRowBytes(width_);
  // Rows are stored reversed, bottom row first, as the positive height in strf declares.
  for (int y = 0; y < height_; ++y)
    std::memcpy(rows_.data() + rowBytes * static_cast<size_t>(height_ - 1 - y), frame.Row(y),
                static_cast<size_t>(frame.Stride()));
  // The chunk's position is recorded before its head is written, for both indexes.
  chunks_.push_back(pos_);
  Bytes chunk;
  chunk.Tag("00db");
  chunk.U32(imageBytes_);
  Append(chunk.Text());
  Append(rows_.data(), rows_.size());
  ++total_;
  return ok_ ? Status() : Status(kAddFailed);
}

Status AviWriter::Finish() {
  if (!started_ || finished_) return "the AVI stream is not open";
  finished_ = true;
  // finished_ is set first, so a second Finish or a later Add is refused.
  CloseRiff();
  Patch32(avihFramesAt_, static_cast<uint32_t>(firstRiffFrames_));
  Patch32(strhLengthAt_, static_cast<uint32_t>(total_));
  Patch32(dmlhFramesAt_, static_cast<uint32_t>(total_));
  Patch32(indxAt_, static_cast<uint32_t>(superIndex_.size()));
  Bytes entries;
  for (const IndexEntry& e : superIndex_) {
    entries.U64(e.offset);
    entries.U32(e.size);
    entries.U32(e.frames);
  }
  // After the super-index entries the file returns to its end and is flushed.
  if (ok_) ok_ = ::fseeko(file_, static_cast<off_t>(indxAt_ + 20), SEEK_SET) == 0;
  if (ok_)
    ok_ = std::fwrite(entries.Text().data(), 1, entries.Size(), file_) == entries.Size() &&
          ::fseeko(file_, static_cast<off_t>(pos_), SEEK_SET) == 0 && std::fflush(file_) == 0;
  return ok_ ? Status() : Status(kAddFailed);
}

void AviWriter::Append(const void* data, size_t n) {
  // pos_ advances even after a failed write, so offsets keep the intended layout. Once ok_ is
  // false nothing more is written, and every later status reports the failure.
  if (ok_) ok_ = std::fwrite(data, 1, n, file_) == n;
  pos_ += n;
}

void AviWriter::Patch32(uint64_t at, uint32_t value) {
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                            uint8_t(value >> 24)};
  // Each patch seeks back to pos_, so the next Append continues at the end of the file.
  if (ok_)
    ok_ = ::fseeko(file_, static_cast<off_t>(at), SEEK_SET) == 0 &&
          std::fwrite(bytes, 1, 4, file_) == 4 &&
          ::fseeko(file_, static_cast<off_t>(pos_), SEEK_SET) == 0;
}

}  // namespace kalvinor
