/*
 * Keeps the running lines in two lists: typed slots, where a line occupies a channel, and a side
 * list for callers without one. Lines pass between the lists and out of them by moving their
 * `unique_ptr`, so each has one owner and keeps its address. A slot without a line is a free
 * channel, and taking a line out leaves its slot behind. There is no locking in here; the caller
 * provides it.
 */
#include "channels/channel_table.h"

#include <algorithm>
#include <stdexcept>

namespace qx5 {

// Running lines move over first and count against the wanted number. With 4 wanted and 1 running,
// 3 free slots are added; with 2 wanted and 3 running, `wanted` falls to -1, all three stay and
// none is added. `order` must name the type of every seated line, since whatever is not moved over
// is destroyed with the old table.
void ChannelTable::Rebuild(std::span<const TL3Type> order, const std::function<int(TL3Type)>& count) {
    std::vector<TChannelDetails> table;
    for (const TL3Type type : order) {
        int wanted = count(type);
        for (auto& slot : channels_) {
            if (slot.typ == type && slot.line) {
                table.push_back(std::move(slot));
                --wanted;
            }
        }
        for (; wanted > 0; --wanted)
            table.push_back({nullptr, type});
    }
    channels_ = std::move(table);
}

int ChannelTable::Slots(TL3Type type) const {
    return static_cast<int>(std::ranges::count_if(channels_, [type](const auto& slot) { return slot.typ == type; }));
}

int ChannelTable::FreeSlots(TL3Type type) const {
    return static_cast<int>(
        std::ranges::count_if(channels_, [type](const auto& slot) { return slot.typ == type && !slot.line; }));
}

int ChannelTable::LineCount() const {
    return static_cast<int>(std::ranges::count_if(channels_, [](const auto& slot) { return slot.line != nullptr; }) +
                            tmpChannels_.size());
}

bool ChannelTable::Seated(const L3AbstractLine& line) const {
    return std::ranges::any_of(channels_, [&line](const auto& slot) { return slot.line.get() == &line; });
}

// Compares addresses without dereferencing, so the pointer may belong to a line already freed. It
// must not be null, which would match any free slot.
bool ChannelTable::Holds(const L3AbstractLine* line) const {
    return std::ranges::any_of(channels_, [line](const auto& slot) { return slot.line.get() == line; }) ||
           std::ranges::any_of(tmpChannels_, [line](const auto& held) { return held.get() == line; });
}

std::vector<L3AbstractLine*> ChannelTable::Lines(std::optional<TL3Type> type) const {
    // A snapshot: callers can loop over it while lines leave the table, but the pointers do not
    // keep a line alive.
    std::vector<L3AbstractLine*> lines;
    const auto add = [&](const std::unique_ptr<L3AbstractLine>& line) {
        if (line && (!type || line->GetL3Type() == *type))
            lines.push_back(line.get());
    };
    for (const auto& slot : channels_)
        add(slot.line);
    std::ranges::for_each(tmpChannels_, add);
    return lines;
}

L3AbstractLine* ChannelTable::LineOfJob(TGPID job) const {
    for (L3AbstractLine* line : Lines()) {
        if (line->GetJobID() == job)
            return line;
    }
    return nullptr;
}

// The pointer is good until `Rebuild` replaces the row; the other methods change slots in place.
ChannelTable::TChannelDetails* ChannelTable::FreeSlot(TL3Type type) {
    const auto slot =
        std::ranges::find_if(channels_, [type](const auto& item) { return item.typ == type && !item.line; });
    return slot == channels_.end() ? nullptr : &*slot;
}

L3AbstractLine& ChannelTable::Seat(TL3Type type, std::unique_ptr<L3AbstractLine> line) {
    TChannelDetails* slot = FreeSlot(type);
    if (!slot)
        throw std::logic_error("a line is seated without a free channel");
    slot->line = std::move(line);
    return *slot->line;
}

L3AbstractLine& ChannelTable::AddBeside(std::unique_ptr<L3AbstractLine> line) {
    tmpChannels_.push_back(std::move(line));
    // Refers to the line itself and not to the list entry, so it survives growth of the list.
    return *tmpChannels_.back();
}

bool ChannelTable::Claim(L3AbstractLine& line) {
    const auto held = std::ranges::find_if(tmpChannels_, [&line](const auto& item) { return item.get() == &line; });
    TChannelDetails* slot = FreeSlot(line.GetL3Type());
    // Both conditions are checked before anything moves, so a refused line stays where it was.
    if (held == tmpChannels_.end() || !slot)
        return false;
    slot->line = std::move(*held);
    tmpChannels_.erase(held);
    return true;
}

std::unique_ptr<L3AbstractLine> ChannelTable::TakeOut(L3AbstractLine& line) {
    for (auto& slot : channels_) {
        // Moving the pointer out leaves null behind, which makes the slot free again while the
        // number of slots stays the same.
        if (slot.line.get() == &line)
            return std::move(slot.line);
    }
    const auto held = std::ranges::find_if(tmpChannels_, [&line](const auto& item) { return item.get() == &line; });
    if (held == tmpChannels_.end())
        return nullptr;
    std::unique_ptr<L3AbstractLine> taken = std::move(*held);
    tmpChannels_.erase(held);
    return taken;
}

ChannelTable::Emptied ChannelTable::TakeAll() {
    Emptied emptied;
    for (auto& slot : channels_) {
        if (slot.line)
            emptied.seated.push_back(std::move(slot.line));
    }
    emptied.beside = std::move(tmpChannels_);
    // A vector that has been moved from by assignment has no promised content; this makes sure
    // that it is empty.
    tmpChannels_.clear();
    return emptied;
}

} // namespace qx5
