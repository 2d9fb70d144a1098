#pragma once

#include "common/dialogs/dialog_back.h"

namespace qx5 {

/// The back for a program without a display: the texts go to the operation log, and every question is declined.
class LogDialogBack final : public IDialogBack {
public:
    TModalResult MessageDialog(const DialogMessage& message) override;
    std::optional<int> QueryOptions(const DialogMessage& message,
                                    const std::vector<TTaskDialogOption>& options) override;
    std::optional<std::string> InputPassword(const std::string& caption, const std::string& prompt) override;
};

} // namespace qx5
