// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>

#include "align/align_sampler.h"
#include "align/align_state.h"
#include "align/register_frame.h"
#include "common/work_progress.h"

namespace kalvinor {

struct Session;
struct FormSettings;
class UiPort;

inline constexpr int kFFTFilterMin = 2;
inline constexpr int kFFTFilterMax = 80;

// Box side of an FFTsizeGroup item: 32 << item.
inline int BoxSizeForItem(int item) {
  return 32 << item;
}
std::string FFTWindowCaption(int size);

// Cell (x, y) passes when radius > its frequency distance; n4 also blocks the lowest eighth.
void BuildFFTFilterMask(FFTWorkspace& fft, double radius, bool n4);
// Prepares the workspace and the mask for the session's box size when they differ.
void EnsureAlignTransform(Session& session, AlignState& state);

// The box size chosen (FFTsizeGroupClick). Falls back to smaller sizes that fit the frame and
// returns the item used, or -1 (after a message) when the frame is smaller than 32 pixels.
int ChooseBoxSize(Session& session, FormSettings& settings, AlignState& state, UiPort& ui,
                  int item);
// The item a mouse-wheel step selects: only while a feature is chosen (ProgStatus::FeatureChosen).
int WheelBoxItem(ProgStatus status, int item, int delta);

// Geometry of the box around (x, y) for a frame of width × height and half side `half`.
bool BoxFitsAt(int x, int y, int half, int width, int height);           // outline / cross cursor
bool FeatureClickInside(int x, int y, int half, int width, int height);  // strict click test
// Side picked for a dragged rectangle whose larger extent is `extent`.
int FreeBoxSizeFor(int extent);

enum class PreviewCursor { Arrow, Cross, Forbidden };
// The mouse moved over the preview: updates the outline in state (OutlineShown and its square)
// and tells which cursor to show.
PreviewCursor MoveBoxOutline(const Session& session, AlignState& state, int x, int y,
                             bool frameExcluded);

// Rings counted from ring 0 until their cumulative sum reaches `target` (at most maxRings).
int RingsToReach(const std::array<float, 256>& profile, double target, int maxRings);
// The automatic FFT filter radius of a reference profile (before the spin box's clamp).
int AutoFFTRadius(const std::array<float, 256>& profile);
// Sets the quality band from a reference profile as the automatic settings allow.
void ApplyAutoQualityBand(const std::array<float, 256>& profile, int method, int half,
                          bool recalcMode, bool manualBand, FormSettings& settings);

// New FFT filter radius (clamped to the spin box's 2..80); a user edit makes it manual.
// Returns true when the caller should recompute the reference (a feature exists and is not
// just being chosen).
bool SetFFTFilterRadius(Session& session, AlignState& state, double value, bool userEdit);

// The reference spectrum from the AlignBox on the working bitmap; also copies the bitmap to
// Image1. False when there is no frame.
bool CalculateReferenceFFT(Session& session, FormSettings& settings, AlignState& state);

// One field of an interlaced frame: the lines of the other field (odd lines for field 0, even
// lines from 2 for field 1; rows, or with `horizontal` columns) become the byte average of
// their two neighbours.
void DeinterlaceField(Bitmap24& bitmap, int field, bool horizontal);

// RecalcFFTbuttonClick: reads FeatureFrame, recomputes the reference and registers it.
RegisterOutcome RecalcReference(Session& session, FormSettings& settings, AlignState& state,
                                UiPort& ui, QualityHook* quality = nullptr);

enum class FeatureChoice { Accepted, Refused, Ignored };
// A click (left or middle button) on the preview showing `shownFrame`. While a registration
// waits for a click, the GUI passes the click to ResumeRegisterFrame instead.
FeatureChoice ChooseFeatureAt(Session& session, FormSettings& settings, AlignState& state,
                              UiPort& ui, QualityHook* quality, int shownFrame, bool frameExcluded,
                              int x, int y);
// The mouse-up of a rectangle dragged in free-box mode.
FeatureChoice ChooseFeatureByRectangle(Session& session, FormSettings& settings, AlignState& state,
                                       UiPort& ui, QualityHook* quality, int shownFrame,
                                       bool frameExcluded, int x0, int y0, int x1, int y1);

}  // namespace kalvinor
