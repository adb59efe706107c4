// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "app/tool_window.h"
#include "app/window_context.h"

class QCheckBox;
class QDoubleSpinBox;

namespace kalvinor {

class CurveEditor;
struct RenderTools;

// "Гамма": the gamma curve on its graph, the power law that overrules it, and ".kgs" files. The
// tables live in the workbench's render tools; every change asks for a render.
class GammaWindow : public ToolWindow {
  Q_OBJECT
 public:
  explicit GammaWindow(const WindowContext& context);

  // The file halves of "Загрузить" and "Сохранить", without their dialogs.
  bool LoadCurveFrom(const QString& path);
  bool SaveCurveTo(const QString& path);
  // The spin and the graph from the render tools (after a reset for a new source).
  void ShowControls();

 signals:
  void RenderNeeded();

 public slots:
  void Gamma1spinChange(double value);
  void GammaSplineGraphMouseUp();
  // ResetGamma and the graph's double click.
  void GammaSplineGraphDblClick();
  void LoadgammabuttonClick();
  void savegammabuttonClick();

 private:
  const WindowContext context_;
  RenderTools& tools_;
  CurveEditor* graph_;
  QDoubleSpinBox* gamma_;
  QCheckBox* linear_;
};

}  // namespace kalvinor
