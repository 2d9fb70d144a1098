#pragma once

#include "common/oplog/sys_watch.h"

namespace qx5::test {

/// Keeps the messages of the operation log, from any thread, for as long as it lives.
class LogRecorder {
public:
    explicit LogRecorder(std::string_view pattern = "*");

    std::vector<TSWMessageData> Messages() const;
    /// The texts of the messages of these types, or of all that have a text.
    std::vector<std::string> Texts(TSWMessageTypes types = {}) const;
    std::vector<std::string> Errors() const { return Texts({TSWMessageType::smtError}); }
    std::vector<std::string> Warnings() const { return Texts({TSWMessageType::smtWarning}); }
    /// Whether the text of any message, or its extra data, holds `part`.
    bool Contains(std::string_view part) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<TSWMessageData> messages_;
    Subscription hook_;
};

} // namespace qx5::test
