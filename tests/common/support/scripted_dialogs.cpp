/*
 * Plays the user: a question takes the next queued reply, and every message box is kept in
 * `shown_`. An empty queue or a reply of the wrong kind fails the test but still returns, so the
 * code under test can go on.
 */
#include "common/support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace qx5::test {

template <typename Kind>
std::optional<Kind> ScriptedDialogs::Ask(const DialogMessage& message) {
    shown_.push_back(message);
    if (replies_.empty()) {
        ADD_FAILURE() << "No answer is arranged for: " << message.text;
        return std::nullopt;
    }
    const Reply reply = std::move(replies_.front());
    replies_.pop_front();
    if (const Kind* answer = std::get_if<Kind>(&reply))
        return *answer;
    // `mrCancel` is a rightful reply to a question for a number or a text, and comes out as no
    // answer.
    EXPECT_TRUE(reply == Reply(TModalResult::mrCancel)) << "The arranged answer does not fit: " << message.text;
    return std::nullopt;
}

std::vector<std::string> ScriptedDialogs::Texts() const {
    std::vector<std::string> texts;
    for (const DialogMessage& message : shown_)
        texts.push_back(message.text);
    return texts;
}

TModalResult ScriptedDialogs::MessageDialog(const DialogMessage& message) {
    // Leaves the queue alone, so no reply is used up on a mere notice.
    if (message.buttons.size() == 1) {
        shown_.push_back(message);
        return *message.buttons.begin();
    }
    const TModalResult answer = Ask<TModalResult>(message).value_or(CautiousAnswer(message.buttons));
    EXPECT_TRUE(message.buttons.contains(answer)) << "The arranged button is not offered: " << message.text;
    return answer;
}

std::optional<int> ScriptedDialogs::QueryOptions(const DialogMessage& message, const std::vector<TTaskDialogOption>&) {
    return Ask<int>(message);
}

std::optional<std::string> ScriptedDialogs::InputPassword(const std::string& caption, const std::string& prompt) {
    return Ask<std::string>({.title = caption, .text = prompt});
}

} // namespace qx5::test
