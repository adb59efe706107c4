// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "chain/workbench.h"
#include "project/project_data.h"
#include "common/status.h"

namespace kalvinor {

// Project files (".ksp"): a whole session written as INI text and read back. Each function
// returns "" on success, else a one-line reason that the user has already been shown.

// Projectsave: any source, every alignment point (the multi-point layout). Needs an aligned
// session; asks before replacing an existing file. activePage: 1..5 for the processing page
// shown, 0 for none.
Status SaveProjectClick(ChainParts& c, const std::string& path, int activePage = 0);

// ProjectSaveas: AVI sources only. The AVI file takes the project's name (in its own folder,
// never replacing a file there), then the single-point layout is written.
Status ProjectSaveAsClick(ChainParts& c, const std::string& path, int activePage = 0);

// The name the save-as dialog proposes: the AVI's folder, its name without extension, "_" and
// its modification time as "yyyymmdd_hhmmss", ".ksp". Empty without an AVI source.
std::string ProposedProjectName(const Session& session);

// projectload: a ".kfl" path opens a frame list as a new source; anything else is read as a
// project, checked completely (counts, indices, boxes, the source files and their frame
// count) and only then applied, rebuilding the session up to its saved status (reference
// spectrum, stack and wavelets). A refused project leaves the session as it was.
// activePage receives the page the project was saved on (1..5, 0 none).
Status LoadProjectClick(ChainParts& c, const std::string& path, int* activePage = nullptr);

// The session as a project holds it.
ProjectData CaptureProject(const ChainParts& c, ProjectLayout layout, int activePage);

// Texts of the project messages.
inline constexpr const char* kProjectErrorTitle = "Ошибка!   ";
inline constexpr const char* kProjectNotSaved = "Проект не может быть сохранен                    ";
inline constexpr const char* kOverwriteTitle = "           ";
inline constexpr const char* kOverwriteProject = " Переписать файл проекта?       ?";
inline constexpr const char* kOverwriteProjectAs = " Переписать файл проекта?        ";
inline constexpr const char* kSaveAsTitle = "Save project as";
inline constexpr const char* kSaveAsAviOnly = "Only allowed for AVI-projects";
inline constexpr const char* kAviExists = "Avi does allready exist, no renaming !! ";
inline constexpr const char* kMissingFileTitle = "Missing file";
inline constexpr const char* kBadProjectTitle = "Project file";

}  // namespace kalvinor
