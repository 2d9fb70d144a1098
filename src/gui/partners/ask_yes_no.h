#pragma once

#include "common/dialogs/my_windows.h"

#include <string>

namespace qx5 {

/// Asks with Yes and No under a title of its own; true for Yes.
inline bool AskYesNo(const std::string& title, const std::string& text) {
    return MyWin().MessageDialog({.title = title,
                                  .text = text,
                                  .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                                  .type = TMsgDlgType::mtConfirmation}) == TModalResult::mrYes;
}

} // namespace qx5
