#pragma once

#include <string>
#include <vector>

namespace qx5 {

/// Keeps the users' message boxes. The client/server interface registers one; without it every box is empty.
class IMessageHub {
public:
    virtual ~IMessageHub() = default;

    /// Oldest first; each line is a comma text of six items.
    virtual std::vector<std::string> MessageLines(const std::string& userId) = 0;
    virtual void ClearMessages(const std::string& userId) = 0;
};

struct TMailboxMsg {
    std::string dateTime;
    std::string partner;
    std::string jobRefNbr;
    std::string virtualFileName;
    std::string statusText;
    std::string errorText;
};

struct TMailboxMessageList {
    std::vector<TMailboxMsg> messages; ///< newest first
    std::size_t count = 0;             ///< of all that the box holds
};

/// The messages that were collected for one user.
class TRemoteUserMailbox {
public:
    explicit TRemoteUserMailbox(std::string userId) : userId_(std::move(userId)) {}

    /// The messages from `startIdx` to `endIdx`. The newest is number 0, and too high a number means the oldest.
    TMailboxMessageList Messages(std::size_t startIdx, std::size_t endIdx) const;
    bool HasMsgs() const { return !Lines().empty(); }
    void ClearMsgBox() const;

private:
    std::vector<std::string> Lines() const;

    std::string userId_;
};

} // namespace qx5
