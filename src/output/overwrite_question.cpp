// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/overwrite_question.h"

#include <filesystem>

#include "common/ui_port.h"

namespace kalvinor {

bool ConfirmOverwrite(UiPort& ui, const std::string& path, const std::string& text, bool ask,
                      const std::string& title) {
  std::error_code ec;
  // With the error_code overload exists does not throw. A path whose existence cannot be checked
  // counts as absent, so it is written without a question.
  if (!std::filesystem::exists(path, ec) || !ask) return true;
  return NewMessagedlg(ui, title, text, "", false, mbYes | mbNo, MsgKind::Confirmation) == mrYes;
}

}  // namespace kalvinor
