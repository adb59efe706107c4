// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

namespace kalvinor {

class MainWindow;

// The speed bar's project buttons: save, save as (AVI sources) and load, each through its
// dialog; after a load the window shows the loaded session on the page it was saved on.
class ProjectController : public QObject {
  Q_OBJECT
 public:
  explicit ProjectController(MainWindow* window);

  // The work behind the dialogs; each returns true when it did its work.
  bool SaveProjectTo(const QString& path);
  bool SaveProjectAsTo(const QString& path);
  // A ".ksp" project or a ".kfl" frame list; nothing else runs (also the start-up argument).
  bool LoadProjectFrom(const QString& path);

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

  MainWindow* window_;
};

}  // namespace kalvinor
