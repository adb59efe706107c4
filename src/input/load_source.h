// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace kalvinor {

struct Session;
struct FormSettings;
class RegistryStore;
class UiPort;

// How the files arrived: the open dialog (or a command line), a drop on the window, or a
// frame-list file (whose last line decides the type).
enum class SourceOrigin { Dialog, Drop, FrameList };

// Opens a source: resets the session, picks the reader from the first file's type, reads
// frame 0 for the size, applies the 4096-pixel and 10001-frame limits, asks the stretch and
// colour questions, sets up the planes and leaves frame 0 in the working bitmap. Files are
// taken in the order given (several AVI files form one source). On failure the user has been
// told why, the session holds no source and false is returned.
bool LoadSource(Session& session, FormSettings& settings, UiPort& ui,
                const std::vector<std::string>& files, SourceOrigin origin,
                RegistryStore* registry = nullptr);

}  // namespace kalvinor
