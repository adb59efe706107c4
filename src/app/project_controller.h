// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include "app/window_context.h"

namespace kalvinor {

// The speed bar's project buttons: save, save as (AVI sources) and load, each through its
// dialog; after a load the window shows the loaded session on the page it was saved on.
class ProjectController : public QObject {
  Q_OBJECT
 public:
  explicit ProjectController(const WindowContext& context);

  // The work behind the dialogs; each returns true when it did its work.
  bool SaveProjectTo(const QString& path);
  bool SaveProjectAsTo(const QString& path);
  // A ".ksp" project or a ".kfl" frame list; nothing else runs (also the start-up argument).
  bool LoadProjectFrom(const QString& path);

 signals:
  // The widgets that are not bound to settings should be read into the workbench now.
  void CollectingControls();
  // A frame list (or a project's source) replaced the session's source; `ok` when it opened.
  void SourceReplaced(bool ok);
  // A project was loaded into the workbench: the processing page shows it.
  void Loaded();

 public slots:
  void SaveProjectClick();
  void ProjectSaveAsClick();
  void LoadProjectClick();

 private:
  // 1..5 for the processing page shown, 0 for the About page.
  int ActivePage() const;
  // Settings and wavelet widgets into the workbench before it is written.
  void CollectControls();
  void ShowLoaded(int activePage);
  // The caveat every project button gives first, while Projectmessages is ticked; ticking its
  // box clears Projectmessages.
  void WarnAboutProjects();

  const WindowContext context_;
};

}  // namespace kalvinor
