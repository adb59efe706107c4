// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kalvinor {

struct StackSizeChoice;

struct ChainParts;
enum class ChainStatus;

// Keep: automatic (StackOptions::AutoStackSize). With one alignment point the whole frame keeps the
// count that the probes over the object agree on among the ranks 0 .. ranking.SliderMaximum, and
// StackSlider moves to its last rank. With several points in the smooth warp each point keeps its
// own count, judged on its own box. What was weighed goes into StackOptions::AutoSize and the
// status line.
ChainStatus ChooseStackSize(ChainParts& c);

// The status line of a choice: "Stack size: automatic, 16 frames (2: -3.5 dB, 4: -1.1 dB, ...)",
// or that there was nothing to judge.
std::string StackSizeText(const StackSizeChoice& choice, bool perPoint);

}  // namespace kalvinor
