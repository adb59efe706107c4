// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/session.h"

#include <algorithm>

#include "common/memory_status.h"
#include "common/ui_port.h"

namespace kalvinor {

namespace {
// InputTypeName indexes this array by the enum's numeric value, so the order here must follow
// InputKind.
constexpr const char* kTypeNames[] = {"AVI", "BMP", "FIT", "JPG", "TIF", "PNG", "SER"};
constexpr int kAreaSizes[] = {2048, 1024, 512, 256, 128};
}  // namespace

const char* InputTypeName(InputKind kind) {
  return kTypeNames[static_cast<int>(kind)];
}

bool InputTypeFromName(const std::string& text, InputKind& kind) {
  // Seven is the number of names above; on failure kind is left unchanged.
  for (int i = 0; i < 7; ++i) {
    if (text == kTypeNames[i]) {
      kind = static_cast<InputKind>(i);
      return true;
    }
  }
  return false;
}

// Centres a size-by-size square in the image, narrowing it along any side that is smaller.
// Example: width 3000, size 2048 gives Left (3000-2048)/2 = 476 and Width 2048; width 1000 gives
// Left 0 and Width 1000.
ProcessingArea ComputeProcessingArea(int width, int height, int size) {
  ProcessingArea area{0, 0, size, size};
  if (width < size) {
    area.Width = width;
  } else {
    area.Left = (width - size) / 2;
  }
  if (height < size) {
    area.Height = height;
  } else {
    area.Top = (height - size) / 2;
  }
  return area;
}

int ProcessingAreaSizeForItem(int item) {
  // Items 0..4 give 2048, 1024, 512, 256 and 128; any other item gives 512.
  return item >= 0 && item < 5 ? kAreaSizes[item] : 512;
}

FrameTables::FrameTables() : Frames(kMaxFrames), Ranks(kMaxFrames) {}

// A 2 × 2 setup and wavelet planes for the default area size exist from construction, so the
// planes are usable before any source is opened.
Session::Session() {
  Source.FrameFileNames.resize(kMaxFrames);
  for (auto& layer : Wavelets.WaveletPlanes)
    for (auto& plane : layer)
      plane.Create(Geometry.ProcessingAreaSize + 5, Geometry.ProcessingAreaSize + 5);
  Frame.FloatFrame.Create(2, 2);
  SetupImageData(2, 2);
}

void Session::ReleaseImageData() {
  for (auto& plane : Stack.StackSum) plane.Destroy();
  for (auto& plane : Wavelets.Input) plane.Destroy();
  for (T2dArrays* plane : {&Stack.FloatSum, &Stack.StackWeight, &Wavelets.WorkPlane})
    plane->Destroy();
}

void Session::CentreProcessingArea() {
  FrameGeometry& g = Geometry;
  // The allocated size is preferred, falling back to the image size while nothing is allocated.
  const int width = g.AllocWidth > 0 ? g.AllocWidth : g.ImageWidth;
  const int height = g.AllocHeight > 0 ? g.AllocHeight : g.ImageHeight;
  const ProcessingArea area = ComputeProcessingArea(width, height, g.ProcessingAreaSize);
  g.AreaLeft = area.Left;
  g.AreaTop = area.Top;
  g.AreaWidth = area.Width;
  g.AreaHeight = area.Height;
}

void Session::SetupImageData(int width, int height, UiPort* ui) {
  // When the size matches, the planes are kept as they are and no status or memory figure is
  // shown.
  if (width == Geometry.AllocWidth && height == Geometry.AllocHeight) {
    // Same planes, but a new source of the same size still needs its area centred.
    CentreProcessingArea();
    return;
  }
  if (ui) ui->SetStatus(3, "Clearing old image datasection");
  // The old planes are destroyed before new ones of the new size are created.
  ReleaseImageData();
  // The new size must be stored before centring, since CentreProcessingArea reads AllocWidth and
  // AllocHeight.
  Geometry.AllocWidth = width;
  Geometry.AllocHeight = height;
  CentreProcessingArea();
  if (ui) ui->SetStatus(3, "Setup new Image datasection");
  // Each plane is kPlaneMargin larger than the image in both directions; e.g. 640 × 480 gives 650
  // × 490.
  const int columns = width + kPlaneMargin;
  const int rows = height + kPlaneMargin;
  for (auto& plane : Stack.StackSum) plane.Create(columns, rows);
  for (auto& plane : Wavelets.Input) plane.Create(columns, rows);
  for (T2dArrays* plane : {&Stack.FloatSum, &Stack.StackWeight, &Wavelets.WorkPlane})
    plane->Create(columns, rows);
  // The hi-bit buffers are one larger than the image in each direction.
  Stack.HiBitStack.Allocate(width + 1, height + 1);
  Wavelets.HiBitImage.Allocate(width + 1, height + 1);
  // The memory figure is taken after every allocation above, so it includes the new planes.
  if (ui) ui->ShowMemoryUsed(MemoryUsedMegabytes());
}

void Session::ChangeProcessingArea(int item) {
  Geometry.ProcessingAreaSize = ProcessingAreaSizeForItem(item);
  // Every wavelet plane is recreated at the new area size plus 5, then the area is recentred on
  // the current image.
  for (auto& layer : Wavelets.WaveletPlanes)
    for (auto& plane : layer)
      plane.Create(Geometry.ProcessingAreaSize + 5, Geometry.ProcessingAreaSize + 5);
  CentreProcessingArea();
}

void Session::ClearTables() {
  // Whole records: stale sub-pixel remainders or rotation angles of the last source must
  // never reach the next one.
  std::fill(Tables.Frames.begin(), Tables.Frames.end(), FrameRecord{});
  std::fill(Tables.Ranks.begin(), Tables.Ranks.end(), RankEntry{});
}

void Session::ResetForNewSource() {
  // Only state is reset here; the image planes and their allocated size are kept until
  // SetupImageData sees a new size.
  Run.CancelRequested = false;
  Run.ResultSaved = false;
  Progress.Reset();
  OpenSource& src = Source;
  src.SingleImage = false;
  src.SourceOpen = false;
  src.IsSequence = src.HiBitAvi = src.Has16BitFrame = false;
  src.FitsStretch = src.TiffStretch = src.SerStretch = false;
  src.Reader.reset();
  src.AviSections.clear();
  src.AviSectionLast = 0;
  src.SerFileName.clear();
  src.SerFrameCount = 0;
  src.FrameCount = 0;
  // The name table keeps its kMaxFrames entries, each emptied.
  std::fill(src.FrameFileNames.begin(), src.FrameFileNames.end(), std::string());
  Tables.RankedView = false;
  Tables.IncludedCount = 0;
  // Colour balance returns to 1 for each channel.
  Weights.BalanceR = Weights.BalanceG = Weights.BalanceB = 1;
  Geometry.AlignCentreX = Geometry.AlignCentreY = 0;
  Geometry.AreaLeft = Geometry.AreaTop = 0;
  ClearTables();
}

}  // namespace kalvinor
