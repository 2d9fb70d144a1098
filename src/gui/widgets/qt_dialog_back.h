#pragma once

#include "common/dialogs/dialog_back.h"

namespace qx5 {

/// Message boxes as Qt draws them, over the active window. All texts are plain.
class QtDialogBack final : public IDialogBack {
public:
    TModalResult MessageDialog(const DialogMessage& message) override;
    std::optional<int> QueryOptions(const DialogMessage& message,
                                    const std::vector<TTaskDialogOption>& options) override;
    std::optional<std::string> InputPassword(const std::string& caption, const std::string& prompt) override;
};

} // namespace qx5
