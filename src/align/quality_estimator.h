// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "align/quality_pixels.h"
#include "common/bitmap24.h"

namespace kalvinor {

class FFTWorkspace;
class QualityPlugin;
class UiPort;
struct AlignControls;
struct FormSettings;
struct Session;

// The items of QualityMethodCombo, in item-index order.
enum class QualityMethod : int {
  Classic = 0,
  Visual = 1,
  Compress = 2,
  LocalContrast = 3,
  Gradient = 4,
  Deviation = 5,
  Plugin = 6,
};

struct QualityMethodText {
  const char* Item;    // the combo box item
  const char* Status;  // status panel text while it is chosen
};
inline constexpr std::array<QualityMethodText, 7> kQualityMethods = {{
    {"Классический", "Current Filter: Classic"},
    {"Визуальный", "Current Filter: Human V."},
    {"Сжатый", "Current Filter: Compress"},
    {"Локальный контраст", "Current Filter: Lcontrast"},
    {"Градиент", "Current Filter: Gradient"},
    {"Отклонение", "Current Filter: STD"},
    {"DLL", "Current Filter: User DLL"},
}};

// An item index as a method; indices outside the list give the default, Gradient.
QualityMethod QualityMethodFromIndex(int index);
// Classic and visual grade the radial spectrum profile; the others grade pixels.
inline bool IsSpectrumMethod(QualityMethod m) {
  return m == QualityMethod::Classic || m == QualityMethod::Visual;
}
// Radial-profile mode: 1 (visually weighted) for the visual method.
inline int ProfileMode(QualityMethod m) {
  return m == QualityMethod::Visual ? 1 : 0;
}

// The estimator parameters, read from the controls when a run starts.
struct QualitySettings {
  QualityMethod Method = QualityMethod::Gradient;
  double QualityFilter = 12;              // classic, visual: first ring of the band (1..250)
  double QualFilterDX = 5;                // classic: width of the band (1..50)
  double CentralHVS = 4;                  // visual: scale of the sensitivity curve (1..50)
  double Compresfactor = 60;              // compression: JPEG quality (10..100)
  double FOMspin = 2;                     // gradient: neighbour distance (1..5)
  std::array<double, 3> Pix = {0, 1, 1};  // gradient: neighbour weights Pix1..Pix3 (0..100)
  WindowSampling Sampling;                // luminance (Colourstack) or green
};

// Settings from the controls and the session's luminance weights; controls that nothing holds
// yet (FOMspin, Pix1..Pix3) keep their defaults above.
QualitySettings QualitySettingsFromForm(const FormSettings& form, const AlignControls& controls,
                                        const Session& session);

// The marker drawn over the registration graph for the band methods, in graph pixels.
struct BandMarker {
  int Left = 0;
  int Width = 0;
};
BandMarker QualityBandMarker(const QualitySettings& settings);

// Grades registered windows with the chosen method; one per align run (the plug-in is loaded
// once for the run and released with the estimator).
class QualityEstimator {
 public:
  explicit QualityEstimator(const QualitySettings& settings);
  ~QualityEstimator();
  QualityEstimator(const QualityEstimator&) = delete;
  QualityEstimator& operator=(const QualityEstimator&) = delete;

  const QualitySettings& Settings() const { return settings_; }

  // Loads what the method needs before the first frame (the plug-in); false, after telling the
  // user, when the run must not start.
  bool Prepare(UiPort& ui);

  // The grade of one registered window. On entry the workspace's real plane holds the window
  // minus its mean `mean`, the imaginary plane zero; the spectrum methods transform it in place
  // and leave its radial profile in the workspace for the graph. `window` is the box-sized
  // bitmap around the feature in this frame. bandOnly: the band sum without the division by
  // the total (a repeated align run). Nothing when the run must stop (the user has been told).
  std::optional<double> Grade(FFTWorkspace& ws, float mean, const Bitmap24& window, bool bandOnly,
                              UiPort& ui);

 private:
  QualitySettings settings_;
  std::unique_ptr<QualityPlugin> plugin_;
  std::vector<float> samples_;
  std::array<std::vector<float>, 3> shrunk_;
};

// The window bitmap: the side × side square of `frame` with its top-left at (left, top);
// cells outside the frame are black. `out` keeps its allocation between frames.
void CopyWindowBitmap(const Bitmap24& frame, int left, int top, int side, Bitmap24& out);

}  // namespace kalvinor
