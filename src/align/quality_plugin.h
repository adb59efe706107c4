// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "align/quality_plugin_abi.h"
#include "common/bitmap24.h"

namespace kalvinor {

class UiPort;

// The user's plug-in folder, DataDir()/plugins, and the plug-in file in it.
std::string QualityPluginDir();
std::string QualityPluginPath();

// A loaded quality plug-in. It is opened by absolute path from the plug-in folder only, so a
// library planted in the working or image folder is never run.
class QualityPlugin {
 public:
  // Loads the plug-in and resolves its estimator; when either fails, tells the user ("Quality
  // DLL not found." and the system's reason) and returns null.
  static std::unique_ptr<QualityPlugin> Load(UiPort& ui);
  ~QualityPlugin();
  QualityPlugin(const QualityPlugin&) = delete;
  QualityPlugin& operator=(const QualityPlugin&) = delete;

  // The plug-in's grade of the window bitmap; a NaN becomes 0 so that ranking stays ordered.
  double Estimate(const Bitmap24& window) const;

 private:
  QualityPlugin(void* handle, KalvinorQualityEstimator estimator)
      : handle_(handle), estimator_(estimator) {}
  void* handle_;
  KalvinorQualityEstimator estimator_;
};

}  // namespace kalvinor
