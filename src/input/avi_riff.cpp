// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/avi_riff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "common/limits.h"

namespace kalvinor {

// Characters are taken from the low byte up, which is the order they appear in the file; bytes
// outside printable ASCII show as '.'.
std::string FourCCText(uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
    text += (c >= 32 && c < 127) ? c : '.';
  }
  return text;
}

AviFileHandle::~AviFileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

// The size taken from fstat bounds every later ReadAt. Only regular files are accepted.
Status AviFileHandle::Open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0)
    return "Failed to open AVI file: " + path + ": " + std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "Failed to open AVI file: " + path + " is not a regular file";
  size_ = static_cast<uint64_t>(info.st_size);
  return {};
}

bool AviFileHandle::ReadAt(uint64_t offset, void* buffer, size_t count) const {
  // The checks are ordered so that no sum can overflow. With a size of 100, offset 90 and count 20
  // fail because 20 > 100 - 90.
  if (fd_ < 0 || offset > size_ || count > size_ - offset) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  // pread may return fewer bytes than asked, so the loop continues from where it stopped. EINTR is
  // retried, and an end of file or an error fails the read.
  while (count > 0) {
    const ssize_t got = ::pread(fd_, out, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<size_t>(got);
  }
  return true;
}

namespace {

constexpr uint32_t kRiff = FourCC('R', 'I', 'F', 'F');
constexpr uint32_t kList = FourCC('L', 'I', 'S', 'T');
constexpr uint32_t kAvi = FourCC('A', 'V', 'I', ' ');
constexpr uint32_t kAvix = FourCC('A', 'V', 'I', 'X');
constexpr uint32_t kHdrl = FourCC('h', 'd', 'r', 'l');
constexpr uint32_t kStrl = FourCC('s', 't', 'r', 'l');
constexpr uint32_t kStrh = FourCC('s', 't', 'r', 'h');
constexpr uint32_t kStrf = FourCC('s', 't', 'r', 'f');
constexpr uint32_t kIndx = FourCC('i', 'n', 'd', 'x');
constexpr uint32_t kMovi = FourCC('m', 'o', 'v', 'i');
constexpr uint32_t kRec = FourCC('r', 'e', 'c', ' ');
constexpr uint32_t kIdx1 = FourCC('i', 'd', 'x', '1');
constexpr uint32_t kVids = FourCC('v', 'i', 'd', 's');
// Caps stream header and format chunks before their size is allocated.
constexpr uint32_t kMaxFormatChunk = 1 << 20;  // a stream format is a header and a palette
constexpr int kMaxDimension = 16384;
// Upper bound on the number of frames the index may add, alongside the fileSize / 8 bound in
// AddFrame.
constexpr uint64_t kMaxFrames = uint64_t{1} << 28;
// Index type bytes of an OpenDML index header: a table of further indexes, or a table of chunks.
constexpr uint8_t kIndexOfIndexes = 0x00;
constexpr uint8_t kIndexOfChunks = 0x01;
// The key-frame flag of an 'idx1' entry.
constexpr uint32_t kIdx1KeyFrame = 0x10;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Le64(const uint8_t* p) {
  return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

std::string At(uint64_t offset) {
  return " at offset " + std::to_string(offset);
}

struct Chunk {
  uint32_t id = 0;
  uint32_t size = 0;
  uint64_t data = 0;      // offset of the payload
  uint32_t listType = 0;  // for 'LIST' and 'RIFF'
};

struct MoviList {
  uint64_t begin = 0;  // offset of the 'movi' tag: idx1 offsets count from here
  uint64_t end = 0;
};

// Run fills the layout in one pass. It walks the top-level RIFF lists, takes the first video
// stream's header and format, checks them, then builds the frame index. Any failure stops the walk
// and leaves its message in error_.
class Parser {
 public:
  Parser(const AviFileHandle& file, AviLayout& layout) : file_(file), layout_(layout) {}

  bool Run() {
    // The layout starts fresh, so nothing from an earlier parse survives.
    layout_ = AviLayout{};
    layout_.fileSize = file_.Size();
    if (layout_.fileSize == 0) return Fail("not an AVI file: the file is empty");
    if (layout_.fileSize < 12) return Fail("not an AVI file: the file is too short");
    uint64_t pos = 0;
    int riffs = 0;
    while (pos + 12 <= layout_.fileSize) {
      Chunk riff;
      if (!ReadHeader(pos, layout_.fileSize, riff, true)) return false;
      // The first top-level list must be 'RIFF AVI '. Later ones must be 'RIFF AVIX', and the
      // first one that is not ends the walk.
      const uint32_t form = riffs == 0 ? kAvi : kAvix;
      if (riff.id != kRiff || riff.listType != form) {
        if (riffs == 0) return Fail("not an AVI file: no 'RIFF AVI ' header");
        break;  // trailing bytes after the last list do not matter
      }
      if (!WalkRiff(riff, riffs == 0)) return false;
      // Chunk payloads are padded to an even size, so an odd size skips one extra byte.
      pos = riff.data + riff.size + (riff.size & 1);
      ++riffs;
    }
    layout_.riffCount = riffs;
    if (!videoFound_) return Fail("Failed to open AVI stream: no video stream in the file");
    if (!CheckFormat()) return false;
    if (movis_.empty()) return Fail("AVI file has no 'movi' list");
    return BuildIndex();
  }

  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& message) {
    error_ = message;
    return false;
  }

  // Reads the chunk header at pos and checks that the chunk ends by `end`.
  bool ReadHeader(uint64_t pos, uint64_t end, Chunk& chunk, bool topLevel) {
    // Twelve bytes: the eight-byte header plus room for a list's four-byte type.
    uint8_t header[12];
    if (pos + 8 > end || !file_.ReadAt(pos, header, 8))
      return Fail("AVI file truncated: chunk header" + At(pos) + " is incomplete");
    chunk.id = Le32(header);
    chunk.size = Le32(header + 4);
    chunk.data = pos + 8;
    // data is 64-bit and size is 32-bit, so the sum cannot wrap.
    if (chunk.data + chunk.size > end) {
      return Fail(std::string(topLevel ? "AVI file truncated: " : "corrupt AVI file: ") +
                  "chunk '" + FourCCText(chunk.id) + "'" + At(pos) + " of " +
                  std::to_string(chunk.size) + " bytes runs past " +
                  (topLevel ? "the end of the file" : "its list"));
    }
    chunk.listType = 0;
    if (chunk.id == kList || chunk.id == kRiff) {
      if (chunk.size < 4 || !file_.ReadAt(chunk.data, header + 8, 4))
        return Fail("corrupt AVI file: list" + At(pos) + " has no type");
      chunk.listType = Le32(header + 8);
    }
    return true;
  }

  // Visits the chunks between begin and end; every child must fit inside.
  bool ForEach(uint64_t begin, uint64_t end, const std::function<bool(const Chunk&)>& visit) {
    uint64_t pos = begin;
    // Fewer than eight bytes left before end cannot hold a header, so they are ignored. A visitor
    // returning false stops the walk at once.
    while (pos + 8 <= end) {
      Chunk chunk;
      if (!ReadHeader(pos, end, chunk, false) || !visit(chunk)) return false;
      pos = chunk.data + chunk.size + (chunk.size & 1);
    }
    return true;
  }

  bool WalkRiff(const Chunk& riff, bool first) {
    // List payloads start with their four-byte type, which is skipped. Stream headers and 'idx1'
    // are taken from the first RIFF only, while 'movi' lists are collected from every RIFF. A
    // later 'idx1' in the first RIFF replaces an earlier one.
    return ForEach(riff.data + 4, riff.data + riff.size, [&](const Chunk& c) {
      if (c.id == kList && c.listType == kHdrl && first)
        return ForEach(c.data + 4, c.data + c.size, [&](const Chunk& h) {
          return h.id == kList && h.listType == kStrl ? WalkStrl(h) : true;
        });
      if (c.id == kList && c.listType == kMovi) movis_.push_back({c.data, c.data + c.size});
      if (c.id == kIdx1 && first) idx1_ = c;
      return true;
    });
  }

  bool WalkStrl(const Chunk& strl) {
    // Every 'strl' is counted, video or not, because chunk ids carry the stream's position among
    // all streams. Only the first video stream is parsed.
    const int number = streams_++;
    if (videoFound_) return true;
    std::vector<uint8_t> strh, strf;
    Chunk indx;
    bool haveIndx = false;
    bool ok = ForEach(strl.data + 4, strl.data + strl.size, [&](const Chunk& c) {
      if (c.id == kStrh) return ReadSmall(c, strh);
      if (c.id == kStrf) return ReadSmall(c, strf);
      if (c.id == kIndx) {
        indx = c;
        haveIndx = true;
      }
      return true;
    });
    if (!ok) return false;
    // A stream that is not video is skipped quietly; only a video stream with a short header
    // fails.
    if (strh.size() < 4 || Le32(strh.data()) != kVids) return true;
    if (strh.size() < 48) return Fail("Failed to get AVI stream info: stream header too short");
    if (strf.size() < 40) return Fail("Failed to get AVI stream format: bitmap header too short");
    videoFound_ = true;
    layout_.streamNumber = number;
    if (haveIndx) superIndex_ = indx;
    haveSuperIndex_ = haveIndx;
    AviVideoFormat& v = layout_.video;
    // Stream header offsets: type 0, handler 4, scale 20, rate 24, start 28, length 32, suggested
    // buffer size 36. Bitmap header offsets: size 0, width 4, height 8, bit count 14, compression
    // 16, colours used 32.
    v.type = Le32(strh.data());
    v.handler = Le32(strh.data() + 4);
    v.scale = Le32(strh.data() + 20);
    v.rate = Le32(strh.data() + 24);
    v.start = Le32(strh.data() + 28);
    v.length = Le32(strh.data() + 32);
    v.suggestedBufferSize = Le32(strh.data() + 36);
    const uint32_t headerSize = Le32(strf.data());
    v.width = static_cast<int32_t>(Le32(strf.data() + 4));
    v.height = static_cast<int32_t>(Le32(strf.data() + 8));
    v.bitCount = Le16(strf.data() + 14);
    v.compression = Le32(strf.data() + 16);
    if (headerSize < 40 || headerSize > strf.size())
      return Fail("Failed to get AVI stream format: bitmap header size " +
                  std::to_string(headerSize) + " does not fit its chunk");
    // Codec data follow the 40-byte header even where biSize counts them in (HuffYUV);
    // a palette follows biSize.
    v.extraData.assign(strf.begin() + 40, strf.end());
    if (v.bitCount <= 8 && v.bitCount > 0) {
      const uint32_t used = Le32(strf.data() + 32);
      // A colours-used count of 0 or above 256 means the full 2^bitCount entries, and the count is
      // then clipped to what the chunk holds. With 8 bits, a count of 0 and 512 bytes after the
      // header, 128 entries are kept.
      size_t entries = used == 0 || used > 256u ? (size_t{1} << v.bitCount) : used;
      entries = std::min(entries, (strf.size() - headerSize) / 4);
      v.palette.assign(strf.begin() + headerSize, strf.begin() + headerSize + entries * 4);
    }
    return true;
  }

  bool ReadSmall(const Chunk& c, std::vector<uint8_t>& out) {
    // Checked before the resize, so a chunk claiming more than 1 MiB allocates nothing.
    if (c.size > kMaxFormatChunk)
      return Fail("corrupt AVI file: stream header chunk of " + std::to_string(c.size) + " bytes");
    out.resize(c.size);
    return file_.ReadAt(c.data, out.data(), out.size()) || Fail("AVI file truncated" + At(c.data));
  }

  bool CheckFormat() {
    const AviVideoFormat& v = layout_.video;
    // Height is negated in 64 bits so INT_MIN cannot overflow, and the pixel product is taken in
    // 64 bits too.
    const int64_t height = v.height < 0 ? -int64_t{v.height} : v.height;
    if (v.width <= 0 || v.width > kMaxDimension || height == 0 || height > kMaxDimension ||
        v.width * height > kMaxStoredPixels)
      return Fail("Failed to get AVI stream format: frame size " + std::to_string(v.width) + " x " +
                  std::to_string(v.height) + " is not supported");
    if (v.bitCount > 64)
      return Fail("Failed to get AVI stream format: " + std::to_string(v.bitCount) +
                  " bits per pixel");
    return true;
  }

  bool IsVideoChunk(uint32_t id) const {
    const int n = layout_.streamNumber;
    // The two low bytes must be the stream number as two decimal digits, and the high two must be
    // 'db' or 'dc'. Stream 1 matches "01db" and "01dc"; only the last two digits of larger numbers
    // take part.
    const uint32_t digits =
        static_cast<uint32_t>('0' + n / 10 % 10) | static_cast<uint32_t>('0' + n % 10) << 8;
    const uint32_t kind = id >> 16;
    return (id & 0xFFFF) == digits && (kind == ('d' | 'b' << 8) || kind == ('d' | 'c' << 8));
  }

  bool AddFrame(uint64_t data, uint32_t size, bool key, uint64_t where) {
    // Every frame takes at least a chunk header, so an index listing more frames than that is
    // hostile (several index entries pointing at one huge standard index, for instance).
    if (layout_.frames.size() >= std::min<uint64_t>(layout_.fileSize / 8, kMaxFrames))
      return Fail("corrupt AVI file: the index lists more frames than the file can hold");
    // Written as a subtraction so data + size cannot wrap; the frame must end inside the file.
    if (data > layout_.fileSize || size > layout_.fileSize - data)
      return Fail("corrupt AVI file: index entry for frame " +
                  std::to_string(layout_.frames.size()) + At(where) +
                  " points past the end of the file");
    layout_.frames.push_back({data, size, key});
    return true;
  }

  // The OpenDML super index is tried first, then 'idx1' (only for a file of one RIFF), and a scan
  // of the 'movi' lists last. An index that yields no frames falls through to the next method, and
  // only the scan marks the layout rebuilt.
  bool BuildIndex() {
    if (haveSuperIndex_) {
      if (!ReadSuperIndex()) return false;
      if (!layout_.frames.empty()) return true;
    }
    if (idx1_.id == kIdx1 && layout_.riffCount == 1) {
      if (!ReadIdx1()) return false;
      if (!layout_.frames.empty()) return true;
    }
    layout_.indexRebuilt = true;
    for (const MoviList& movi : movis_)
      if (!ScanMovi(movi.begin + 4, movi.end, true)) return false;
    return true;
  }

  bool ReadSuperIndex() {
    const Chunk& c = superIndex_;
    uint8_t head[24];
    if (c.size < 24 || !file_.ReadAt(c.data, head, 24))
      return Fail("corrupt AVI file: 'indx' chunk too short");
    // Byte 3 of the header is the index type; an 'indx' that is itself a table of chunks is read
    // directly.
    if (head[3] == kIndexOfChunks) return ReadStandardIndex(c.data, c.size);
    if (head[3] != kIndexOfIndexes || Le16(head) != 4)
      return Fail("corrupt AVI file: unknown 'indx' index type");
    const uint32_t entries = Le32(head + 4);
    // Checked by division so a huge count cannot overflow; the table must fit in the chunk after
    // its 24-byte header.
    if (entries > (c.size - 24) / 16)
      return Fail("corrupt AVI file: 'indx' claims " + std::to_string(entries) + " entries in " +
                  std::to_string(c.size) + " bytes");
    std::vector<uint8_t> table(size_t{entries} * 16);
    if (!file_.ReadAt(c.data + 24, table.data(), table.size()))
      return Fail("AVI file truncated" + At(c.data));
    for (uint32_t i = 0; i < entries; ++i) {
      // Each 16-byte entry starts with the 64-bit file offset of a standard index chunk, whose
      // header is read and checked against the file end.
      const uint64_t offset = Le64(&table[i * 16]);
      Chunk ix;
      if (offset >= layout_.fileSize)
        return Fail("corrupt AVI file: 'indx' entry points past the end of the file");
      if (!ReadHeader(offset, layout_.fileSize, ix, true)) return false;
      if (!ReadStandardIndex(ix.data, ix.size)) return false;
    }
    return true;
  }

  bool ReadStandardIndex(uint64_t data, uint32_t size) {
    uint8_t head[24];
    if (size < 24 || !file_.ReadAt(data, head, 24))
      return Fail("corrupt AVI file: standard index" + At(data) + " too short");
    // The entry stride comes from the words-per-entry field, so entries wider than offset and size
    // are stepped over.
    const uint32_t longs = Le16(head);
    if (head[3] != kIndexOfChunks || longs < 2)
      return Fail("corrupt AVI file: standard index" + At(data) + " has an unknown type");
    const uint32_t stride = longs * 4;
    const uint32_t entries = Le32(head + 4);
    if (entries > (size - 24) / stride)
      return Fail("corrupt AVI file: standard index" + At(data) + " claims " +
                  std::to_string(entries) + " entries in " + std::to_string(size) + " bytes");
    // Entry offsets are 32-bit and added to this 64-bit base; the sum is taken as the frame's
    // payload offset.
    const uint64_t base = Le64(head + 12);
    std::vector<uint8_t> table(size_t{entries} * stride);
    if (!file_.ReadAt(data + 24, table.data(), table.size()))
      return Fail("AVI file truncated" + At(data));
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* e = &table[size_t{i} * stride];
      const uint32_t raw = Le32(e + 4);
      // A set top bit in the size word marks a frame that is not a key frame; the remaining 31
      // bits are the size.
      if (!AddFrame(base + Le32(e), raw & 0x7FFFFFFFu, (raw & 0x80000000u) == 0, data))
        return false;
    }
    return true;
  }

  bool ReadIdx1() {
    // 'idx1' entries take 16 bytes each (id, flags, offset, size), and a trailing partial entry is
    // ignored. They are read 4096 at a time, so the buffer stays at 64 KiB whatever the index
    // size.
    const uint32_t entries = idx1_.size / 16;
    constexpr uint32_t kBlock = 4096;
    std::vector<uint8_t> block;
    uint64_t base = 0;
    bool baseKnown = false;
    for (uint32_t first = 0; first < entries; first += kBlock) {
      const uint32_t count = std::min(kBlock, entries - first);
      block.resize(size_t{count} * 16);
      const uint64_t where = idx1_.data + uint64_t{first} * 16;
      if (!file_.ReadAt(where, block.data(), block.size()))
        return Fail("AVI file truncated" + At(where));
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = &block[size_t{i} * 16];
        const uint32_t id = Le32(e);
        if (!IsVideoChunk(id)) continue;
        const uint64_t offset = Le32(e + 8);
        // The offset base is settled once, from the first video entry, and reused for all later
        // ones.
        if (!baseKnown) {
          if (!FindIdx1Base(id, offset, base)) return false;
          baseKnown = true;
        }
        // idx1 offsets point at the chunk header, so adding 8 bytes reaches the payload.
        if (!AddFrame(base + offset + 8, Le32(e + 12), (Le32(e + 4) & kIdx1KeyFrame) != 0, where))
          return false;
      }
    }
    return true;
  }

  // idx1 offsets count from the 'movi' tag in most files and from the file start in a few.
  bool FindIdx1Base(uint32_t id, uint64_t offset, uint64_t& base) {
    // A candidate base is right when the chunk id read at base + offset equals the entry's id.
    // With 'movi' at 1000 and an offset of 4, the tag is read at 1004.
    for (const uint64_t candidate : {movis_.front().begin, uint64_t{0}}) {
      uint8_t tag[4];
      if (file_.ReadAt(candidate + offset, tag, 4) && Le32(tag) == id) {
        base = candidate;
        return true;
      }
    }
    return Fail("corrupt AVI file: 'idx1' does not match the frame chunks");
  }

  bool ScanMovi(uint64_t begin, uint64_t end, bool descend) {
    return ForEach(begin, end, [&](const Chunk& c) {
      // Only one level of 'rec ' lists is entered. Chunks found by scanning carry no flags, so
      // each one counts as a key frame.
      if (c.id == kList && c.listType == kRec && descend)
        return ScanMovi(c.data + 4, c.data + c.size, false);
      return IsVideoChunk(c.id) ? AddFrame(c.data, c.size, true, c.data) : true;
    });
  }

  const AviFileHandle& file_;
  AviLayout& layout_;
  std::string error_;
  std::vector<MoviList> movis_;
  Chunk idx1_;
  Chunk superIndex_;
  bool haveSuperIndex_ = false;
  bool videoFound_ = false;
  // Number of 'strl' lists seen so far; it gives each stream its number.
  int streams_ = 0;
};

}  // namespace

Status ParseAviLayout(const AviFileHandle& file, AviLayout& layout) {
  Parser parser(file, layout);
  if (!parser.Run()) return parser.Error();
  return {};
}

}  // namespace kalvinor
