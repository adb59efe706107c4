// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/form_settings.h"
#include "common/session.h"
#include "optimize/processing_chain.h"

namespace kalvinor {

// Everything one unattended run works on, owned in one place.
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
    return {session, settings, align, ranking, optimizer, optimizerState, points, stack,
            wavelets, waveletControls, ui};
  }
};

}  // namespace kalvinor
