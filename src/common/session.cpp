// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/session.h"

#include <algorithm>

#include "common/memory_status.h"
#include "common/ui_port.h"

namespace kalvinor {

namespace {
constexpr const char* kTypeNames[] = {"AVI", "BMP", "FIT", "JPG", "TIF", "PNG", "SER"};
constexpr int kAreaSizes[] = {2048, 1024, 512, 256, 128};
}  // namespace

const char* InputTypeName(InputKind kind) { return kTypeNames[static_cast<int>(kind)]; }

bool InputTypeFromName(const std::string& text, InputKind& kind) {
  for (int i = 0; i < 7; ++i) {
    if (text == kTypeNames[i]) {
      kind = static_cast<InputKind>(i);
      return true;
    }
  }
  return false;
}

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
  return item >= 0 && item < 5 ? kAreaSizes[item] : 512;
}

Session::Session()
    : FrameFileNames(kMaxFrames), Frames(kMaxFrames), Ranks(kMaxFrames) {
  for (auto& layer : WaveletPlanes)
    for (auto& plane : layer) plane.Create(ProcessingAreaSize + 5, ProcessingAreaSize + 5);
  FloatFrame.Create(2, 2);
  for (auto& plane : DarkPlanes) plane.Create(2, 2);
  for (auto& plane : FlatPlanes) plane.Create(2, 2);
  SetupImageData(2, 2);
}

void Session::ReleaseImageData() {
  for (auto& plane : StackSum) plane.Destroy();
  for (T2dArrays* plane : {&StatMean, &StatMax, &StatM2, &FloatSum, &FloatResult, &WorkPlane,
                           &StackWeight})
    plane->Destroy();
}

void Session::CentreProcessingArea() {
  const int width = AllocWidth > 0 ? AllocWidth : ImageWidth;
  const int height = AllocHeight > 0 ? AllocHeight : ImageHeight;
  const ProcessingArea area = ComputeProcessingArea(width, height, ProcessingAreaSize);
  AreaLeft = area.Left;
  AreaTop = area.Top;
  AreaWidth = area.Width;
  AreaHeight = area.Height;
}

void Session::SetupImageData(int width, int height, UiPort* ui) {
  if (width == AllocWidth && height == AllocHeight) {
    // Same planes, but a new source of the same size still needs its area centred.
    CentreProcessingArea();
    return;
  }
  if (ui) ui->SetStatus(3, "Clearing old image datasection");
  ReleaseImageData();
  AllocWidth = width;
  AllocHeight = height;
  CentreProcessingArea();
  if (ui) ui->SetStatus(3, "Setup new Image datasection");
  const int columns = width + kPlaneMargin;
  const int rows = height + kPlaneMargin;
  for (auto& plane : StackSum) plane.Create(columns, rows);
  for (T2dArrays* plane : {&StatMean, &StatMax, &StatM2, &FloatSum, &FloatResult, &WorkPlane,
                           &StackWeight})
    plane->Create(columns, rows);
  HiBitImage.Allocate(width + 1, height + 1);
  if (ui) ui->ShowMemoryUsed(MemoryUsedMegabytes());
}

void Session::ChangeProcessingArea(int item) {
  ProcessingAreaSize = ProcessingAreaSizeForItem(item);
  for (auto& layer : WaveletPlanes)
    for (auto& plane : layer) plane.Create(ProcessingAreaSize + 5, ProcessingAreaSize + 5);
  CentreProcessingArea();
}

void Session::ClearTables() {
  // Whole records: stale sub-pixel remainders or rotation angles of the last source must
  // never reach the next one.
  std::fill(Frames.begin(), Frames.end(), FrameRecord{});
  std::fill(Ranks.begin(), Ranks.end(), RankEntry{});
}

void Session::ResetForNewSource() {
  CancelRequested = false;
  SingleImage = false;
  SourceOpen = false;
  IsSequence = HiBitAvi = Has16BitFrame = false;
  FitsStretch = TiffStretch = SerStretch = false;
  RankedView = false;
  ResultSaved = false;
  ProgStatus = 0;
  PageLimit = 0;
  WorkflowStep = 0;
  BalanceR = BalanceG = BalanceB = 1;
  AlignCentreX = AlignCentreY = 0;
  AreaLeft = AreaTop = 0;
  Reader.reset();
  AviSections.clear();
  AviSectionLast = 0;
  SerFileName.clear();
  SerFrameCount = 0;
  FrameCount = 0;
  IncludedCount = 0;
  std::fill(FrameFileNames.begin(), FrameFileNames.end(), std::string());
  ClearTables();
}

}  // namespace kalvinor
