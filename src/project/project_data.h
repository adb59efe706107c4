// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/form_settings.h"
#include "common/session.h"
#include "common/status.h"

namespace kalvinor {

class IniFile;

// How the per-frame values are laid out: "Shifts" + k / "Info" + k for every alignment point,
// or "Shifts" / "Info" for the whole frame only.
enum class ProjectLayout { MultiPoint, SinglePoint };

struct ProjectPoint {
  int x = 0, y = 0;
  int fft = 64;  // box side, 32..512
};

// Shift and grades of one frame as a project keeps them.
struct ProjectEntry {
  int32_t X = 0, Y = 0;
  float D = 0, Q = 0;
};

struct ProjectAviSection {
  std::string FileName;  // as stored: may be a path of another machine
  int32_t FirstFrame = 0, LastFrame = 0;
};

struct ProjectWavelets {
  std::array<int, 6> Layers{};
  double LevelStep = 1, Multiplicant = 0;
  int Waveletscheme = 1, Contrast = 250, Brightness = 0;
};

// Everything a project file holds, read and checked before any of it reaches a session.
struct ProjectData {
  InputKind Type = InputKind::BMP;
  std::string FileDir;
  std::string FileName;                        // AVI of one file, or the SER file
  std::vector<ProjectAviSection> AviSections;  // AVI of several files
  int32_t FrameCount = 0;
  int ProgStatus = 0;
  int ActivePage = 0;  // 1..5 the processing page that was shown, 0 none
  int32_t UsedFrames = 0;
  int32_t RefFrame = 0;
  bool HasStackSliders = false;  // written above status 3
  int StackSlider = 0, StackDifSlider = 1000;
  bool HasWavelets = false;  // written at status 4
  ProjectWavelets Wavelets;
  ProjectLayout Layout = ProjectLayout::MultiPoint;
  std::vector<ProjectPoint> Points;  // point k is Points[k - 1]; one in the single-point layout
  int StackX = 0, StackY = 0;
  bool Resampled = false;
  int ResampleValue = 1;
  // The dark frame and flat field in use ("darkfile", "darkfiletype", "flatfile",
  // "flatfiletype"); an empty path: none.
  CalibrationSource Dark, Flat;
  std::vector<std::string> FrameNames;  // still-image sources: file names without folder
  std::vector<uint8_t> Ex;
  // Per frame, the fraction of a pixel beyond the whole shift (XF, YF); empty when all are 0.
  std::vector<std::array<float, 2>> Fractions;
  // The same for each point of several ([point - 1][frame]); a point's list is empty when all
  // its fractions are 0.
  std::vector<std::vector<std::array<float, 2>>> PointFractions;
  std::vector<std::vector<ProjectEntry>> Entries;  // [point - 1][frame]; entry 0 when single
  std::vector<ProjectEntry> Interlaced;            // entry 2 of interlaced sources, empty otherwise
  std::vector<int32_t> Ranking;
  FormSettings Form;
};

// Still-image sources keep one file name per frame in the project.
bool IsStillType(InputKind kind);

// Writes every section of the project in the order a reader expects: "Input", the per-frame
// sections, "Ranking", then the settings copy "Form". Decimals are written with '.'.
void WriteProject(const ProjectData& data, IniFile& ini);

// Reads a project and checks every count, index and value against the file itself (frame
// count and point limits, ranking a permutation, boxes of a known size, every per-frame key
// present). Settings absent from the file keep the values of `current`. Returns "" or a one-line
// reason; `data` is only meaningful on success.
Status ReadProject(const IniFile& ini, const FormSettings& current, ProjectData& data);

// The page limit a loaded project opens: what its status has produced (with status 2 the
// stored page tells whether the limit step ran), never a page without its data.
int ProjectPageLimit(int progStatus, int activePage);

}  // namespace kalvinor
