/*
 * A mutex-guarded deque carries messages from the posting threads to the one that takes them, and
 * a wake event makes a blocked poll notice them. The lock covers only the deque; the signal
 * follows once the message is in it.
 */
#include "oftp/line/line_messages.h"

#include <array>

namespace qx5 {

void LineMessageQueue::Post(LineMsg message) {
    {
        const std::lock_guard lock(mutex_);
        messages_.push_back(message);
    }
    wake_.Signal();
}

std::optional<LineMsg> LineMessageQueue::Take() {
    const std::lock_guard lock(mutex_);
    if (messages_.empty())
        return std::nullopt;
    const LineMsg message = messages_.front();
    messages_.pop_front();
    return message;
}

LineMsg LineMessageQueue::WaitForResume(std::chrono::milliseconds slice, const std::function<void(LineMsg)>& other) {
    for (;;) {
        std::array<PollEntry, 1> entries{{{.fd = wake_.Fd(), .read = true}}};
        PollFor(entries, slice);
        // Cleared before the queue is drained: a message posted after the drain signals anew, so
        // the next poll returns at once.
        wake_.Clear();
        while (const auto message = Take()) {
            if (*message == LineMsg::Resume || *message == LineMsg::Terminate)
                return *message;
            other(*message);
        }
    }
}

} // namespace qx5
