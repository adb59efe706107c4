// SPDX-License-Identifier: GPL-3.0-or-later
// The AVI writer's files, read back by FFmpeg's own demuxer and decoder and by our parser.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "input/avi_riff.h"
#include "output/avi_writer.h"
#include "support/status_assert.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Frame n of a video whose every sample differs from its neighbours and from frame to frame.
Bitmap24 PatternFrame(int n, int width, int height) {
  // The uint8_t casts wrap modulo 256. The three channels follow different combinations of x, y
  // and n, so neighbouring samples differ, and so do successive frames.
  Bitmap24 frame(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      frame.SetPixel(x, y, static_cast<uint8_t>(x + 3 * y + 29 * n),
                     static_cast<uint8_t>(7 * x + y + 13 * n), static_cast<uint8_t>(x * y + n));
  return frame;
}

// Writes `frames` pattern frames; the status of the first step that failed.
Status WriteVideo(const std::string& path, int width, int height, int frames,
                  const AviLimits& limits = {}) {
  // Failures are reported as a Status reason rather than by exception.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return "cannot create " + path;
  AviWriter avi(file, limits);
  Status status = avi.Start(width, height);
  // Adding stops at the first failing frame, and Finish runs only when every Add succeeded. The
  // file is closed on every path.
  for (int n = 0; n < frames && status.ok(); ++n) status = avi.Add(PatternFrame(n, width, height));
  if (status.ok()) status = avi.Finish();
  std::fclose(file);
  return status;
}

// The FFmpeg log callback receives no pointer of ours, so the list it fills is a global, set only
// for the span of ReadWithFfmpeg.
std::vector<std::string>* gComplaints = nullptr;

void CollectComplaint(void*, int level, const char* format, va_list args) {
  // In FFmpeg's scale a larger level is less severe, so only warnings, errors and worse are kept;
  // info and debug lines are dropped.
  if (level > AV_LOG_WARNING || !gComplaints) return;
  char line[1024];
  // Messages longer than 1023 characters are cut off by vsnprintf.
  std::vsnprintf(line, sizeof line, format, args);
  gComplaints->push_back(line);
}

// What FFmpeg makes of a file: the stream, every decoded frame, and whatever it warned about.
struct FfmpegRead {
  bool opened = false;
  int width = 0, height = 0;
  AVRational rate{0, 1};
  int64_t streamFrames = 0;
  // Starts true and is cleared by the first decoded frame in any other pixel format.
  bool bgr24 = true;
  std::vector<Bitmap24> frames;
  std::vector<std::string> complaints;
};

// Drains every frame the decoder has ready, copying Stride bytes per row from the frame's buffer,
// which is linesize bytes per row. Each frame is unreferenced before the next is received.
void TakeFrames(AVCodecContext* codec, AVFrame* frame, FfmpegRead& read) {
  while (avcodec_receive_frame(codec, frame) == 0) {
    read.bgr24 = read.bgr24 && frame->format == AV_PIX_FMT_BGR24;
    Bitmap24 bitmap(frame->width, frame->height);
    for (int y = 0; y < frame->height; ++y)
      std::memcpy(bitmap.Row(y), frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0],
                  static_cast<size_t>(bitmap.Stride()));
    read.frames.push_back(std::move(bitmap));
    av_frame_unref(frame);
  }
}

FfmpegRead ReadWithFfmpeg(const std::string& path) {
  FfmpegRead read;
  gComplaints = &read.complaints;
  av_log_set_callback(CollectComplaint);
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) == 0 &&
      avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
    read.opened = true;
    const AVStream* stream = format->streams[0];
    read.width = stream->codecpar->width;
    read.height = stream->codecpar->height;
    read.rate = stream->avg_frame_rate;
    // The frame count stated in the stream's header, not the number decoded.
    read.streamFrames = stream->nb_frames;
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_parameters_to_context(codec, stream->codecpar) >= 0 &&
        avcodec_open2(codec, decoder, nullptr) == 0) {
      while (av_read_frame(format, packet) >= 0) {
        if (avcodec_send_packet(codec, packet) == 0) TakeFrames(codec, frame, read);
        av_packet_unref(packet);
      }
      // A null packet puts the decoder in draining mode, so the following TakeFrames collects
      // frames it still holds.
      avcodec_send_packet(codec, nullptr);
      TakeFrames(codec, frame, read);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
  }
  // Runs on every path; after a failed open, avformat_open_input has already left format null.
  avformat_close_input(&format);
  // The default logger is restored, and the global cleared, so later FFmpeg calls do not write
  // into a list that no longer exists.
  av_log_set_callback(av_log_default_callback);
  gComplaints = nullptr;
  return read;
}

// Compares Stride × Height bytes, so each row's padding must match as well as its pixels.
bool SamePixels(const Bitmap24& a, const Bitmap24& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::memcmp(a.Data(), b.Data(), static_cast<size_t>(a.Stride()) * a.Height()) == 0;
}

// Little-endian: byte at + 3 is shifted in first and ends highest. Bytes 1E 00 00 00 give 30.
uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// A row holds 3 × width bytes rounded up to a multiple of four: 633 × 3 = 1899 becomes 1900, while
// 4 × 3 = 12 stays.
TEST(AviWriter, RowsArePaddedToFourBytes) {
  const struct {
    int width;
    uint32_t rowBytes;
  } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {633, 1900}, {640, 1920}, {4096, 12288}};
  for (const auto& c : cases) EXPECT_EQ(AviRowBytes(c.width), c.rowBytes) << c.width;
}

TEST(AviWriter, RefusesFramesWithoutPixelsOrTooLarge) {
  TempDir dir;
  const struct {
    int width, height;
  } cases[] = {{0, 5}, {5, 0}, {-3, 5}, {5, -1}, {kAviMaxSide + 1, 2}, {2, kAviMaxSide + 1}};
  for (const auto& c : cases) {
    const Status status = WriteVideo(dir.File("bad.avi"), c.width, c.height, 1);
    EXPECT_FALSE(status.ok()) << c.width << "x" << c.height;
    // The reason must name the refused size as "WxH".
    EXPECT_NE(status.reason().find(std::to_string(c.width) + "x" + std::to_string(c.height)),
              std::string::npos)
        << status.reason();
  }
}

TEST(AviWriter, HeadersDescribeOneUncompressedStreamAtThirtyFrames) {
  TempDir dir;
  const std::string path = dir.File("video.avi");
  // A 633 × 2 video of three frames: two padded rows of 1900 bytes make 3800 bytes per frame.
  ASSERT_TRUE(Ok(WriteVideo(path, 633, 2, 3)));
  const std::string bytes = ReadBytes(path);
  ASSERT_EQ(bytes.compare(0, 4, "RIFF"), 0);
  // The RIFF size field leaves out the eight bytes of the tag and the size itself.
  EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
  // Adding 8 skips each chunk's four-letter tag and its 32-bit size, landing on its data.
  const size_t avih = bytes.find("avih") + 8, strh = bytes.find("strh") + 8;
  const size_t strf = bytes.find("strf") + 8;
  // 33333 µs is 1/30 s.
  EXPECT_EQ(Le32(bytes, avih), 33333u);     // microseconds per frame
  EXPECT_EQ(Le32(bytes, avih + 16), 3u);    // frames
  EXPECT_EQ(Le32(bytes, avih + 32), 633u);  // width
  EXPECT_EQ(bytes.compare(strh, 4, "vids"), 0);
  EXPECT_EQ(Le32(bytes, strh + 4), 0u);                // handler: uncompressed
  EXPECT_EQ(Le32(bytes, strh + 20), 1u);               // scale
  EXPECT_EQ(Le32(bytes, strh + 24), 30u);              // rate
  EXPECT_EQ(Le32(bytes, strh + 32), 3u);               // length
  EXPECT_EQ(Le32(bytes, strh + 36), 3800u);            // suggested buffer: one frame
  EXPECT_EQ(Le32(bytes, strh + 48), 0u);               // left, top
  // The frame rectangle's right and bottom share one 32-bit word as two 16-bit halves: 633 low, 2
  // high.
  EXPECT_EQ(Le32(bytes, strh + 52), 633u | 2u << 16);  // right, bottom
  // strf - 4 is the strf chunk's own size field, 40 bytes.
  EXPECT_EQ(Le32(bytes, strf - 4), 40u);
  EXPECT_EQ(Le32(bytes, strf + 4), 633u);
  EXPECT_EQ(Le32(bytes, strf + 8), 2u);               // positive: bottom-up
  EXPECT_EQ(Le32(bytes, strf + 12), 1u | 24u << 16);  // planes, bits
  EXPECT_EQ(Le32(bytes, strf + 16), 0u);              // no compression
  EXPECT_EQ(Le32(bytes, strf + 20), 3800u);           // image size

  AviFileHandle file;
  ASSERT_TRUE(Ok(file.Open(path)));
  AviLayout layout;
  ASSERT_TRUE(Ok(ParseAviLayout(file, layout)));
  ASSERT_EQ(layout.frames.size(), 3u);
  for (const AviChunkRef& chunk : layout.frames) {
    EXPECT_EQ(chunk.size, 3800u);
    EXPECT_TRUE(chunk.keyFrame);
  }
  // The bottom row comes first.
  std::string firstRow(1899, '\0');
  ASSERT_TRUE(file.ReadAt(layout.frames[0].offset, firstRow.data(), firstRow.size()));
  const Bitmap24 frame0 = PatternFrame(0, 633, 2);
  // In a two-row bitmap Row(1) is the bottom row, which a bottom-up file stores first.
  EXPECT_EQ(std::memcmp(firstRow.data(), frame0.Row(1), firstRow.size()), 0);
}

struct VideoCase {
  const char* name;
  int width, height, frames;
  uint64_t riffBytes;
  int riffs;  // RIFF lists expected
};

class AviWriterVideos : public ::testing::TestWithParam<VideoCase> {};

TEST_P(AviWriterVideos, FfmpegReadsEveryFrameExactlyWithoutAComplaint) {
  const VideoCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("video.avi");
  AviLimits limits;
  // A smaller RIFF limit forces the writer to start further RIFF lists.
  limits.riffBytes = c.riffBytes;
  ASSERT_TRUE(Ok(WriteVideo(path, c.width, c.height, c.frames, limits)));

  const FfmpegRead read = ReadWithFfmpeg(path);
  ASSERT_TRUE(read.opened);
  // Each FFmpeg warning or error becomes a failure of its own.
  for (const std::string& complaint : read.complaints) ADD_FAILURE() << "FFmpeg: " << complaint;
  EXPECT_EQ(read.width, c.width);
  EXPECT_EQ(read.height, c.height);
  // The rate must be 30 fps, whatever denominator FFmpeg reduces it to.
  EXPECT_EQ(read.rate.num, 30 * read.rate.den);
  EXPECT_EQ(read.streamFrames, c.frames);
  EXPECT_TRUE(read.bgr24);
  ASSERT_EQ(static_cast<int>(read.frames.size()), c.frames);
  for (int n = 0; n < c.frames; ++n)
    EXPECT_TRUE(SamePixels(read.frames[n], PatternFrame(n, c.width, c.height))) << "frame " << n;

  AviFileHandle file;
  ASSERT_TRUE(Ok(file.Open(path)));
  AviLayout layout;
  ASSERT_TRUE(Ok(ParseAviLayout(file, layout)));
  EXPECT_EQ(layout.riffCount, c.riffs);
  EXPECT_EQ(static_cast<int>(layout.frames.size()), c.frames);
  EXPECT_FALSE(layout.indexRebuilt);
}

// A frame of 37 x 23 takes 112 x 23 = 2576 bytes; with 16 KiB RIFFs the 40 frames need eight,
// the way a long video passes 1 GB.
INSTANTIATE_TEST_SUITE_P(Videos, AviWriterVideos,
                         ::testing::Values(VideoCase{"Plain", 37, 23, 5, uint64_t{1} << 30, 1},
                                           VideoCase{"OpenDml", 37, 23, 40, 16 << 10, 8},
                                           VideoCase{"FrameOverTheLimit", 64, 48, 3, 1000, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AviWriter, FrameOfAnotherSizeAndAFullIndexAreRefused) {
  TempDir dir;
  std::FILE* file = std::fopen(dir.File("video.avi").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  AviLimits limits;
  limits.riffBytes = 1;  // every frame a RIFF of its own
  // With one RIFF per frame and only two super-index entries, the first two frames fit and the
  // third is refused.
  limits.superIndexEntries = 2;
  AviWriter avi(file, limits);
  ASSERT_TRUE(Ok(avi.Start(8, 4)));
  // A frame of the wrong size is refused without ending the video: the next Add of the right size
  // still succeeds.
  const Status wrongSize = avi.Add(PatternFrame(0, 9, 4));
  EXPECT_EQ(wrongSize.reason(), "a 9x4 frame does not fit the 8x4 video");
  EXPECT_TRUE(Ok(avi.Add(PatternFrame(0, 8, 4))));
  EXPECT_TRUE(Ok(avi.Add(PatternFrame(1, 8, 4))));
  EXPECT_FALSE(avi.Add(PatternFrame(2, 8, 4)).ok());
  // Finish is never called; only the refusals are checked.
  std::fclose(file);
}

}  // namespace
}  // namespace kalvinor
