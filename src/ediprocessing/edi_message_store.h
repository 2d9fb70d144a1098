#pragma once

#include "ediprocessing/message_list.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qx5 {

/// Where the EDI module keeps its messages: the archive (`DB/Messages.dat`, `DB/MessageLog.dbf`), the inbox and the
/// outbox that list its entries, and the list of the archive month that a screen shows. The three lists and the
/// archive share the archive's lock, which a backup holds from its start to its end.
class EdiMessageStore {
public:
    EdiMessageStore();
    ~EdiMessageStore();
    EdiMessageStore(const EdiMessageStore&) = delete;
    EdiMessageStore& operator=(const EdiMessageStore&) = delete;

    /// Registers the backups and loads the lists; a list file of the older form is kept aside. Throws when the
    /// archive is not available or the lists cannot be read.
    void Open();

    /// Archives the data from the stream's position on and gives the new entry of the list of `viewMode`. The data is
    /// identified and split outside the archive's lock, by `container` when it is given and loaded from the stream
    /// else, and only its identifications are kept while the lock is held.
    TMsgListItem* Add(Stream& stream, std::string_view partnerID, TEDIViewMode viewMode,
                      TMessageContainer* container = nullptr, const TQueryDBOverwrite& queryOverwrite = {});
    /// The whole stored file for an entry, or its one message when it is a child.
    bool GetMessage(const TMsgListItem& item, Stream& stream);
    /// Drops the entries older than the settings keep, where they say so.
    void CheckExpired();

    TMessageArchive& Archive() { return archive_; }
    TMessageList& Inbox() { return *inbox_; }
    TMessageList& Outbox() { return *outbox_; }
    TMessageList& ArchiveMonth() { return *archiveList_; }
    /// Told, outside the lock, the index that the archive was rotated into.
    void SetOnArchiveIndexChange(std::function<void(int)> handler) { onArchiveIndexChange_ = std::move(handler); }
    void SetChangeQueue(const MsgListChangeQueue& queue);

private:
    /// What `Add` is asked to archive.
    struct Request {
        Stream& stream;
        std::string_view partnerID;
        TEDIViewMode viewMode;
        const ArchiveIdentities& identities;
        const TQueryDBOverwrite& queryOverwrite;
    };
    /// The identifications of the data from the stream's position on; none, with the reason in the log, when it is
    /// no message or cannot be read. The stream's position stays.
    std::optional<ArchiveIdentities> Identify(Stream& stream, TMessageContainer* container);
    /// With `lock` held, which it lets go while the operator is asked whether to replace an entry.
    TMsgListItem* AddLocked(std::unique_lock<ArchiveLock>& lock, const Request& request, std::optional<int>& rotatedTo);
    /// The index that the current archive was rotated into, if it was.
    std::optional<int> RotateIfDueLocked(const ArchiveLockHeld& held, std::int64_t bytes);
    void RegisterBackups();
    void StartBackup();
    void EndBackup();

    TMessageArchive archive_;
    std::unique_lock<ArchiveLock> backupHold_; ///< the archive's lock, from the start of a backup to its end
    std::unique_ptr<TMessageList> inbox_;
    std::unique_ptr<TMessageList> outbox_;
    std::unique_ptr<TMessageList> archiveList_;
    std::function<void(int)> onArchiveIndexChange_;
};

} // namespace qx5
