#pragma once

#include "edi/messages/message_type.h"
#include "ediprocessing/message_list.h"
#include "gui/edi/archive_node.h"
#include "gui/edi/msg_snapshot.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx5 {

/// The rules of the page "EDI messages", with no widget: what its actions may do on the rows chosen, how its new
/// messages are counted, which archive month it shows and what it tells while the boxes are replayed.

/// The box that a list's entries show in.
TEDIViewMode ViewModeOf(TMessageListType list);

/// Which actions are offered on the rows chosen.
struct MsgActionStates {
    bool edit = false;
    bool print = false;
    bool send = false;
    bool exportMsg = false;
    bool dataView = false;
    bool viewLog = false;
    bool deleteEntry = false;
    bool moveToInbox = false;
    bool moveToOutbox = false;
};
/// `shown`: the row chosen when exactly one is; `actions`: what its message type allows.
MsgActionStates ActionStatesFor(const MsgSnapshot* shown, const TMessageActions& actions, std::size_t chosen,
                                TEDIViewMode viewMode);

/// The new messages of the inbox and the outbox, which the main tree's nodes show.
class NewMessageCounts {
public:
    int In() const { return in_; }
    int Out() const { return out_; }
    /// A count never falls below 0.
    void Change(TEDIViewMode box, int by);
    /// The counts as the nodes "ediinbox", "edioutbox" and "edi" show them.
    std::vector<std::pair<std::string, int>> NodeCounts() const;

private:
    int in_ = 0;
    int out_ = 0;
};

/// The archive month that the archive view shows. Rotating the current archive renumbers it.
class ShownArchiveMonth {
public:
    void Show(const TArchiveNodeData& month) { month_ = month; }
    void Forget() { month_.reset(); }
    /// Whether a new entry of the current archive, received at `time`, belongs to the month shown.
    bool Holds(DateTime time) const;
    /// The current archive became archive `newIndex`.
    void Renumbered(int newIndex);
    const std::optional<TArchiveNodeData>& Month() const { return month_; }

private:
    std::optional<TArchiveNodeData> month_;
};

/// What the page tells while the inbox and then the outbox are replayed after the start.
class BoxReplay {
public:
    /// The text while the inbox is replayed.
    std::string Start();
    /// A list's replay ended: the text to show now, empty when all are done; none when the page waits for another.
    std::optional<std::string> Ended(TMessageListType list);
    void Stop() { waiting_.reset(); }

private:
    std::optional<TMessageListType> waiting_;
};

/// Where a view's column widths are stored.
std::string ColumnWidthKey(std::string_view path, int column);

} // namespace qx5
