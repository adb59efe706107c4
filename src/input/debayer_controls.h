// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kalvinor {

struct Session;
struct FormSettings;
class UiPort;

// What the debayer controls did to the open source.
struct DebayerChange {
  bool applied = false;         // the source takes the controls (a mosaic-capable source)
  bool refreshPreview = false;  // the shown frame must be read again
};

// `AVIDEBAYClick` and `debayergroupClick`: hands Avidebay and debayergroup to the open source.
// A debayered source stacks in colour, so Colourstack is checked. Debayering a source of more
// than 8 bits that the reader reduces to 8 bits first (a raw AVI mosaic) says so once.
DebayerChange ApplyDebayerControls(Session& s, FormSettings& settings, UiPort& ui);

// The colour a freshly opened SER file asks for, from its colour identifier: a mosaic checks
// Avidebay with its own arrangement, RGB checks Colourstack, mono unchecks both; then the
// controls are applied.
void TakeSerColour(Session& s, FormSettings& settings, UiPort& ui);

}  // namespace kalvinor
