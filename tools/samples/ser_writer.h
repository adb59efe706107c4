// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "samples/scene.h"
#include "samples/sequence.h"

// A SER capture writer for fixtures: the fixed 178-byte header, the frames one after another,
// optionally the trailing block of 64-bit frame times. Independent of the program's reader, so
// that a round trip checks both.
namespace kalvinor::samples {

// How samples are laid out, with the SER colour identifier each writes.
enum class SerLayout {
  Mono,     // 0
  BayerRG,  // 8: rows R G R G … / G B G B …
  BayerGR,  // 9
  BayerGB,  // 10
  BayerBG,  // 11
  Rgb,      // 100: red, green, blue per pixel
  Bgr,      // 101: blue, green, red per pixel
};

struct SerWriteOptions {
  SerLayout layout = SerLayout::Mono;
  int depth = 8;           // significant bits, 1..16; above 8 two bytes per sample
  bool bigEndian = false;  // byte order of two-byte samples
  // The byte-order flag as this program reads it is 1 for big-endian samples, 0 for
  // little-endian ones. Set this to write the opposite, as many capture programs do; the
  // published format description (and FFmpeg) also reads the flag that way round.
  bool wrongByteOrderFlag = false;
  bool timestamps = false;  // one 64-bit time per frame after the frames
};

// The samples stored for one frame, in file order (1 per pixel, or 3 in the layout's order),
// each the 16-bit sample reduced to `depth` bits. A grey frame gives every colour site its grey
// sample; a colour frame gives a mono file its green channel and a mosaic site its own colour.
std::vector<uint16_t> SerStoredSamples(const SampleFrame& frame, const SerWriteOptions& options);

// Writes source.count frames of source.width × source.height (source.depth is ignored: the
// options decide). Returns false with a one-line reason; writes through a temporary file.
bool WriteSerFile(const std::string& path, const FrameSource& source,
                  const SerWriteOptions& options, std::string& error);

// The planet sequence of MakeSceneFrame in RGB (grey for Mono), as a FrameSource.
FrameSource SerSceneSource(int frames, int width, int height, SerLayout layout);

// SequenceWriter form: grey sources as Mono, colour ones as Rgb, at source.depth bits.
bool WriteSerSequence(const std::string& path, const FrameSource& source, std::string& error);

}  // namespace kalvinor::samples
