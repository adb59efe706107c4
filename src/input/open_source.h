// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "input/frame_reader.h"

namespace kalvinor {

// The type string of a file name by extension: "AVI", "BMP", "FIT", "JPG", "TIF", "PNG",
// "SER"; empty when unknown.
std::string SourceTypeOf(const std::string& path);

// Picks the reader for a source by the first file's type and opens it into `reader`. Fails,
// leaving `reader` null, when the type is unknown or the files cannot be opened.
Status OpenFrameReader(const std::vector<std::string>& files, std::unique_ptr<FrameReader>& reader);

}  // namespace kalvinor
