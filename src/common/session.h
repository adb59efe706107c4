// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/bitmap24.h"
#include "common/frame_table.h"
#include "common/limits.h"
#include "common/t2d_arrays.h"
#include "common/tiff_bitmap.h"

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

// Everything one processing run knows: the source, the per-frame table, the geometry, the
// image buffers and how far the user has come. The app owns one, a batch run owns one.
struct Session {
  Session();

  // Progress counters.
  uint8_t ProgStatus = 0;  // 0 nothing, 1 feature chosen, 2 aligned, 3 optimized, 4 stacked
  int32_t PageLimit = 0;   // highest page tab that may be opened (5 opens everything)
  int32_t WorkflowStep = 0;

  // Source description.
  InputKind InputType = InputKind::AVI;
  bool IsSequence = false;
  bool HiBitAvi = false;
  bool Has16BitFrame = false;
  bool FitsStretch = false;
  bool TiffStretch = false;
  bool SerStretch = false;
  bool SingleImage = false;
  bool CommandLineRun = false;
  bool SourceOpen = false;  // the per-type tests are InputType comparisons guarded by this
  std::string AviFileName = "none";
  std::vector<AviSection> AviSections;
  int32_t AviSectionLast = 0;
  std::vector<std::string> FrameFileNames;  // kMaxFrames entries
  std::string SerFileName;
  int32_t SerFrameCount = 0;
  int32_t FrameCount = 0;  // frames of the session (PreviewSlider maximum + 1)
  std::shared_ptr<FrameReader> Reader;  // delivers the frames of the open source
  bool RankedView = false;  // preview position p shows the frame of rank p
  int32_t IncludedCount = 0;

  // Geometry.
  int32_t SourceWidth = 0, SourceHeight = 0;
  int32_t FrameWidth = 0, FrameHeight = 0;
  int32_t ImageWidth = 0, ImageHeight = 0;
  int32_t AllocWidth = 0, AllocHeight = 0;
  int32_t ProcessingAreaSize = 512;
  int32_t AreaLeft = 0, AreaTop = 0, AreaWidth = 512, AreaHeight = 512;
  int32_t AlignCentreX = 0, AlignCentreY = 0;
  int32_t FFTSize = 32;

  // Per-frame tables, allocated once.
  FrameTable Frames;  // FrameTable in the program's vocabulary
  RankTable Ranks;

  // Weights.
  float LumaWeightR = 0.299f, LumaWeightG = 0.587f, LumaWeightB = 0.114f;
  float LrgbWeightR = 0.299f, LrgbWeightG = 0.587f, LrgbWeightB = 0.114f;
  float BalanceR = 1, BalanceG = 1, BalanceB = 1;

  // Image buffers.
  Bitmap24 WorkingBitmap;  // the preview's bitmap, every reader draws into it
  Bitmap24 Stackimage, ProcessImage, RotateImage, AlignImage;
  TTIFFBitMap HiBitFrame;
  TTIFFBitMap HiBitImage;
  std::array<T2dArrays, 3> StackSum;
  T2dArrays StackWeight, StatMean, StatMax, StatM2, FloatSum, FloatResult, WorkPlane;
  T2dArrays FloatFrame;
  std::array<T2dArrays, 3> DarkPlanes, FlatPlanes;
  std::array<std::array<T2dArrays, 3>, kWaveletLayers> WaveletPlanes;

  // Left by the last stack (src/stack) for the later stages.
  float StackRangeMin = 0, StackRangeMax = 255;  // value range mapped to 0..255
  float StackPeak = 0;                           // largest stacked value
  StackStatistics StackStats;
  std::array<float, 1001> StackHistogram{};      // luminance bins 0..1000
  std::array<float, 1001> StackEqualizeTable{};  // clipped cumulative histogram, 0..255
  int32_t ShiftMaxX = 0, ShiftMaxY = 0;          // canvas offset of an expanded stack

  // Loop state.
  bool ResultSaved = false;
  int32_t CurrentFrame = 0;
  int32_t InterlaceField = 0;
  bool CancelRequested = false;
  bool AligningActive = false;
  bool OptimizingActive = false;
  bool StackingActive = false;
  bool DeveloperMode = false;
  bool AskDebayerWarning = true;  // the 8-bit debayer notice is still to be shown

  // True while a long loop runs; every processing entry point refuses to start meanwhile.
  bool Busy() const { return AligningActive || OptimizingActive || StackingActive; }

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
