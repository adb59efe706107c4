// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/bitmap24.h"
#include "common/status.h"

namespace kalvinor {

// What the open dialog shows of the file under the cursor before anything is opened: its
// first frame and one line of facts (size, frames and codec, bit depth, FITS range, highest
// TIFF sample).
struct FilePreview {
  std::string label;
  Bitmap24 frame;
};

// Reads the first frame of one file with the reader of its type; stretched formats are
// stretched, as the user would most likely see them. Fails, leaving `out` cleared, on an
// unknown type or a file its reader refuses.
Status PreviewSourceFile(const std::string& path, FilePreview& out);

}  // namespace kalvinor
