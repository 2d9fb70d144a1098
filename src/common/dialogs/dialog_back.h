#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qx5 {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

/// A button of a message box, and so also its answer.
enum class TModalResult { mrOk = 1, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo, mrClose };
using TMyWinDialogButtons = std::set<TModalResult>;

/// What a message box shows. All of it is plain text.
struct DialogMessage {
    std::string title; ///< a heading above the text; may be empty
    std::string text;
    std::string extendedText; ///< details, shown on request
    TMyWinDialogButtons buttons{TModalResult::mrOk};
    TMsgDlgType type = TMsgDlgType::mtInformation;
};

/// One of the choices of `QueryOptions`.
struct TTaskDialogOption {
    std::string caption;
    std::string hint;
    int value = 0;
};

/// What stands behind the message boxes: a toolkit, the log, or a test's answers.
class IDialogBack {
public:
    virtual ~IDialogBack() = default;

    virtual TModalResult MessageDialog(const DialogMessage& message) = 0;
    /// The value of the chosen option; none when cancelled, which `mrCancel` among the message's buttons offers.
    virtual std::optional<int> QueryOptions(const DialogMessage& message,
                                            const std::vector<TTaskDialogOption>& options) = 0;
    /// None when cancelled.
    virtual std::optional<std::string> InputPassword(const std::string& caption, const std::string& prompt) = 0;
};

/// The button that changes least: the answer when a box is closed, or when nobody is there to ask.
TModalResult CautiousAnswer(const TMyWinDialogButtons& buttons);

} // namespace qx5
