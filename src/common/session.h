// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/bitmap24.h"
#include "common/calibration_frames.h"
#include "common/frame_table.h"
#include "common/limits.h"
#include "common/t2d_arrays.h"
#include "common/tiff_bitmap.h"
#include "common/work_progress.h"

namespace kalvinor {

class UiPort;
class FrameReader;

enum class InputKind : uint8_t { AVI = 0, BMP = 1, FIT = 2, JPG = 3, TIF = 4, PNG = 5, SER = 6 };

// "AVI", "BMP", ... as stored in projects and settings.
const char* InputTypeName(InputKind kind);
// Returns false when text names no type.
bool InputTypeFromName(const std::string& text, InputKind& kind);

struct AviSection {
  std::string FileName;  // full path
  int32_t FrameCount = 0;
  int32_t FirstFrame = 0;
  int32_t LastFrame = 0;
};

struct ProcessingArea {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// The area of at most size × size centred on an image of width × height.
ProcessingArea ComputeProcessingArea(int width, int height, int size);

// Processarea items "2048", "1024", "512", "256", "128"; an unknown item gives 512.
int ProcessingAreaSizeForItem(int item);

// What the last stack measured on its 8-bit-scale result, for the wavelet and tone stages.
struct StackStatistics {
  double MeanRed = 0, MeanGreen = 0, MeanBlue = 0, MeanLum = 0;  // 0..1
  double LogMeanLum = 0;
  double MinLum = 0, MaxLum = 0;  // smallest and largest positive luminance (0..255)
};

// What was opened: its type, files, frame count and the reader that delivers its frames.
struct OpenSource {
  InputKind InputType = InputKind::AVI;
  bool SourceOpen = false;  // the per-type tests are InputType comparisons guarded by this
  bool IsSequence = false;
  bool HiBitAvi = false;
  bool Has16BitFrame = false;
  bool FitsStretch = false;
  bool TiffStretch = false;
  bool SerStretch = false;
  bool SingleImage = false;  // one still image: it serves as two identical frames
  std::string AviFileName = "none";
  std::vector<AviSection> AviSections;
  int32_t AviSectionLast = 0;
  std::vector<std::string> FrameFileNames;  // kMaxFrames entries
  std::string SerFileName;
  int32_t SerFrameCount = 0;
  int32_t FrameCount = 0;  // frames of the session (PreviewSlider maximum + 1)
  int32_t SourceWidth = 0, SourceHeight = 0;
  std::shared_ptr<FrameReader> Reader;  // delivers the frames of the open source
};

// Sizes of frames, of the (possibly grown) image and of its planes, and the boxes placed on it.
struct FrameGeometry {
  int32_t FrameWidth = 0, FrameHeight = 0;
  int32_t ImageWidth = 0, ImageHeight = 0;
  int32_t AllocWidth = 0, AllocHeight = 0;  // what the stack and wavelet planes are made for
  int32_t ProcessingAreaSize = 512;
  int32_t AreaLeft = 0, AreaTop = 0, AreaWidth = 512, AreaHeight = 512;
  int32_t AlignCentreX = 0, AlignCentreY = 0;
  int32_t FFTSize = 32;
};

// The per-frame tables (allocated once for kMaxFrames) and how the preview walks them.
struct FrameTables {
  FrameTables();
  FrameTable Frames;
  RankTable Ranks;
  bool RankedView = false;  // preview position p shows the frame of rank p
  int32_t IncludedCount = 0;
};

struct ColourWeights {
  float LumaWeightR = 0.299f, LumaWeightG = 0.587f, LumaWeightB = 0.114f;
  float LrgbWeightR = 0.299f, LrgbWeightG = 0.587f, LrgbWeightB = 0.114f;
  float BalanceR = 1, BalanceG = 1, BalanceB = 1;
};

// The frame being read: every reader draws into WorkingBitmap (the preview's bitmap) and, above
// 8 bits or as floats, into HiBitFrame and FloatFrame.
struct FrameImages {
  Bitmap24 WorkingBitmap;
  Bitmap24 AlignImage;  // the frame the feature was chosen on
  TTIFFBitMap HiBitFrame;
  T2dArrays FloatFrame;
};

// What the last stack made: its sums and weights, its 8- and 16-bit pictures and what it
// measured, for the wavelet and tone stages and the saves.
struct StackOutput {
  std::array<T2dArrays, 3> StackSum;
  T2dArrays StackWeight;
  T2dArrays FloatSum;                            // a FITS luminance stack
  Bitmap24 Stackimage;                           // the stack mapped to 0..255
  TTIFFBitMap HiBitStack;                        // the stack on the 16-bit scale
  float StackRangeMin = 0, StackRangeMax = 255;  // value range mapped to 0..255
  float StackPeak = 0;                           // largest stacked value
  StackStatistics StackStats;
  std::array<float, 1001> StackHistogram{};      // luminance bins 0..1000
  std::array<float, 1001> StackEqualizeTable{};  // clipped cumulative histogram, 0..255
  int32_t ShiftMaxX = 0, ShiftMaxY = 0;          // canvas offset of an expanded stack
  double Scale = 1;  // stack pixels per frame pixel: 1, or the resampling or drizzle factor
};

// The Wavelets page's planes and what its render makes.
struct WaveletBuffers {
  std::array<T2dArrays, 3> Input;  // per channel: the area's input, left as the residual
  T2dArrays WorkPlane;             // scratch
  std::array<std::array<T2dArrays, 3>, kWaveletLayers> WaveletPlanes;  // [0] result, [1..6] layers
  Bitmap24 ProcessImage;                                               // the render on 0..255
  TTIFFBitMap HiBitImage;  // the render on the 16-bit scale
};

// What the running loops and the user's answers leave between calls.
struct RunState {
  bool ResultSaved = false;
  int32_t CurrentFrame = 0;
  int32_t InterlaceField = 0;
  bool CancelRequested = false;
  bool AligningActive = false;
  bool OptimizingActive = false;
  bool StackingActive = false;
  bool CommandLineRun = false;
  bool DeveloperMode = false;
  bool AskDebayerWarning = true;  // the 8-bit debayer notice is still to be shown

  // True while a long loop runs; every processing entry point refuses to start meanwhile.
  bool Busy() const { return AligningActive || OptimizingActive || StackingActive; }
};

// Everything one processing run knows, in named parts. The app owns one, a batch run owns one.
struct Session {
  Session();

  WorkProgress Progress;
  OpenSource Source;
  FrameGeometry Geometry;
  FrameTables Tables;
  ColourWeights Weights;
  FrameImages Frame;
  CalibrationFrames Calibration;
  StackOutput Stack;
  WaveletBuffers Wavelets;
  RunState Run;

  // Makes the planes fit an image of width × height (no reallocation for the current size)
  // and centres the processing area on it.
  void SetupImageData(int width, int height, UiPort* ui = nullptr);
  void ReleaseImageData();
  // Processarea choice changed: new size, wavelet planes re-created, area re-centred.
  void ChangeProcessingArea(int item);
  void CentreProcessingArea();

  // Clears the frame and rank tables as a newly opened source expects them.
  void ClearTables();
  // Forgets the previous source: flags, counters, tables and the feature position.
  void ResetForNewSource();
};

}  // namespace kalvinor
