// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <string>

#include "app/window_context.h"
#include "stack/avi_export.h"

namespace kalvinor {

class StackController;

// The Stack page's AVI tab: the registered video (RegisterAVI, with Registeravichoice) and the
// integrated one (Integrated, with MethodIntegratedAVI and Integratestep), each into the file
// SaveDialog6 chose, in the folder chosen there.
class AviExportController : public QObject {
  Q_OBJECT
 public:
  // Both buttons are enabled as the Stack button is: once the frames are aligned and limited.
  AviExportController(const WindowContext& context, StackController& stacker);

  // What a button does once the dialog chose `path`: the video written with the tab's
  // controls (a failure shown), the folder remembered as the save folder.
  AviExportResult WriteTo(bool integrated, const std::string& path);

 public slots:
  void RegisterAVIClick();
  void IntegratedClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FollowStackbutton();
  // The file SaveDialog6 was accepted with, or empty.
  std::string AskFile();

  const WindowContext context_;
  StackController& stacker_;
};

}  // namespace kalvinor
