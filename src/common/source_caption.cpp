// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/source_caption.h"

#include "common/session.h"

namespace kalvinor {

// Each input type names a different file: AVI shows the opened path, or AviFileName after a save;
// SER always shows SerFileName followed by " 0"; every other type shows its stored name and the
// first file path, with an "s" added after a save. For example, a PNG sequence after a save gives
// "Kalvinor processing PNGs: " followed by the path.
std::string SourceCaption(const OpenSource& source, const std::string& firstFilePath,
                          bool afterSave) {
  const std::string prefix = "Kalvinor processing ";
  switch (source.InputType) {
    case InputKind::AVI:
      return prefix + (source.HiBitAvi ? "HI-AVI: " : "AVI: ") +
             (afterSave ? source.AviFileName : firstFilePath);
    case InputKind::SER:
      return prefix + "SER: " + source.SerFileName + " 0";
    default:
      return prefix + InputTypeName(source.InputType) + (afterSave ? "s: " : ": ") + firstFilePath;
  }
}

// For example, 300 frames of 640×480 give "Frames : 300 Imagesize : 640x480".
std::string FramesStatusText(int frameCount, int width, int height) {
  return "Frames : " + std::to_string(frameCount) + " Imagesize : " + std::to_string(width) + "x" +
         std::to_string(height);
}

}  // namespace kalvinor
