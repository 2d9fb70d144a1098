/*
 * Collects log messages through a hook on `SysWatch()` and answers queries from the list. Hook and
 * readers share it under one mutex.
 */
#include "common/support/log_recorder.h"

#include <algorithm>

namespace qx5::test {

// `hook_` is the last member: it is set up after the mutex and the list it uses, and ends before
// them.
LogRecorder::LogRecorder(std::string_view pattern)
    : hook_(SysWatch().RegisterHookProc(pattern, {}, [this](const TSWMessageData& message) {
          const std::lock_guard lock(mutex_);
          messages_.push_back(message);
      })) {}

// Gives a copy, so callers search it without the lock.
std::vector<TSWMessageData> LogRecorder::Messages() const {
    const std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> LogRecorder::Texts(TSWMessageTypes types) const {
    std::vector<std::string> texts;
    for (const TSWMessageData& message : Messages())
        if (types.Passes(message.messageType) && !message.msgText.empty())
            texts.push_back(message.msgText);
    return texts;
}

bool LogRecorder::Contains(std::string_view part) const {
    return std::ranges::any_of(
        Messages(), [&](const TSWMessageData& message) { return message.FullText().find(part) != std::string::npos; });
}

void LogRecorder::Clear() {
    const std::lock_guard lock(mutex_);
    messages_.clear();
}

} // namespace qx5::test
