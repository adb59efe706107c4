// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/file_preview.h"

#include <memory>

#include "common/t2d_arrays.h"
#include "common/tiff_bitmap.h"
#include "input/avi_reader.h"
#include "input/open_source.h"
#include "input/still_decoders.h"

namespace kalvinor {

namespace {

// Dimension text such as "640x480".
std::string Size(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Every depth above 8 bits is shown as " 16 bit"; a 12-bit SER, for example, reads " 16 bit".
std::string DepthText(int bitsPerSample) {
  return bitsPerSample > 8 ? " 16 bit" : " 8 bit";
}

}  // namespace

// `out` is cleared on entry and again after a failed read, so a failure never leaves a frame or
// label from a partial decode. hiBit and floats are scratch buffers that the decoders may fill;
// the preview keeps only the 24-bit frame.
Status PreviewSourceFile(const std::string& path, FilePreview& out) {
  out = FilePreview{};
  const std::string type = SourceTypeOf(path);
  TTIFFBitMap hiBit;
  T2dArrays floats;
  FrameBuffers buffers{out.frame, hiBit, floats};
  FrameResult result;
  ReadOptions options;
  // All three stretches are on, so frames with more than 8 bits are previewed over their whole
  // range.
  options.fitsStretch = options.tiffStretch = options.serStretch = true;

  // TIFF goes to its decoder directly: only it knows the highest sample.
  if (type == "TIF") {
    StillFileInfo info;
    if (Status read = DecodeTiff(path, options, buffers, result, info); !read.ok()) {
      out = FilePreview{};
      return read;
    }
    out.label = "Image :" + Size(info.storedWidth, info.storedHeight) +
                " hi value :" + std::to_string(info.highestSample);
    return {};
  }

  std::unique_ptr<FrameReader> reader;
  if (Status opened = OpenFrameReader({path}, reader); !opened.ok()) return opened;
  const SourceInfo info = reader->Info();
  if (Status read = reader->Read(0, options, buffers, result); !read.ok()) {
    out = FilePreview{};
    return read;
  }
  const std::string size = Size(info.width, info.height);
  if (type == "AVI") {
    // The cast takes the reader opened for an "AVI" type to be an AviReader; its high-bit flag
    // picks the "HI-AVI:" prefix.
    const auto& avi = static_cast<const AviReader&>(*reader);
    out.label = (avi.HiBitAvi() ? "HI-AVI:" : "size:") + size +
                " fr:" + std::to_string(info.frames) + " " + avi.CodecName();
  } else if (type == "FIT") {
    // For FITS the line is the size followed by the reader's note.
    out.label = size + " pixels " + info.note;
  } else if (type == "PNG" || type == "SER") {
    out.label = "Image :" + size + DepthText(info.bitsPerSample);
  } else {
    out.label = "Image :" + size;
  }
  return {};
}

}  // namespace kalvinor
