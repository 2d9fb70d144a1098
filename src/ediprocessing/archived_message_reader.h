#pragma once

#include "ediprocessing/message_archive.h"

namespace qx5 {

/// Reads messages back out of the message archive, under its lock: one record's data, or many messages in the
/// archive's order a batch at a time, so that storing goes on between the batches.
class ArchivedMessageReader {
public:
    explicit ArchivedMessageReader(TMessageArchive& archive) : archive_(archive) {}

    /// See `TMessageArchive::GetMessageFromDB`.
    bool GetMessageFromDB(int dbIndex, RecNo record, int msgIndex, Stream& target);
    /// See `TMessageArchive::ReadMessages`.
    void ReadMessages(std::span<const ArchiveMessageRef> messages, const ArchiveMessageVisitor& visit);

private:
    struct Batch;
    void ReadBatch(std::span<const ArchiveMessageRef> messages, Batch& batch);

    TMessageArchive& archive_;
};

} // namespace qx5
