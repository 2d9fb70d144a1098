#pragma once

#include "ediprocessing/message_list.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// Which entry a row of the message lists stands for: its list, where its message is archived, and for a message of
/// an interchange its index there.
struct MsgRowKey {
    TEDIViewMode viewMode = TEDIViewMode::evmInbox;
    TMsgRef ref;
    int msgIdx = -1; ///< -1 for the entry itself

    bool operator==(const MsgRowKey&) const = default;
};

/// A copy of a list entry, taken with the list locked, so that screens work on it without holding the lock.
struct MsgSnapshot {
    MsgRowKey key;
    TGPID gpid = 0;
    UniqueInfo info;
    std::string partnerID;
    TMessageState state = TMessageState::msNew;
    std::array<TActionState, 5> actions{};
    std::vector<MsgSnapshot> children; ///< the messages of an interchange

    const TActionState& Action(TActionKind kind) const { return actions[static_cast<std::size_t>(kind)]; }
    /// When the message was received or imported.
    DateTime EntryTime() const { return Action(TActionKind::source).when; }
    bool IsFile() const { return !children.empty(); }
};

MsgSnapshot SnapshotOf(const TMsgListItem& item);

/// The list that holds entries of that view: for the archive, those of the month being looked at.
TMessageList* ListOf(TEDIViewMode viewMode);
/// Finds the entry again, copies it and lets the list go; none when it is no longer there.
std::optional<MsgSnapshot> TakeSnapshot(const MsgRowKey& key);
/// Finds the entry again and marks it processed; nothing when it is no longer there.
void MarkProcessed(const MsgRowKey& key);

/// The lines of the details panel, translated.
std::vector<std::string> DetailLines(const MsgSnapshot& entry, TEDIViewMode view);

/// The arguments of the protocol analyser for the entry's process: its id and the day it was received or imported.
/// A message of an interchange is searched under its file's id and time, which `file` gives.
std::vector<std::string> ProtocolArguments(const MsgSnapshot& file);

/// A message's own date, "YYMMDD", in the translated short format; the raw text when it is none.
std::string MessageDateText(AnsiView date);
/// A time in the translated format of the lists and details.
std::string ListTimeText(DateTime time);

} // namespace qx5
