// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "common/status.h"

namespace kalvinor {

struct Session;
struct FormSettings;
class RegistryStore;
class UiPort;

// Reads a frame list (".kfl"): one full frame path per line, nothing else. Refuses files that
// are not such a list (binary data, absurdly long lines, more frames than a session holds).
Status ReadFrameList(const std::string& path, std::vector<std::string>& files);

// Saves the included frames of a still-image source, in frame order. Asks before replacing an
// existing file; an empty list is refused with a message. Returns true when the file was written.
bool SaveFramelist(const Session& session, UiPort& ui, const std::string& path);

// Opens the frames a list names as a new source; the type follows the last line.
bool LoadFramelist(Session& session, FormSettings& settings, UiPort& ui, const std::string& path,
                   RegistryStore* registry = nullptr);

// Still-image sources: frame paths in ascending order ignoring case, every frame included.
void SortFramelist(Session& session);

}  // namespace kalvinor
