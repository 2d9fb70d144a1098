#pragma once

#include "common/oplog/gpid.h"
#include "edi/messages/message_type.h"
#include "ediprocessing/archive_lock.h"
#include "foundation/db/table_layout.h"
#include "platform/date_time.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qx5 {

class TMessageList;

enum class TMessageState { msNew, msProcessed, msSending, msDeprecated };
/// Which list an archived message belongs to.
enum class TEDIViewMode { evmInbox, evmOutbox, evmDBase };

/// What has been done with a message. Its state numbers are those of the archive record.
enum class TActionKind { source, print, send, xerp, exportState };

inline constexpr int PRINTSTATE_NOTPRINTED = 0;
inline constexpr int PRINTSTATE_PRINTED = 1;
inline constexpr int PRINTSTATE_ERRORPRINTING = 2;

inline constexpr int SENDSTATE_NOTSENT = 0;
inline constexpr int SENDSTATE_JOBCREATED = 1;
inline constexpr int SENDSTATE_SENT = 2;
inline constexpr int SENDSTATE_FAILED = 3;

/// The partner's receipt of a sent message.
inline constexpr int XERPSTATE_NONE = 0;
inline constexpr int XERPSTATE_EERP = 1;
inline constexpr int XERPSTATE_NERP = 2;

inline constexpr int EXPORTSTATE_NONE = 0;
inline constexpr int EXPORTSTATE_EXPORTED = 1;
inline constexpr int EXPORTSTATE_FAILED = 2;

struct TActionState {
    int state = 0;
    DateTime when;
    std::string extra; ///< a file name, as people read it; the archive holds it in Windows-1252

    bool operator==(const TActionState&) const = default;
};

/// An entry of the inbox or outbox: a reference to an archive record, with a child for each message of an interchange.
/// Its changes are reported to its list, which writes them to the archive record.
///
/// An entry of a list is changed under the list's lock: a setter takes it for itself, or is handed the caller's hold
/// (`ArchiveLockHeld`) when the caller has found the entry under the lock (`TMessageList::FindMsg_Lock`). An entry
/// that belongs to no list yet takes no lock.
class TMsgListItem {
public:
    TMsgListItem() = default;
    TMsgListItem(const TMsgListItem&) = delete;
    TMsgListItem& operator=(const TMsgListItem&) = delete;

    const TActionState& Action(TActionKind kind) const { return actions_[static_cast<std::size_t>(kind)]; }
    /// Changes the state and its time, and the text when one is given; a change is reported with an archive update.
    void SetAction(TActionKind kind, int state, DateTime when, std::optional<std::string> extra = std::nullopt);
    void SetAction(const ArchiveLockHeld& held, TActionKind kind, int state, DateTime when,
                   std::optional<std::string> extra = std::nullopt);
    void SetActionExtra(TActionKind kind, std::string extra);

    TMessageState State() const { return state_; }
    /// A child hands the change to its parent, which gives it to all its children.
    void SetState(TMessageState state);
    void SetState(const ArchiveLockHeld& held, TMessageState state);

    TMsgListItem& AddMsg();
    int GetChildCount() const { return static_cast<int>(children_.size()); }
    TMsgListItem& GetMsgs(int index) { return *children_.at(static_cast<std::size_t>(index)); }
    const TMsgListItem& GetMsgs(int index) const { return *children_.at(static_cast<std::size_t>(index)); }
    TMsgListItem* Parent() const { return parent_; }
    TMsgListItem& TopLevel() { return parent_ ? *parent_ : *this; }

    void SetOwner(TMessageList* owner);
    TMessageList* Owner() const { return owner_; }
    void ActivateDoUpdate() { doUpdateActive_ = true; }
    void DeactivateDoUpdate() { doUpdateActive_ = false; }

    TGPID gpid = 0;
    TEDIViewMode viewMode = TEDIViewMode::evmInbox;
    UniqueInfo info; ///< the type is `info.type`
    std::string partnerID;
    int dbaseIdx = 0;
    RecNo dbasePtr = -1;
    std::int64_t dbCount = -1;
    int index = -1; ///< of a child within its interchange
    std::int64_t startIdx = 0;
    std::int64_t endIdx = 0;

private:
    friend class TMessageList;
    friend class MsgListRecords; // reads an entry from its record without reporting it as a change

    /// The owner's lock, or none for an entry of no list.
    std::unique_lock<ArchiveLock> LockOwner() const;
    /// Whether the action changed.
    bool ApplyAction(TActionKind kind, int state, DateTime when, std::optional<std::string> extra);
    /// The entry that took the state with its children, which tells the list; null when nothing changed.
    TMsgListItem* ApplyState(TMessageState state);
    TMsgListItem& StateHolder(TMessageState state);
    /// Tells the list, through the top level entry.
    void DoChanged(const ArchiveLockHeld& held, bool updateDB);
    void Changed(const std::unique_lock<ArchiveLock>& lock, bool updateDB);

    std::array<TActionState, 5> actions_{};
    bool doUpdateActive_ = true;
    std::vector<std::unique_ptr<TMsgListItem>> children_;
    TMessageList* owner_ = nullptr;
    TMsgListItem* parent_ = nullptr;
    TMessageState state_ = TMessageState::msNew;
};

} // namespace qx5
