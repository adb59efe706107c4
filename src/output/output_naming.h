// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/bitmap24.h"
#include "common/status.h"

namespace kalvinor {

// The places an image is saved from; each has its own dialog and its own sources.
enum class SaveAction { Stack, Wavelet, Final, Resize };

enum class SaveType { BMP, JPG, FIT, TIF, PNG };

// FITS sample depth; Special is the calibration variant (".fitk", raw values x 128).
enum class FitsDepth { Bits16, Bits32, Special };

// What a save dialog's filter item stands for.
struct SaveFilter {
  SaveType type = SaveType::BMP;
  FitsDepth fitsDepth = FitsDepth::Bits16;
};

// Filter item (1-based) of `SaveDialog1` (stack, seven items) or `WaveletSave` (wavelet and
// final saves, five items); an index out of range gives BMP, the dialogs' first item.
SaveFilter StackSaveFilter(int filterIndex);
SaveFilter WaveletSaveFilter(int filterIndex);
// Filter item of `SaveDialog4` (the resize window's): 1 BMP, 2 JPEG; anything else BMP.
SaveFilter ResizeSaveFilter(int filterIndex);

// The type an output name's extension asks for (.bmp, .jpg/.jpeg, .fit/.fits/.fts 16-bit,
// .tif/.tiff, .png, in any case); false for any other extension.
bool SaveFilterForName(const std::string& path, SaveFilter& filter);

// "BMP", "JPG", "FIT", "TIF", "PNG": the remembered type under "LastStacksavetype" and
// "lastwaveletsavetype".
const char* SaveTypeName(SaveType type);

// The file to write for a dialog's chosen path. The folder of the chosen path is kept (files
// never land in the process's current directory). For the wavelet and final saves an empty
// name or one starting with "." becomes "default". BMP, JPEG, TIFF and PNG names get their
// type's extension in place of any they had; FITS names are completed by the FITS writer.
std::string NormaliseSaveName(const std::string& chosenPath, SaveType type, SaveAction action);

// The name without its extension (only the last path component is looked at).
std::string WithoutExtension(const std::string& path);

// The folder saves go to, into `directory`: the source folder, or its subfolder subdirName when
// `Savesubcontrol` is checked, created with any missing parents. A subfolder name that is
// absolute or climbs out with ".." is refused; `directory` is then empty.
Status PrepareSaveDirectory(const std::string& sourceDirectory, bool Savesubcontrol,
                            const std::string& subdirName, std::string& directory);
inline constexpr const char* kDefaultSubdirname = "processed";

// Everything the image-information window puts into the descriptive output name.
struct ImageInfo {
  std::string Objectname;  // `Objectnameedit`
  std::string Datetime;    // `Datetimeedit`
  bool Showstacksize = false;
  bool ShowWaveletscheme = false;
  bool Showwaveletvalues = false;
  bool Showcontrastbrightness = false;
  bool Showgamma = false;
  double StackSlider = 0;
  bool DyadicScheme = false;  // else linear
  bool GaussianFilter = false;
  double LevelStep = 1;
  double Multiplicant = 0;
  std::array<int, 6> LayerValues{};  // layer sliders 1..6
  std::array<bool, 6> LayerEnabled{true, true, true, true, true, true};
  double Contrast = 0;    // contrast slider
  double Brightness = 0;  // brightness slider
  double Gamma1spin = 1;
};

// The descriptive output name (`ShowWaveletschemeClick`), safe to use as a file name: path
// separators and control characters of the editable fields become "_".
std::string BuildOutputName(const ImageInfo& info);

// Object name and date/time text for a newly opened source: its file name without
// extension, and its modification time as "yyyymmdd_hhmmss" (local time; empty if unknown).
std::string SourceObjectName(const std::string& sourcePath);
std::string SourceDateTimeText(const std::string& sourcePath);

// The stamp under a wavelet save: the canvas is the image with 100 more rows, black below
// the image, and four text lines are drawn in white at the given positions.
inline constexpr int kStampRows = 100;
struct StampLine {
  int x = 0;
  int y = 0;
  std::string text;
};
std::vector<StampLine> StampLines(const ImageInfo& info, int imageHeight);
Bitmap24 StampCanvas(const Bitmap24& image);

}  // namespace kalvinor
