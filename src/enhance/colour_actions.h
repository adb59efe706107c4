// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/session.h"
#include "common/status.h"
#include "enhance/colour_shift.h"
#include "enhance/wavelet_stage.h"

namespace kalvinor {

class UiPort;

// The colour tools' buttons that render or reprocess, shared by the window and batch runs so
// that both reach the same offsets and shifts.

// "Авто баланс": a render, the automatic balance from its histograms, and the render that shows
// it. Balancing a second time from the balanced image would count a black sky, lifted by the
// offsets into the bins the balance weighs, as image, and push the offsets to their ends.
Status AutobalancebuttonClick(WaveletStage& stage, Session& session, WaveletControls& controls);

// The shift area around the alignment feature, scaled as the stack was against the frames.
ShiftArea FeatureShiftAreaOf(const Session& session, const StackedImage& stack);
// The area "Оценить" compares and "Показать обл" shows: the rectangle the user drew, or else
// the square around the alignment feature.
ShiftArea RgbShiftAreaOf(const Session& session, const StackedImage& stack,
                         const WaveletControls& controls);
// The alignment feature placed under (x, y) of the stack, back on the frames' scale: a click on
// the processed image and a moved shift area both put it there.
void PlaceFeatureAtStackPoint(Session& session, const StackedImage& stack, int x, int y);
// "Переместить обл": the area is centred on (x, y) of the stack. The alignment feature moves
// with it (back on the frames' scale); a drawn rectangle moves too, keeping its size.
void MoveRgbShiftArea(Session& session, const StackedImage& stack, WaveletControls& controls, int x,
                      int y);

// "Оценить": red and blue against green over the area; the spins take the result, the layers
// are rebuilt and the image rendered. A mono stack is refused.
Status RGBShifterClick(WaveletStage& stage, Session& session, WaveletControls& controls,
                       const ShiftArea& area, RgbShiftSpins& spins, UiPort* ui = nullptr);

}  // namespace kalvinor
