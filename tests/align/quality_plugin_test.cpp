// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/quality_plugin.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "align/fft_workspace.h"
#include "align/quality_estimator.h"
#include "quality_test_support.h"
#include "support/scripted_ui.h"

namespace kalvinor {
namespace {

Bitmap24 Stripes(int n) {
  Bitmap24 bitmap(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) bitmap.SetPixel(x, y, 0, x % 2 ? 10 : 0, 0);
  return bitmap;
}

TEST(QualityPluginTest, PluginFolderFollowsXdgDataHome) {
  PluginHome home;
  EXPECT_EQ(QualityPluginDir(), home.Dir().Path() + "/kalvinor/plugins");
  EXPECT_EQ(QualityPluginPath(), home.Dir().Path() + "/kalvinor/plugins/quality.so");
}

TEST(QualityPluginTest, LoadsAndGradesThroughTheExport) {
  PluginHome home;
  ASSERT_EQ(home.Build(kSharpnessPlugin), "");
  ScriptedUi ui;
  const auto plugin = QualityPlugin::Load(ui);
  ASSERT_TRUE(plugin);
  EXPECT_TRUE(ui.Messages().empty());
  // 32 rows of 31 neighbour pairs, each differing by 10.
  EXPECT_DOUBLE_EQ(plugin->Estimate(Stripes(32)), 32 * 31 * 100.0);
}

TEST(QualityPluginTest, MissingPluginIsReported) {
  PluginHome home;
  ScriptedUi ui;
  EXPECT_FALSE(QualityPlugin::Load(ui));
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].title, "Error");
  EXPECT_EQ(ui.Messages()[0].kind, MsgKind::Error);
  const std::string& text = ui.Messages()[0].text;
  EXPECT_EQ(text.rfind("Quality DLL not found.", 0), 0u) << text;
  EXPECT_NE(text.find("quality.so"), std::string::npos) << text;  // the system's reason follows
}

// Only the plug-in folder counts: a library in the working folder is never loaded.
TEST(QualityPluginTest, WorkingFolderIsNotSearched) {
  PluginHome home;
  TempDir work;
  ASSERT_EQ(home.Build(kSharpnessPlugin, work.File("quality.so")), "");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(work.Path());
  ScriptedUi ui;
  const bool loaded = QualityPlugin::Load(ui) != nullptr;
  std::filesystem::current_path(previous);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(ui.Messages().size(), 1u);
}

TEST(QualityPluginTest, PluginWithoutEstimatorIsRefused) {
  PluginHome home;
  ASSERT_EQ(home.Build("double Something(void) { return 1.0; }\n"), "");
  ScriptedUi ui;
  EXPECT_FALSE(QualityPlugin::Load(ui));
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_NE(ui.Messages()[0].text.find("Estimator"), std::string::npos) << ui.Messages()[0].text;
}

TEST(QualityPluginTest, NanGradeBecomesZero) {
  PluginHome home;
  ASSERT_EQ(
      home.Build("#include \"align/quality_plugin_abi.h\"\n"
                 "double Estimator(const unsigned char* p, int w, int h, int s) {\n"
                 "  (void)p; (void)w; (void)h; (void)s; volatile double z = 0; return z / z; }\n"),
      "");
  ScriptedUi ui;
  const auto plugin = QualityPlugin::Load(ui);
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin->Estimate(Stripes(32)), 0.0);
}

TEST(QualityPluginTest, EstimatorLoadsOnceAndStopsTheRunWhenMissing) {
  PluginHome home;
  QualitySettings settings;
  settings.Method = QualityMethod::Plugin;
  FFTWorkspace ws;
  ws.InitFFT(32);
  ScriptedUi ui;
  {
    QualityEstimator estimator(settings);
    EXPECT_FALSE(estimator.Prepare(ui));
    EXPECT_FALSE(estimator.Grade(ws, 0.f, Stripes(32), false, ui).has_value());
    EXPECT_EQ(ui.Messages().size(), 2u);
  }
  ASSERT_EQ(home.Build(kSharpnessPlugin), "");
  QualityEstimator estimator(settings);
  ASSERT_TRUE(estimator.Prepare(ui));
  EXPECT_EQ(estimator.Grade(ws, 0.f, Stripes(32), false, ui), 32 * 31 * 100.0);
  // Loaded for the run: removing the file does not disturb the frames that follow.
  std::filesystem::remove(QualityPluginPath());
  EXPECT_EQ(estimator.Grade(ws, 0.f, Stripes(32), false, ui), 32 * 31 * 100.0);
  EXPECT_EQ(ui.Messages().size(), 2u);
}

}  // namespace
}  // namespace kalvinor
