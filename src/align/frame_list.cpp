// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/frame_list.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>

#include "common/atomic_file.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "input/load_source.h"

namespace kalvinor {

namespace {
// Longest accepted path in characters; it also sets the size passed when the whole file is read.
constexpr size_t kMaxLine = 4096;
}  // namespace

Status ReadFrameList(const std::string& path, std::vector<std::string>& files) {
  std::string text;
  // The third argument works out to room for kMaxFrames lines of kMaxLine characters, each
  // followed by a CR LF pair.
  if (Status read = ReadWholeFile(path, text, kMaxFrames * (kMaxLine + 2)); !read.ok()) return read;
  // A NUL byte means binary data, which a list of text paths never holds.
  if (text.find('\0') != std::string::npos) return path + " is not a frame list";
  files.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline ends at the end of the text; start then passes the end and the
    // loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Removing one trailing CR makes CRLF lists read the same as LF lists. A blank line, or one
    // holding only CR, is skipped and not counted.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.size() > kMaxLine) {
      return path + ": line " + std::to_string(files.size() + 1) + " is too long for a path";
    }
    // This is checked before the push, so exactly kMaxFrames paths are accepted and one more is
    // refused.
    if (files.size() == static_cast<size_t>(kMaxFrames)) {
      return path + " names more than " + std::to_string(kMaxFrames) + " frames";
    }
    files.push_back(line);
  }
  if (files.empty()) return path + " names no frames";
  return {};
}

bool SaveFramelist(const Session& s, UiPort& ui, const std::string& path) {
  std::string contents;
  // For a non-sequence or SER source the loop runs zero times, so contents stays empty and the
  // warning below is shown. Frames marked Ex are left out.
  for (int i = 0;
       i < s.Source.FrameCount && s.Source.IsSequence && s.Source.InputType != InputKind::SER; ++i)
    if (!s.Tables.Frames[i].Ex) contents += s.Source.FrameFileNames[i] + "\n";
  if (contents.empty()) {
    NewMessagedlg(ui, "Empty framelist", "Empty list cannot be saved", "", false, mbOK,
                  MsgKind::Warning);
    return false;
  }
  std::error_code ec;
  // The error_code overload does not throw; on an error it returns false, so no question is asked.
  if (std::filesystem::exists(path, ec) &&
      NewMessagedlg(ui, "Ахтунг !!! ", " Переписать файл ?        ", "", false, mbYes | mbNo,
                    MsgKind::Confirmation) != mrYes)
    return false;
  if (const Status written = WriteFileAtomically(path, contents); !written.ok()) {
    NewMessagedlg(ui, "File error", written.reason(), "", false, mbOK, MsgKind::Error);
    return false;
  }
  return true;
}

bool LoadFramelist(Session& s, FormSettings& settings, UiPort& ui, const std::string& path,
                   RegistryStore* registry) {
  std::vector<std::string> files;
  if (Status read = ReadFrameList(path, files); !read.ok()) {
    NewMessagedlg(ui, "File error", read.reason(), "", false, mbOK, MsgKind::Error);
    return false;
  }
  return LoadSource(s, settings, ui, files, SourceOrigin::FrameList, registry);
}

void SortFramelist(Session& s) {
  if (!s.Source.IsSequence || s.Source.InputType == InputKind::SER) return;
  s.Tables.RankedView = false;
  // Only the first FrameCount names are sorted. The sort is stable, so names that differ only in
  // case keep their current order.
  std::stable_sort(s.Source.FrameFileNames.begin(),
                   s.Source.FrameFileNames.begin() + s.Source.FrameCount,
                   [](const std::string& a, const std::string& b) {
                     return ::strcasecmp(a.c_str(), b.c_str()) < 0;
                   });
  // Every frame is marked included again, so IncludedCount equals FrameCount.
  for (int i = 0; i < s.Source.FrameCount; ++i) s.Tables.Frames[i].Ex = false;
  s.Tables.IncludedCount = s.Source.FrameCount;
}

}  // namespace kalvinor
