// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include "app/window_context.h"

namespace kalvinor {

struct StackOptions;
struct StackPage;

// The Stack page's resampling and drizzle tab. `Resampled` and `Drizzling` are the stack
// options' own flags (no widgets of their own): ResampleDrizzlegroup sets them, Drizzle2 shows
// and sets drizzling, and the group follows whichever is on. Resampling leaves no room for an
// expanded canvas or a restart from the processed image, and neither grid goes with the zones'
// fast method.
class FineGridControls : public QObject {
  Q_OBJECT
 public:
  explicit FineGridControls(const WindowContext& context);

  // Takes the method and the factors into the stack options.
  void ReadControls();
  // Shows the options in the controls without running their handlers.
  void SyncControls();

 public slots:
  void ResampleDrizzlegroupClick(int item);
  // Resampled was set or cleared.
  void ResampledClick();
  void ResampleSpinChange(double value);
  void Drizzle2Click(bool checked);
  void FastStackClick(bool checked);
  // Restartalign shows only while the stack keeps the frames' own grid and size.
  void ShowRestartalign();

 private:
  // The group, Drizzle2 and the resampling rows as the flags stand.
  void ShowState();
  // The optimizer's resampled mode follows the stack's resampling.
  void SyncOptimizer();

  const WindowContext context_;
  const StackPage& page_;
  StackOptions& options_;
};

}  // namespace kalvinor
