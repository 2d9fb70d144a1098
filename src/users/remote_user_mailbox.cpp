/*
 * Reads one user's message lines from the registered hub, if there is one, and turns a range of
 * them into records, newest first. Nothing is cached, so each call asks the hub again.
 */
#include "users/remote_user_mailbox.h"

#include "foundation/text.h"
#include "platform/services.h"

#include <algorithm>

namespace qx5 {
namespace {

TMailboxMsg ParseMessage(const std::string& line) {
    const std::vector<std::string> items = ParseCommaText(line);
    // A short line becomes a visible error record, so the range keeps its length. Items after the
    // sixth are ignored.
    if (items.size() < 6)
        return {.dateTime = "ERROR", .statusText = "found: " + line, .errorText = "malformed line in msgfile"};
    return {items[0], items[1], items[2], items[3], items[4], items[5]};
}

} // namespace

TMailboxMessageList TRemoteUserMailbox::Messages(std::size_t startIdx, std::size_t endIdx) const {
    const std::vector<std::string> lines = Lines();
    TMailboxMessageList list{.count = lines.size()};
    // Without this return, `lines.size() - 1` would wrap around.
    if (lines.empty())
        return list;
    const std::size_t oldest = lines.size() - 1;
    const std::size_t first = std::min(startIdx, oldest);
    // With five lines, numbers 1 to 2 give `lines[3]` and `lines[2]`, and 9 to 9 gives `lines[0]`.
    // An end below the start is raised to it and gives one message.
    for (std::size_t number = first; number <= std::clamp(endIdx, first, oldest); ++number)
        list.messages.push_back(ParseMessage(lines[oldest - number]));
    return list;
}

void TRemoteUserMailbox::ClearMsgBox() const {
    if (IMessageHub* hub = FindService<IMessageHub>())
        hub->ClearMessages(userId_);
}

std::vector<std::string> TRemoteUserMailbox::Lines() const {
    IMessageHub* hub = FindService<IMessageHub>();
    return hub ? hub->MessageLines(userId_) : std::vector<std::string>();
}

} // namespace qx5
