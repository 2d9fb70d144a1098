#pragma once

#include "ediprocessing/message_list.h"
#include "gui/edi/edi_module_rules.h"
#include "gui/edi/msg_list_model.h"

#include <functional>

namespace qx5 {

class TEDIAutoConvert;

/// Follows the EDI processing's lists through their change queue into the page's two models: the inbox and the
/// outbox in one, the archive month looked at in the other. It counts the new messages and keeps the month shown in
/// step with a rotated archive; the page is told through `Hooks`. An entry is found again by its reference and
/// copied (`TakeSnapshot`), so that no list is locked while a row is made.
class MsgListFollower {
public:
    struct Hooks {
        /// Whether an entry's row shows with the filter bar's choice.
        std::function<bool(const MsgSnapshot&)> passes;
        /// The filter bar offers the entry's values.
        std::function<void(const MsgSnapshot&)> offer;
        std::function<void()> countsChanged;
        /// A row that may be chosen changed.
        std::function<void()> rowChanged;
        /// A new entry of the current archive arrived, received at that time.
        std::function<void(const MsgSnapshot&)> newInCurrentArchive;
        /// The current archive became the rotated archive of that index.
        std::function<void(int newIndex)> archiveRotated;
        /// A list's replay ended.
        std::function<void(TMessageListType)> loadEnded;
    };

    MsgListFollower(MsgListModel& boxes, MsgListModel& archive, NewMessageCounts& counts, Hooks hooks);

    /// Follows the lists of `edi` from now on: the archive's, and the inbox and outbox replayed from their start.
    void Follow(TEDIAutoConvert& edi);
    /// Lets the lists go, and the archive's entries of the month looked at.
    void Unfollow(TEDIAutoConvert* edi);
    /// An event of the queue; an entry that cannot be shown does not stop the rows behind it.
    void Handle(const TMsgListEvent& event);

private:
    void ItemAdded(const TMsgListEvent& event);
    void ArchiveItemAdded(const TMsgListEvent& event);
    void ItemDeleted(const TMsgListEvent& event);
    void ItemChanged(const TMsgListEvent& event);
    void DBIndexChanged(const TMsgListEvent& event);
    void Count(TEDIViewMode box, int by);

    MsgListModel& boxes_;
    MsgListModel& archive_;
    NewMessageCounts& counts_;
    Hooks hooks_;
    MsgListChangeQueue queue_;
};

} // namespace qx5
