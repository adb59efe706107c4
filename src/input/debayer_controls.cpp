// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/debayer_controls.h"

#include "common/form_settings.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "input/ser_reader.h"

namespace kalvinor {

// Only a reader that accepts the controls (SetDebayer returns true) goes on to the preview flag,
// the warning and Colourstack. A source that cannot debayer leaves the settings untouched, and
// with no reader both flags come back false.
DebayerChange ApplyDebayerControls(Session& s, FormSettings& settings, UiPort& ui) {
  DebayerChange change;
  if (!s.Source.Reader) return change;
  // Only the low two bits of the item index are kept, so any index lands on one of the four
  // arrangements; for example, 5 becomes 1, which is RG.
  const auto pattern = static_cast<BayerPattern>(settings.debayergroup_ItemIndex & 3);
  change.applied = s.Source.Reader->SetDebayer(settings.Avidebay_Checked, pattern);
  if (!change.applied) return change;
  change.refreshPreview = s.Source.SourceOpen;
  const bool reducedTo8Bits = s.Source.InputType == InputKind::AVI && s.Source.HiBitAvi;
  if (settings.Avidebay_Checked && reducedTo8Bits && s.Run.AskDebayerWarning) {
    bool dontAsk = false;
    NewMessagedlg(ui, "Debayer warning",
                  "Debayering 16 bit can only be done using a reduction to 8 bits",
                  "Do not repeat this message", true, mbOK, MsgKind::Warning, &dontAsk);
    // Ticking the box in the dialog clears AskDebayerWarning, so this warning is not shown again.
    s.Run.AskDebayerWarning = !dontAsk;
  }
  if (settings.Avidebay_Checked) settings.Colourstack_Checked = true;
  return change;
}

// Any source other than a SER reader changes nothing. The settings are written before
// ApplyDebayerControls runs, so the reader receives the file's own arrangement.
void TakeSerColour(Session& s, FormSettings& settings, UiPort& ui) {
  const auto* ser = dynamic_cast<const SerReader*>(s.Source.Reader.get());
  if (!ser) return;
  const int id = ser->Header().colourId;
  settings.Avidebay_Checked = ser->IsMosaic();
  if (ser->IsMosaic()) settings.debayergroup_ItemIndex = static_cast<int>(SerBayerPattern(id));
  // An RGB or BGR identifier checks Colourstack here; a mosaic gets it checked by
  // ApplyDebayerControls once the reader accepts debayering.
  settings.Colourstack_Checked = id == kSerRgb || id == kSerBgr;
  ApplyDebayerControls(s, settings, ui);
}

}  // namespace kalvinor
