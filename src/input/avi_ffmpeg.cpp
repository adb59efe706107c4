// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/avi_ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "common/parallel.h"
#include "input/avi_raw.h"

namespace kalvinor {
namespace {

// The alignment and padding of the rows swscale writes: enough for its widest vectors.
constexpr int kScaledAlign = 64;

// No single compressed frame comes near this; a larger chunk is a damaged or hostile file.
constexpr uint32_t kMaxChunk = 256u << 20;

// A compression of 0 means an uncompressed bitmap and maps to raw video. Otherwise the compression
// FourCC is looked up in the RIFF tag table, then the stream handler's FourCC; AV_CODEC_ID_NONE
// results when neither is known.
AVCodecID CodecFor(const AviVideoFormat& f) {
  // av_codec_get_id reads a list of tables that ends with a null entry.
  const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
  if (f.compression == 0) return AV_CODEC_ID_RAWVIDEO;
  AVCodecID id = av_codec_get_id(tables, f.compression);
  if (id == AV_CODEC_ID_NONE && f.handler != 0) id = av_codec_get_id(tables, f.handler);
  return id;
}

// The "J" formats are full-range YUV under an old name that swscale wants spelt out.
AVPixelFormat WithoutJpegRange(AVPixelFormat format, bool& fullRange) {
  // fullRange is set only for the "J" formats; for any other format it keeps the caller's value,
  // which comes from the frame's colour range.
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      fullRange = true;
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      fullRange = true;
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      fullRange = true;
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      fullRange = true;
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      fullRange = true;
      return AV_PIX_FMT_YUV411P;
    default:
      return format;
  }
}

// The buffer starts zeroed, so the returned string ends within it.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

// One "name  long name" line for each video decoder, sorted as text.
std::vector<std::string> VideoDecoderList() {
  std::vector<std::string> lines;
  void* at = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&at))
    if (av_codec_is_decoder(codec) && codec->type == AVMEDIA_TYPE_VIDEO)
      lines.push_back(std::string(codec->name) + "  " +
                      (codec->long_name ? codec->long_name : "Unknown"));
  std::sort(lines.begin(), lines.end());
  return lines;
}

AviCodecDecoder::~AviCodecDecoder() {
  Close();
}

// The FFmpeg free calls null the pointers they free, and sws_ is nulled here by hand, so Open and
// the destructor can both call Close in turn.
void AviCodecDecoder::Close() {
  avcodec_free_context(&context_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  sws_freeContext(sws_);
  sws_ = nullptr;
}

Status AviCodecDecoder::Open(const AviLayout& layout) {
  // Dropping the previous decoder first lets Open be called again on another layout. The layout is
  // kept by pointer and must outlive the decoder.
  Close();
  layout_ = &layout;
  const AviVideoFormat& f = layout.video;
  const std::string name = "'" + FourCCText(f.compression == 0 ? f.handler : f.compression) + "'";
  const AVCodecID id = CodecFor(f);
  const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
  if (!codec) return "Failed to start AVI decompression: no decoder for " + name;
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
  // With an intra-only codec every frame decodes on its own, so Seek can start at the frame asked
  // for.
  intraOnly_ = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
  context_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!context_ || !frame_ || !packet_) return "Failed to start AVI decompression: out of memory";
  context_->codec_tag = f.compression;
  context_->width = f.width;
  // A negative height marks a top-down bitmap; the codec is given its magnitude.
  context_->height = f.height < 0 ? -f.height : f.height;
  context_->bits_per_coded_sample = f.bitCount;
  // FFmpeg's decoders give the same pictures on any number of threads.
  context_->thread_count = WorkerThreads();
  context_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  std::vector<uint8_t> extra = f.extraData;
  // Uncompressed bitmaps are stored bottom-up; libavcodec's raw decoder flips on this marker.
  if (id == AV_CODEC_ID_RAWVIDEO && f.compression == 0 && f.height > 0)
    extra.insert(extra.end(), {'B', 'o', 't', 't', 'o', 'm', 'U', 'p', 0});
  if (!extra.empty()) {
    // av_mallocz leaves the padding libavcodec requires after extradata zeroed.
    context_->extradata =
        static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context_->extradata) return "Failed to start AVI decompression: out of memory";
    std::memcpy(context_->extradata, extra.data(), extra.size());
    context_->extradata_size = static_cast<int>(extra.size());
  }
  const int status = avcodec_open2(context_, codec, nullptr);
  if (status < 0) return "Failed to start AVI decompression: " + name + ": " + AvError(status);
  // No chunk has been sent yet and no frame is current.
  nextPacket_ = 0;
  current_ = -1;
  draining_ = false;
  // A palette goes out as side data with the first packet sent after Open or a restart.
  sendPalette_ = !f.palette.empty();
  return {};
}

// Decoding restarts at the nearest earlier non-empty key frame, or at 0 when key flags are
// untrusted or reordering has been seen. With key frames at 0 and 10, a request for 14 while at 12
// with chunk 13 next goes on forward; a request for 8 flushes and restarts at 0.
bool AviCodecDecoder::Seek(int n) {
  const auto& frames = layout_->frames;
  // AVI frames carry no timestamps: the decoder's outputs are the non-empty chunks in order
  // from the chunk decoding started at. That holds from a key frame only when the codec does
  // not reorder frames, and key-frame flags are known only from a written index.
  const bool flagsKnown = intraOnly_ || !layout_->indexRebuilt;
  int start = 0;
  for (int i = n; i > 0 && flagsKnown && !reorders_; --i) {
    if (frames[i].size > 0 && (intraOnly_ || frames[i].keyFrame)) {
      start = i;
      break;
    }
  }
  // The wanted frame lies ahead and its key frame is already behind what was sent, so decoding
  // goes on without a flush.
  if (current_ >= 0 && n > current_ && start < nextPacket_ && !draining_) return true;
  avcodec_flush_buffers(context_);
  nextPacket_ = start;
  nextOutput_ = start;
  current_ = -1;
  draining_ = false;
  sendPalette_ = !layout_->video.palette.empty();
  return true;
}

Status AviCodecDecoder::SendNext(const AviFileHandle& file) {
  const auto& frames = layout_->frames;
  // Empty chunks are dropped frames: they hold no data, and Decode skips them when it numbers
  // outputs.
  while (nextPacket_ < static_cast<int>(frames.size()) && frames[nextPacket_].size == 0)
    ++nextPacket_;
  if (nextPacket_ >= static_cast<int>(frames.size())) {
    draining_ = true;
    // Past the last chunk a null packet tells the decoder to return the frames it still holds.
    avcodec_send_packet(context_, nullptr);
    return {};
  }
  const AviChunkRef& chunk = frames[nextPacket_];
  // The size is checked before it decides the buffer's allocation.
  if (chunk.size > kMaxChunk) {
    return "Failed to read AVI frame: chunk of " + std::to_string(chunk.size) + " bytes";
  }
  chunk_.resize(chunk.size + AV_INPUT_BUFFER_PADDING_SIZE);
  // libavcodec requires the padding after the input to be zeroed.
  std::memset(chunk_.data() + chunk.size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  if (!file.ReadAt(chunk.offset, chunk_.data(), chunk.size)) {
    return "Failed to read AVI frame " + std::to_string(nextPacket_);
  }
  av_packet_unref(packet_);
  packet_->data = chunk_.data();
  packet_->size = static_cast<int>(chunk.size);
  packet_->dts = nextPacket_;
  if (chunk.keyFrame) packet_->flags |= AV_PKT_FLAG_KEY;
  if (sendPalette_) {
    const auto& palette = layout_->video.palette;
    // AVI palette entries are blue, green, red, reserved; they are packed as opaque 0xAARRGGBB, so
    // {0x10, 0x20, 0x30, x} becomes 0xFF302010.
    uint8_t* side = av_packet_new_side_data(packet_, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (side) {
      std::memset(side, 0, AVPALETTE_SIZE);
      auto* argb = reinterpret_cast<uint32_t*>(side);
      for (size_t i = 0; i < palette.size() / 4 && i < 256; ++i)
        argb[i] = 0xFF000000u | uint32_t{palette[4 * i + 2]} << 16 |
                  uint32_t{palette[4 * i + 1]} << 8 | palette[4 * i];
    }
    sendPalette_ = false;
  }
  ++nextPacket_;
  // A damaged chunk is skipped; if the frame asked for never appears, Decode says so.
  avcodec_send_packet(context_, packet_);
  av_packet_unref(packet_);
  return {};
}

// Frames are pulled until frame n is current; EAGAIN asks SendNext for another chunk. Each output
// is numbered as the next non-empty chunk from where decoding started. An error or the end of the
// stream ends the loop, and any result other than n resets current_, so the next call seeks again.
Status AviCodecDecoder::Decode(const AviFileHandle& file, int n, int outWidth, int outHeight,
                               Bitmap24& bitmap, TTIFFBitMap& hiBit, bool& hiBitDelivered) {
  if (!context_) return "Failed to start AVI decompression";
  if (n != current_) Seek(n);
  while (current_ < n) {
    const int status = avcodec_receive_frame(context_, frame_);
    if (status == AVERROR(EAGAIN)) {
      if (Status sent = SendNext(file); !sent.ok()) return sent;
      continue;
    }
    if (status < 0) break;
    // A decoder with a reorder delay breaks the match between chunk order and output order; from
    // then on Seek restarts at 0.
    if (context_->has_b_frames > 0) reorders_ = true;
    const auto& frames = layout_->frames;
    while (nextOutput_ < static_cast<int>(frames.size()) && frames[nextOutput_].size == 0)
      ++nextOutput_;
    current_ = nextOutput_++;
  }
  if (current_ != n) {
    current_ = -1;
    return "Failed to decompress AVI frame " + std::to_string(n);
  }
  return Convert(outWidth, outHeight, bitmap, hiBit, hiBitDelivered);
}

Status AviCodecDecoder::Convert(int outWidth, int outHeight, Bitmap24& bitmap, TTIFFBitMap& hiBit,
                                bool& hiBitDelivered) {
  bool fullRange = frame_->color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat format =
      WithoutJpegRange(static_cast<AVPixelFormat>(frame_->format), fullRange);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  if (!desc || frame_->width < outWidth || frame_->height < outHeight) {
    return "Failed to decompress AVI frame: unexpected picture format";
  }
  // A format with no RGB or palette flag and at most two components (luma and alpha) is treated as
  // grey.
  mono_ = !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) && desc->nb_components <= 2;
  bits_ = desc->comp[0].depth;
  hiBitDelivered = bits_ > 8;
  // Eight-bit sources convert straight to BGR24; deeper ones go to 16-bit grey or BGR48 and pass
  // through StoreAviHiBitRow.
  const AVPixelFormat target = !hiBitDelivered ? AV_PIX_FMT_BGR24
                               : mono_         ? AV_PIX_FMT_GRAY16
                                               : AV_PIX_FMT_BGR48;
  // A source context of the cut size reads just the top-left part of the picture.
  sws_ = sws_getCachedContext(sws_, outWidth, outHeight, format, outWidth, outHeight, target,
                              SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!sws_) return "Failed to decompress AVI frame: no conversion from " + std::string(desc->name);
  const int* coefficients = sws_getCoefficients(
      frame_->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame_->colorspace);
  // The source range follows fullRange and the destination is full range. Brightness 0, and
  // contrast and saturation of 1 << 16 in 16.16 fixed point, leave the picture unchanged.
  sws_setColorspaceDetails(sws_, coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16,
                           1 << 16);
  bitmap.Resize(outWidth, outHeight);
  // swscale's vector code writes whole blocks, past the end of a row of an odd width (and past
  // the picture's last row): it scales into rows aligned and padded as FFmpeg's own pictures are,
  // which are then copied out.
  const int channels = !hiBitDelivered ? 3 : mono_ ? 1 : 3;
  const int sampleBytes = !hiBitDelivered ? 1 : 2;
  const int rowBytes = outWidth * channels * sampleBytes;
  // Rows are padded to a multiple of 64 bytes: a BGR24 row 641 pixels wide has 1923 bytes and a
  // stride of 1984.
  const int stride = (rowBytes + kScaledAlign - 1) / kScaledAlign * kScaledAlign;
  // A spare row takes the overrun past the last row, and kScaledAlign more bytes leave room for
  // aligning the start.
  scaled_.resize(static_cast<size_t>(stride) * (outHeight + 1) + kScaledAlign);
  // The start is rounded up to the next 64-byte boundary within scaled_.
  uint8_t* aligned =
      reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(scaled_.data()) + kScaledAlign - 1) &
                                 ~uintptr_t{kScaledAlign - 1});
  uint8_t* planes[4] = {aligned, nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  sws_scale(sws_, frame_->data, frame_->linesize, 0, outHeight, planes, strides);
  if (!hiBitDelivered) {
    for (int y = 0; y < outHeight; ++y)
      std::memcpy(bitmap.Row(y), aligned + static_cast<size_t>(y) * stride, rowBytes);
    return {};
  }
  hiBit.Allocate(outWidth, outHeight);
  // The row is first copied into a 16-bit buffer so its samples are read at 16-bit alignment.
  row16_.resize(static_cast<size_t>(outWidth) * channels);
  for (int y = 0; y < outHeight; ++y) {
    std::memcpy(row16_.data(), aligned + static_cast<size_t>(y) * stride, rowBytes);
    StoreAviHiBitRow(row16_.data(), channels, outWidth, bitmap.Row(y), hiBit.Row(y));
  }
  hiBit.view = bitmap;
  return {};
}

}  // namespace kalvinor
