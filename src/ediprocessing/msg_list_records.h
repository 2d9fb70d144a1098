#pragma once

#include "ediprocessing/message_archive.h"
#include "ediprocessing/msg_list_item.h"

#include <memory>

namespace qx5 {

/// The archive records behind a list's entries (`MessageLog.dbf` and its rotated copies): an entry is read from its
/// record with the chain of its children, and its states are written back. It keeps the table of one archive index
/// open between calls. Every step runs under the archive's lock, which the list holds for it.
class MsgListRecords {
public:
    explicit MsgListRecords(TMessageArchive& archive) : archive_(archive) {}

    /// The entry of a record, with its children; null when the record is missing or deleted, and, with an error in
    /// the log, for an interchange of the old layout. Throws when the table cannot be read.
    std::unique_ptr<TMsgListItem> ReadEntry(const ArchiveLockHeld& held, int dbIndex, RecNo record,
                                            TEDIViewMode viewMode);
    /// Writes the states of an entry and its children into their records; a failure is logged.
    void WriteStates(const ArchiveLockHeld& held, const TMsgListItem& item);
    /// Lets go of the table, before the archive is rotated.
    void Release(const ArchiveLockHeld& held);

private:
    /// Opens the table of `dbIndex` if need be and loads the record; false when it is not there or deleted.
    bool Select(const ArchiveLockHeld& held, int dbIndex, RecNo record);
    void ReadFields(TMsgListItem& item) const;
    void WriteFields(const TMsgListItem& item);

    TMessageArchive& archive_;
    std::unique_ptr<TDataBase> table_;
    int dbIndex_ = -1;
};

} // namespace qx5
