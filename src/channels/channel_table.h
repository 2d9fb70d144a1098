#pragma once

#include "channels/abstract_line.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qx5 {

/// The channels of the running program: a slot per channel of each transport, and beside them the accepted callers
/// who have not logged in yet, or found no channel left. A line in a slot holds its channel. The table owns every
/// line it lists. Used under the channel lock only.
class ChannelTable {
public:
    /// Every line taken out at once: those that held a channel, and those beside the table.
    struct Emptied {
        std::vector<std::unique_ptr<L3AbstractLine>> seated;
        std::vector<std::unique_ptr<L3AbstractLine>> beside;
    };

    /// Slots for each type of `order`, as many as `count` gives, in one row in that order. Lines that run keep
    /// theirs: the table only grows or shrinks by free slots.
    void Rebuild(std::span<const TL3Type> order, const std::function<int(TL3Type)>& count);

    int Slots(TL3Type type) const;
    int FreeSlots(TL3Type type) const;
    /// Lines in slots and beside them.
    int LineCount() const;
    bool Holds(const L3AbstractLine* line) const;
    bool Seated(const L3AbstractLine& line) const;
    /// The lines in slot order, then those beside the table; with `type`, only lines of that transport.
    std::vector<L3AbstractLine*> Lines(std::optional<TL3Type> type = std::nullopt) const;
    /// The first line, in the order of `Lines`, that works for the job.
    L3AbstractLine* LineOfJob(TGPID job) const;

    /// Puts a line into a free slot of `type`, which the caller has seen free.
    L3AbstractLine& Seat(TL3Type type, std::unique_ptr<L3AbstractLine> line);
    L3AbstractLine& AddBeside(std::unique_ptr<L3AbstractLine> line);
    /// Moves a line from beside the table into a free slot of its type; false when it is not beside it or no slot is
    /// free.
    bool Claim(L3AbstractLine& line);
    /// Takes a line out of its slot or from beside the table; null when it is in neither.
    std::unique_ptr<L3AbstractLine> TakeOut(L3AbstractLine& line);
    Emptied TakeAll();

private:
    struct TChannelDetails {
        std::unique_ptr<L3AbstractLine> line;
        TL3Type typ;
    };

    TChannelDetails* FreeSlot(TL3Type type);

    std::vector<TChannelDetails> channels_;
    std::vector<std::unique_ptr<L3AbstractLine>> tmpChannels_;
};

} // namespace qx5
