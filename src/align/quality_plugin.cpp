// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/quality_plugin.h"

#include <dlfcn.h>

#include <cmath>

#include "common/paths.h"
#include "common/ui_port.h"

namespace kalvinor {

std::string QualityPluginDir() {
  return DataDir() + "/plugins";
}

std::string QualityPluginPath() {
  return QualityPluginDir() + "/" + KALVINOR_QUALITY_PLUGIN_FILE;
}

std::unique_ptr<QualityPlugin> QualityPlugin::Load(UiPort& ui) {
  const auto fail = [&ui](const char* reason) -> std::unique_ptr<QualityPlugin> {
    NewMessagedlg(ui, "Error", std::string("Quality DLL not found.") + (reason ? reason : ""), "",
                  false, mbOK, MsgKind::Error);
    return nullptr;
  };
  // The path is absolute (DataDir never answers a relative one), so dlopen does no search.
  const std::string path = QualityPluginPath();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(dlerror());
  dlerror();
  void* symbol = dlsym(handle, KALVINOR_QUALITY_PLUGIN_SYMBOL);
  if (!symbol) {
    // A plug-in without its estimator cannot grade anything: refuse it before the run starts.
    const char* reason = dlerror();
    const std::string text = reason ? reason : path + ": no symbol " KALVINOR_QUALITY_PLUGIN_SYMBOL;
    dlclose(handle);
    return fail(text.c_str());
  }
  return std::unique_ptr<QualityPlugin>(
      new QualityPlugin(handle, reinterpret_cast<KalvinorQualityEstimator>(symbol)));
}

QualityPlugin::~QualityPlugin() {
  dlclose(handle_);
}

double QualityPlugin::Estimate(const Bitmap24& window) const {
  const double grade = estimator_(window.Data(), window.Width(), window.Height(), window.Stride());
  return std::isnan(grade) ? 0.0 : grade;
}

}  // namespace kalvinor
