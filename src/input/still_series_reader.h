// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "input/frame_reader.h"

namespace kalvinor {

// True when the file's extension names a still format: .bmp .jpg .jpeg .png .tif .tiff .fit
// .fits .fts (any case).
bool IsStillImageFile(const std::string& path);

// A series of still files, one file per frame, each decoded by the format its extension names.
// Files of a series may differ in size: every Read reports the size of the frame it delivered.
class StillSeriesReader : public FrameReader {
 public:
  Status Open(const std::vector<std::string>& files) override;
  SourceInfo Info() const override { return info_; }
  Status Read(int frame, const ReadOptions& options, FrameBuffers& out,
              FrameResult& result) override;

 private:
  std::vector<std::string> files_;
  SourceInfo info_;
};

}  // namespace kalvinor
