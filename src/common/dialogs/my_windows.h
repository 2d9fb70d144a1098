#pragma once

#include "common/dialogs/dialog_back.h"

#include <memory>

namespace qx5 {

/// The one way to show a message box, for screens and engine alike. Until a program sets another back, the texts go to
/// the log. So do those of any other thread than the main one, which must never wait for a person.
class TMyWindows {
public:
    TMyWindows();

    /// Null puts the log back in place. Main thread only.
    void SetBack(std::shared_ptr<IDialogBack> back);

    /// Whether a message box from here reaches a person rather than the log.
    bool ShowsBoxes() const { return Back() != log_; }

    void ShowError(std::string text, std::string extendedText = {});
    void ShowWarning(std::string text, std::string extendedText = {});
    void ShowMessage(std::string text, std::string extendedText = {});
    /// Asks with Yes and No, under `title` when there is one; true for Yes.
    bool Confirm(std::string text, std::string extendedText = {}, std::string title = {});
    TModalResult MessageDialog(const DialogMessage& message);
    /// The value of the chosen option; none when cancelled, which `mrCancel` among the message's buttons offers.
    std::optional<int> QueryOptions(const DialogMessage& message, const std::vector<TTaskDialogOption>& options);
    /// A masked prompt; none when cancelled.
    std::optional<std::string> InputPassword(const std::string& caption, const std::string& prompt);

private:
    std::shared_ptr<IDialogBack> Back() const;

    const std::shared_ptr<IDialogBack> log_;
    std::shared_ptr<IDialogBack> back_;
};

TMyWindows& MyWin();

} // namespace qx5
