// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/status.h"

#include <functional>
#include <string>

namespace kalvinor {

// Writes a file under a temporary name beside the target and renames it into place, so a
// failed write never leaves half a file where a good one was. write() returns false (after
// filling error) on failure. Returns an empty string on success, else a one-line reason.
Status WriteFileAtomically(const std::string& path,
                           const std::function<bool(std::FILE*, std::string& error)>& write);

// The same for a ready buffer.
Status WriteFileAtomically(const std::string& path, const std::string& contents);

// Reads a whole file; returns false with a reason on failure. Refuses files over maxBytes.
bool ReadWholeFile(const std::string& path, std::string& contents, std::string& error,
                   size_t maxBytes = size_t(1) << 31);

}  // namespace kalvinor
