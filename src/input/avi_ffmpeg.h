// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bitmap24.h"
#include "common/tiff_bitmap.h"
#include "input/avi_riff.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace kalvinor {

// The video decoders this build of libavcodec offers, one line each: name, two blanks, long
// name; in name order. These are the codecs a compressed AVI can use.
std::vector<std::string> VideoDecoderList();

// Decodes a codec-compressed AVI stream with libavcodec. The frame chunks come from our own
// index (the same one the raw path uses), so frame numbers, empty chunks and hostile-file checks
// are shared; libavformat supplies the fourcc-to-codec table. Random access starts at the last
// key frame at or before the frame asked for and decodes forward (from the first frame for
// codecs that reorder frames); reading on in order continues from where the decoder stands.
class AviCodecDecoder {
 public:
  AviCodecDecoder() = default;
  ~AviCodecDecoder();
  AviCodecDecoder(const AviCodecDecoder&) = delete;
  AviCodecDecoder& operator=(const AviCodecDecoder&) = delete;

  Status Open(const AviLayout& layout);
  // Decodes frame n (a non-empty chunk) into `bitmap` cut to outWidth x outHeight; frames with
  // more than 8 bits per sample also fill `hiBit`, and `hiBitDelivered` says so.
  Status Decode(const AviFileHandle& file, int n, int outWidth, int outHeight, Bitmap24& bitmap,
                TTIFFBitMap& hiBit, bool& hiBitDelivered);

  // Known after the first decoded frame.
  bool Mono() const { return mono_; }
  int BitsPerSample() const { return bits_; }

 private:
  void Close();
  bool Seek(int n);
  Status SendNext(const AviFileHandle& file);
  Status Convert(int outWidth, int outHeight, Bitmap24& bitmap, TTIFFBitMap& hiBit,
                 bool& hiBitDelivered);

  const AviLayout* layout_ = nullptr;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  bool intraOnly_ = false;
  bool draining_ = false;
  bool sendPalette_ = false;
  bool reorders_ = false;  // B-frames: decoding must start at the first frame
  int nextPacket_ = 0;     // next chunk to send to the decoder
  int nextOutput_ = 0;     // the frame the decoder's next output shows
  int current_ = -1;       // frame held in frame_
  bool mono_ = false;
  int bits_ = 8;
  std::vector<uint8_t> chunk_;
  std::vector<uint16_t> row16_;  // one row of 16-bit samples
  std::vector<uint8_t> scaled_;  // the converted picture, rows padded for swscale
};

}  // namespace kalvinor
