/*
 * Counts the hints, warnings and errors logged while a user's EDI action runs and shows one
 * summary box at its end. The hook set by Listen feeds Take, which resets the counts at the
 * action's begin and calls ShowResult at its end.
 */
#include "gui/edi/user_operation_results.h"

#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "platform/format.h"

namespace qx5 {
namespace {

const std::string kUserPath = "BASE|" + std::string(kEdiUserOperation) + "|";

} // namespace

void UserOperationResults::Listen() {
    // The callback captures this, so the object must stay at its address while the hook is held.
    hook_ =
        SysWatch().RegisterHookHandle(kUserPath + "*", {}, [this](const TSWMessageData& message) { Take(message); });
}

void UserOperationResults::Reset() {
    hints_ = warnings_ = errors_ = 0;
    userMsgs_.clear();
}

void UserOperationResults::Take(const TSWMessageData& message) {
    switch (message.messageType) {
    case TSWMessageType::smtBeginOperation:
        // Only the action itself starts afresh: the sub-operations it begins must not wipe what was logged before.
        if (message.sender == kUserPath)
            Reset();
        return;
    case TSWMessageType::smtEndOperation:
        // The end of a sub-operation has a longer sender path and shows nothing; its messages stay
        // in the totals.
        if (message.sender == kUserPath)
            ShowResult(message.msgText);
        return;
    case TSWMessageType::smtHint: ++hints_; return;
    case TSWMessageType::smtWarning: ++warnings_; return;
    case TSWMessageType::smtError:
        userMsgs_.insert(userMsgs_.begin(), Format("[%s] %s", smtToString(message.messageType), message.msgText));
        ++errors_;
        return;
    default: return;
    }
}

void UserOperationResults::ShowResult(const std::string& endText) {
    const std::string text = endText.empty() ? std::string() : endText + "\n";
    const std::string details =
        Format(TrEdi("%d Hint(s), %d Warning(s), %d Error(s) occured."), hints_, warnings_, errors_) + "\n" +
        TrEdi("See protocol for further details.");
    // The gravest kind picks the box: one error and three warnings give the error box, with the
    // warnings only in the counts. Hints alone with an empty end text open no box.
    if (errors_ > 0) {
        std::string lines = text;
        for (const std::string& line : userMsgs_)
            lines += (lines.empty() || lines.back() == '\n' ? "" : "\n") + line;
        MyWin().ShowError(lines, details);
    } else if (warnings_ > 0)
        MyWin().ShowWarning(text + TrEdi("Operation completed with warnings."), details);
    else if (!endText.empty())
        MyWin().ShowMessage(text, details);
    Reset();
}

} // namespace qx5
