/*
 * Answers message boxes without a person, by posting their text to the operation log and returning
 * at once. The option and password queries post through `MessageDialog` too, ignore its answer and
 * report a cancelled dialog.
 */
#include "common/dialogs/log_dialog_back.h"

#include "common/oplog/sys_watch.h"

namespace qx5 {
namespace {

TSWMessageType LogType(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::mtError: return TSWMessageType::smtError;
    case TMsgDlgType::mtInformation: return TSWMessageType::smtStatus;
    // Confirmations end up here as well, so a question nobody could answer is logged as a warning.
    default: return TSWMessageType::smtWarning;
    }
}

} // namespace

TModalResult LogDialogBack::MessageDialog(const DialogMessage& message) {
    std::string text;
    // Empty parts leave no blank line.
    for (const std::string* part : {&message.title, &message.text, &message.extendedText})
        if (!part->empty())
            text += (text.empty() ? "" : "\r\n") + *part;
    SysWatch().Post(LogType(message.type), text);
    return CautiousAnswer(message.buttons);
}

std::optional<int> LogDialogBack::QueryOptions(const DialogMessage& message, const std::vector<TTaskDialogOption>&) {
    MessageDialog(message);
    return std::nullopt;
}

std::optional<std::string> LogDialogBack::InputPassword(const std::string& caption, const std::string& prompt) {
    MessageDialog({.title = caption, .text = prompt, .type = TMsgDlgType::mtConfirmation});
    return std::nullopt;
}

} // namespace qx5
