// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrate/sigma_events.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "common/atomic_file.h"
#include "common/ini_file.h"
#include "common/limits.h"
#include "common/paths.h"

namespace kalvinor {

namespace {

// Reads of an event file stop at 64 MiB.
constexpr size_t kMaxEventFileBytes = size_t(64) << 20;
constexpr const char* kBoxSection = "Edges";

int RoundToInt(double v) {
  // NaN and infinities give 0; others are clamped into int range before the cast, so it cannot
  // overflow.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::nearbyint(std::clamp(v, double(std::numeric_limits<int>::min()),
                                                    double(std::numeric_limits<int>::max()))));
}

// Section names in file order, as the INI reader takes them (it has no list of its own).
std::vector<std::string> SectionNames(const std::string& text) {
  // A section is a line whose first non-blank character is '[' up to the first ']', trimmed;
  // repeated names stay in the list.
  std::vector<std::string> names;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t open = line.find_first_not_of(" \t");
    if (open == std::string::npos || line[open] != '[') continue;
    const size_t close = line.find(']', open);
    if (close == std::string::npos) continue;
    std::string name = line.substr(open + 1, close - open - 1);
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    names.push_back(name);
  }
  return names;
}

// The frame index a section "Frame<n>" names, or -1.
int SectionFrame(const std::string& name) {
  // Accepts "Frame" (any case) followed by one to five characters that ParseInteger reads as
  // 1..kMaxFrames: "frame12" gives index 11.
  if (name.size() < 6 || name.size() > 10 ||
      !std::equal(name.begin(), name.begin() + 5, "frame",
                  [](char a, char b) { return std::tolower(a) == b; }))
    return -1;
  long n;
  if (!ParseInteger(name.substr(5), n) || n < 1 || n > kMaxFrames) return -1;
  return static_cast<int>(n) - 1;
}

std::string SectionFor(int frame) {
  return "Frame" + std::to_string(frame + 1);
}

}  // namespace

std::string SigmaEventFilePath() {
  return DataDir() + "/Sigmaini.ini";
}

int SigmaHundredths(const SigmaEvent& event) {
  // 3.456 standard deviations are stored as 346.
  return RoundToInt(100.0 * event.sigmas);
}

int HiSigma(const FrameEvents& frame) {
  // Starts at 1, so a frame without events, or with none above 0.01σ, still reports 1.
  int most = 1;
  for (const SigmaEvent& e : frame.events) most = std::max(most, SigmaHundredths(e));
  return most;
}

Status WriteSigmaEvents(const std::string& path, const std::vector<FrameEvents>& frames) {
  IniFile ini(path);
  for (const FrameEvents& f : frames) {
    const std::string section = SectionFor(f.frame);
    // Per-event keys are numbered from 1 and HiSigma follows them, matching what ReadSigmaEvents
    // expects.
    ini.WriteInteger(section, "Events", static_cast<long>(f.events.size()));
    for (size_t i = 0; i < f.events.size(); ++i) {
      const SigmaEvent& e = f.events[i];
      const std::string k = std::to_string(i + 1);
      ini.WriteInteger(section, "X" + k, e.x);
      ini.WriteInteger(section, "Y" + k, e.y);
      ini.WriteInteger(section, "Pixval" + k, RoundToInt(e.value));
      ini.WriteInteger(section, "Hival" + k, RoundToInt(e.limit));
      ini.WriteInteger(section, "Sigma" + k, SigmaHundredths(e));
    }
    ini.WriteInteger(section, "HiSigma", HiSigma(f));
  }
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // The folder is created before Save so the file can be written into a data folder that does not
  // exist yet.
  if (!folder.empty() && !EnsureDir(folder)) return "cannot create the folder " + folder;
  return ini.Save();
}

Status ReadSigmaEvents(const std::string& path, std::vector<FrameEvents>& frames) {
  frames.clear();
  std::string text;
  // On a failed read `frames` stays empty and the read's status is returned.
  if (Status read = ReadWholeFile(path, text, kMaxEventFileBytes); !read.ok()) return read;
  IniFile ini;
  ini.Parse(text);
  std::vector<bool> seen(kMaxFrames, false);
  // Keys are read through the parsed INI, while section order comes from the raw text.
  for (const std::string& section : SectionNames(text)) {
    const int frame = SectionFrame(section);
    // Only the first section naming a frame is taken; later ones for the same frame are passed
    // over.
    if (frame < 0 || seen[frame]) continue;
    seen[frame] = true;
    FrameEvents f{frame, {}};
    const int count = std::clamp(ini.ReadInteger(section, "Events", 0), 0, kMaxEventsPerFrame);
    for (int i = 1; i <= count; ++i) {
      const std::string k = std::to_string(i);
      SigmaEvent e;
      e.x = ini.ReadInteger(section, "X" + k, 0);
      e.y = ini.ReadInteger(section, "Y" + k, 0);
      e.value = static_cast<float>(ini.ReadInteger(section, "Pixval" + k, 0));
      e.limit = static_cast<float>(ini.ReadInteger(section, "Hival" + k, 0));
      // Hundredths back to standard deviations: 346 gives 3.46.
      e.sigmas = static_cast<float>(ini.ReadInteger(section, "Sigma" + k, 0) / 100.0);
      f.events.push_back(e);
    }
    frames.push_back(std::move(f));
  }
  return Status();
}

std::string EventCopyPath(const std::string& outputFile) {
  return outputFile + ".KEL";
}

Status CopyEventFile(const std::string& from, const std::string& to, bool replace) {
  std::error_code ec;
  // An existing copy is kept and success returned without reading the source.
  if (!replace && std::filesystem::exists(to, ec)) return {};
  std::string contents;
  if (Status read = ReadWholeFile(from, contents, kMaxEventFileBytes); !read.ok()) return read;
  return WriteFileAtomically(to, contents);
}

EventBox EdgeBox(int edge, int width, int height) {
  // Edge 10 on 640x480 gives left 10, top 10, right 630, bottom 470; Counts is strict, so columns
  // 11 to 629 count.
  return {edge, edge, width - edge, height - edge, false};
}

Status WriteEventBox(const std::string& path, const EventBox& box) {
  IniFile ini(path);
  ini.WriteInteger(kBoxSection, "Type", box.exclude ? 1 : 0);
  ini.WriteInteger(kBoxSection, "Top", box.top);
  ini.WriteInteger(kBoxSection, "Bottom", box.bottom);
  ini.WriteInteger(kBoxSection, "Left", box.left);
  ini.WriteInteger(kBoxSection, "Right", box.right);
  return ini.Save();
}

EventBox ReadEventBox(const std::string& path, int width, int height) {
  IniFile ini(path);
  // Whatever Load reports, each key missing from the file falls back to the default given below.
  ini.Load();
  EventBox box;
  // Any Type other than 1 reads as include.
  box.exclude = ini.ReadInteger(kBoxSection, "Type", 0) == 1;
  box.top = ini.ReadInteger(kBoxSection, "Top", 0);
  box.bottom = ini.ReadInteger(kBoxSection, "Bottom", height);
  box.left = ini.ReadInteger(kBoxSection, "Left", 0);
  box.right = ini.ReadInteger(kBoxSection, "Right", width);
  return box;
}

}  // namespace kalvinor
