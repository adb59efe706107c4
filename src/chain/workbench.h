// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "align/align_state.h"
#include "align/rank_table.h"
#include "common/form_settings.h"
#include "common/session.h"
#include "enhance/wavelet_stage.h"
#include "optimize/align_points.h"
#include "optimize/optimizer.h"
#include "stack/stack_options.h"

namespace kalvinor {

class UiPort;

// Everything the align-optimize-stack chain drives. The window owns one set of these, a
// batch run another; the chain only borrows them.
struct ChainParts {
  Session& session;
  FormSettings& settings;
  AlignState& align;
  RankingState& ranking;
  OptimizerControls& optimizer;
  OptimizerState& optimizerState;
  AlignPointSet& points;
  StackOptions& stack;
  WaveletStage& wavelets;
  WaveletControls& waveletControls;
  UiPort& ui;
};

// Everything one session of work owns, in one place: the window owns one, an unattended run
// another. Parts() lends it to the chain and the project file.
struct Workbench {
  Session session;
  FormSettings settings;
  AlignState align;
  RankingState ranking;
  OptimizerControls optimizer;
  OptimizerState optimizerState;
  AlignPointSet points;
  StackOptions stack;
  WaveletStage wavelets;
  WaveletControls waveletControls;

  ChainParts Parts(UiPort& ui) {
    return {session, settings, align,    ranking,         optimizer, optimizerState,
            points,  stack,    wavelets, waveletControls, ui};
  }
};

}  // namespace kalvinor
