// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "input/frame_reader.h"

namespace kalvinor {

// Picks the reader for a source by the first file's extension (.avi, .ser, .fit/.fits/.fts,
// .bmp, .jpg/.jpeg, .tif/.tiff, .png) and opens it. Returns null with a one-line reason when
// the type is unknown or the files cannot be opened.
std::unique_ptr<FrameReader> OpenFrameReader(const std::vector<std::string>& files,
                                             std::string& error);

}  // namespace kalvinor
