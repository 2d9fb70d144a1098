/*
 * Sends each message box to the back that fits the calling thread. The convenience methods build a
 * `DialogMessage` and go through `MessageDialog`, which asks `Back` anew on every call, so a
 * change made by `SetBack` applies from the next box on.
 */
#include "common/dialogs/my_windows.h"

#include "common/dialogs/log_dialog_back.h"
#include "platform/main_loop.h"
#include "platform/services.h"

namespace qx5 {

using enum TModalResult;
using enum TMsgDlgType;

TMyWindows& MyWin() {
    return Service<TMyWindows>();
}

TMyWindows::TMyWindows() : log_(std::make_shared<LogDialogBack>()) {}

void TMyWindows::SetBack(std::shared_ptr<IDialogBack> back) {
    back_ = std::move(back);
}

std::shared_ptr<IDialogBack> TMyWindows::Back() const {
    // The thread is tested first, so other threads never read `back_`, which the main thread may
    // be replacing. They use `log_`, which is const and set once.
    return MainThread().IsMainThread() && back_ ? back_ : log_;
}

void TMyWindows::ShowError(std::string text, std::string extendedText) {
    MessageDialog({{}, std::move(text), std::move(extendedText), {mrOk}, mtError});
}

void TMyWindows::ShowWarning(std::string text, std::string extendedText) {
    MessageDialog({{}, std::move(text), std::move(extendedText), {mrOk}, mtWarning});
}

void TMyWindows::ShowMessage(std::string text, std::string extendedText) {
    MessageDialog({{}, std::move(text), std::move(extendedText), {mrOk}, mtInformation});
}

bool TMyWindows::Confirm(std::string text, std::string extendedText, std::string title) {
    // With the log behind it the answer to these two buttons is `mrNo`, so an unattended `Confirm`
    // returns false.
    return MessageDialog({std::move(title), std::move(text), std::move(extendedText), {mrYes, mrNo}, mtConfirmation}) ==
           mrYes;
}

TModalResult TMyWindows::MessageDialog(const DialogMessage& message) {
    return Back()->MessageDialog(message);
}

std::optional<int> TMyWindows::QueryOptions(const DialogMessage& message,
                                            const std::vector<TTaskDialogOption>& options) {
    return Back()->QueryOptions(message, options);
}

std::optional<std::string> TMyWindows::InputPassword(const std::string& caption, const std::string& prompt) {
    return Back()->InputPassword(caption, prompt);
}

} // namespace qx5
