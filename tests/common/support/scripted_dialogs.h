#pragma once

#include "common/dialogs/dialog_back.h"

#include <deque>
#include <variant>

namespace qx5::test {

/// Answers message boxes as a test has arranged, and keeps what was shown. A box with one button needs no answer;
/// a question that has none fails the test and is declined.
class ScriptedDialogs final : public IDialogBack {
public:
    /// A button, an option's value or a password. `mrCancel` also cancels the latter two kinds of question.
    using Reply = std::variant<TModalResult, int, std::string>;

    /// Queues the answer to the next question.
    void Answer(Reply reply) { replies_.push_back(std::move(reply)); }
    const std::vector<DialogMessage>& Shown() const { return shown_; }
    std::vector<std::string> Texts() const;

    TModalResult MessageDialog(const DialogMessage& message) override;
    std::optional<int> QueryOptions(const DialogMessage& message,
                                    const std::vector<TTaskDialogOption>& options) override;
    std::optional<std::string> InputPassword(const std::string& caption, const std::string& prompt) override;

private:
    template <typename Kind>
    std::optional<Kind> Ask(const DialogMessage& message);

    std::deque<Reply> replies_;
    std::vector<DialogMessage> shown_;
};

} // namespace qx5::test
