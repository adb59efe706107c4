// SPDX-License-Identifier: GPL-3.0-or-later
#include "project_test_support.h"
#include "support/status_assert.h"

namespace kalvinor::testing {
namespace {

// "resamplevalue" holds the resampling factor to the nearest whole number (halves to even).
TEST(ProjectResampleKeys, TheFactorIsKeptToTheNearestWholeNumber) {
  TempDir dir;
  ProjectBench bench;
  ASSERT_TRUE(bench.Open(MakeSource(dir, "png16", 4)));
  const struct {
    double spin;
    int kept;
  } cases[] = {{1, 1}, {1.4, 1}, {2, 2}, {2.5, 2}, {2.6, 3}, {3.5, 4}, {4, 4}};
  for (const auto& c : cases) {
    bench.stack.ResampleSpin_Value = c.spin;
    // Only the captured ResampleValue is checked; the layout and the final argument stay fixed
    // across the cases.
    EXPECT_EQ(CaptureProject(bench.parts, ProjectLayout::MultiPoint, 0).ResampleValue, c.kept)
        << c.spin;
  }
}

TEST(ProjectResampleKeys, ResamplingAndItsFactorComeBack) {
  TempDir dir;
  ProjectBench saved;
  ASSERT_TRUE(saved.Open(MakeSource(dir, "png16", 10)));
  ASSERT_TRUE(saved.Advance(2));
  const struct {
    bool resampled;
    double spin;
    const char *resampledKey, *valueKey;
  } cases[] = {{true, 2.6, "yes", "3"}, {false, 1.2, "no", "1"}};
  for (const auto& c : cases) {
    saved.stack.Resampled_Checked = c.resampled;
    saved.stack.ResampleSpin_Value = c.spin;
    const std::string path = dir.File(std::string(c.resampledKey) + ".ksp");
    ASSERT_TRUE(Ok(SaveProjectClick(saved.parts, path, 3)));
    IniFile ini(path);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.ReadString("Input", "resampled", ""), c.resampledKey);
    EXPECT_EQ(ini.ReadString("Input", "resamplevalue", ""), c.valueKey);

    ProjectBench loaded;
    ASSERT_TRUE(Ok(LoadProjectClick(loaded.parts, path)));
    EXPECT_EQ(loaded.stack.Resampled_Checked, c.resampled);
    // One key sets the resampling checkbox on both the stack and the ranking controls.
    EXPECT_EQ(loaded.ranking.Resampled_Checked, c.resampled);
    // The spin comes back as the stored whole number, so 2.6 is read back as 3 and not as 2.6.
    EXPECT_EQ(loaded.stack.ResampleSpin_Value, std::stoi(c.valueKey));
  }
}

}  // namespace
}  // namespace kalvinor::testing
