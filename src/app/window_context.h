// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/qt_ui.h"
#include "common/registry_store.h"
#include "chain/workbench.h"

class QWidget;

namespace kalvinor {

struct Pages;

// What the controllers ask of the window itself: its page strip and the store of remembered
// files and settings.
class WindowShell {
 public:
  virtual void ShowPage(int index) = 0;
  virtual int CurrentPage() const = 0;
  // Opens a page as a click on its tab does: only as far as the work has come.
  virtual void OpenPage(int index) = 0;
  // The page limit (or the single-image state) changed: the strip greys the pages not open.
  virtual void ColourTabs() = 0;
  // Null until the window has started (FormCreate).
  virtual RegistryStore* registry() = 0;

 protected:
  ~WindowShell() = default;
};

// What every controller works with. All of it belongs to the window, which destroys its
// controllers before any of it.
struct WindowContext {
  QWidget* window;  // parent of tool windows and dialogs, root of the settings binding
  Workbench& bench;
  QtUi& ui;
  const Pages& pages;
  WindowShell& shell;

  ChainParts Parts() const { return bench.Parts(ui); }
};

}  // namespace kalvinor
