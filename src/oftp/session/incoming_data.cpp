/*
 * Turns DATA blocks into a file on disk while the line keeps receiving. Create, Adopt or Resume
 * opens the file, and HashWith follows where a hash is wanted. Each block then goes through
 * Decode, which gathers bytes in `decoded_`, and Store, which hashes them and hands full buffers
 * to the write lane. A reception ends with Finish and MakeDurable, or with SyncForPark for a part.
 * Failures on the lane are kept under `behindMutex_` and surface on the session's thread when it
 * waits for the writes.
 */
#include "oftp/session/incoming_data.h"

#include "oftp/protocol/data_decoder.h"
#include "platform/error.h"
#include "platform/files.h"

namespace qx5 {

IncomingData::IncomingData() : IncomingData(MidFileSyncs{}) {}

void IncomingData::Begin(const Path& hidden, Records records) {
    // Comes first because it waits for the writes of the former file, which still use `file_` and
    // `written_`.
    Close();
    // A hash does not carry over to the next file, so HashWith has to be called after the file is
    // opened.
    hash_.reset();
    data_ = hidden;
    records_ = records;
    received_ = 0;
    written_ = 0;
    writeFailed_ = false;
    noRoom_ = false;
    decoded_.clear();
    blockDecoded_ = 0;
    record_.clear();
    const std::lock_guard lock(behindMutex_);
    writeBehindFailure_ = nullptr;
}

void IncomingData::Create(const Path& hidden, Records records) {
    Begin(hidden, records);
    file_ = std::make_unique<TFileStreamEx>(data_, FileMode::CreateNew);
}

void IncomingData::Adopt(const Path& hidden, Records records) {
    Begin(hidden, records);
    file_ = std::make_unique<TFileStreamEx>(data_, FileMode::ReadWrite);
}

void IncomingData::Resume(const Path& hidden, const RestartRec& parked, std::int64_t restartPos, Records records) {
    Begin(hidden, records);
    try {
        file_ = std::make_unique<TFileStreamEx>(data_, FileMode::ReadWrite);
        MoveToRestartPos(parked, *file_, restartPos);
    } catch (const std::exception&) {
        // Closed before the throw, so that IsOpen does not report a file that stands at the wrong
        // position.
        file_.reset();
        throw;
    }
    // The restart position counts steps, not bytes: position 3 with a step of 1024 gives 3072
    // bytes already received.
    received_ = restartPos * parked.StepSize();
    written_ = received_;
}

void IncomingData::HashWith(HashAlgorithm algorithm) {
    hash_ = std::make_unique<HashSink>(algorithm);
    if (!file_)
        return;
    // The partner's receipt covers the whole file: the part kept from the broken session counts too.
    std::string buffer(64 * 1024, '\0');
    // Reads back what is on disk up to `received_`, so it has to run before the first Decode,
    // which raises that count ahead of the writes. For a new file the count is 0 and nothing is
    // read.
    for (std::int64_t at = 0; at < received_;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(buffer.size(), received_ - at));
        const std::size_t got = file_->ReadAt(at, std::span<char>(buffer.data(), want));
        if (got == 0)
            break;
        hash_->Write(BytesView(buffer.data(), got));
        at += static_cast<std::int64_t>(got);
    }
}

bool IncomingData::Decode(const DataBlock& block) {
    // Store hashes from this mark on, so each Decode needs its Store before the next one.
    blockDecoded_ = decoded_.size();
    return oftp::DecodeDataBlock(block.Data(), [this](BytesView bytes, bool endOfRecord) {
        // Counts bytes as sent, without line ends: a record of 80 bytes adds 80 here but 82 to
        // `decoded_`.
        received_ += static_cast<std::int64_t>(bytes.size());
        if (!records_.withLineEnds) {
            decoded_ += bytes;
            return;
        }
        // Each record is written with a line end, which the hash does not cover: it was not sent.
        record_ += bytes;
        // A record may go on in the next block, so its beginning waits in `record_` until the end
        // mark comes.
        if (!endOfRecord)
            return;
        if (hash_)
            hash_->Write(record_);
        decoded_ += record_;
        decoded_ += records_.ebcdic ? std::string_view("\r\x25") : std::string_view("\r\n");
        record_.clear();
    });
}

void IncomingData::Store() {
    // Files with line ends were hashed record by record in Decode. The hash comes before the check
    // for failures, so it covers the data dropped below as well.
    if (!records_.withLineEnds && hash_)
        hash_->Write(BytesView(decoded_).substr(blockDecoded_));
    if (writeFailed_ || !file_ || WriteBehindFailed())
        decoded_.clear();
    else if (decoded_.size() >= kGathered)
        WriteBehind();
}

void IncomingData::WriteBehind() {
    // Limits the memory in use when the disk is slower than the line: with four writes pending,
    // the line waits for the oldest.
    if (writing_.size() >= kMostWriting) {
        writes_.Wait(writing_.front());
        writing_.pop_front();
    }
    try {
        writing_.push_back(writes_.Queue([this, data = std::move(decoded_)]() mutable {
            std::exception_ptr failure;
            try {
                Write(data);
            } catch (...) {
                // Kept rather than let out of the task, as the session learns of it through
                // WriteBehindFailed and WaitForWrites.
                failure = std::current_exception();
            }
            const std::lock_guard lock(behindMutex_);
            if (failure && !writeBehindFailure_)
                writeBehindFailure_ = failure;
            // One that a long record or a well compressed block made larger goes.
            if (data.capacity() <= 2 * kGathered)
                writtenBuffers_.push_back(std::move(data));
        }));
    } catch (const std::exception& error) {
        // No thread to write on.
        NoteFailure(error);
    }
    decoded_.clear();
    decoded_ = WrittenBuffer();
}

Bytes IncomingData::WrittenBuffer() {
    Bytes buffer;
    {
        const std::lock_guard lock(behindMutex_);
        if (!writtenBuffers_.empty()) {
            buffer = std::move(writtenBuffers_.back());
            writtenBuffers_.pop_back();
        }
    }
    buffer.clear();
    // Twice the threshold, because the last block takes the buffer past 64 KB before it is handed
    // over; up to 128 KB it need not grow.
    buffer.reserve(2 * kGathered);
    return buffer;
}

void IncomingData::WaitForWrites() {
    writes_.WaitAll();
    writing_.clear();
    const std::lock_guard lock(behindMutex_);
    // Thrown on the session's thread, where Finish and SyncForPark catch it. The failure stays
    // noted until Begin, so a later wait throws it again.
    if (writeBehindFailure_)
        std::rethrow_exception(writeBehindFailure_);
}

bool IncomingData::WriteBehindFailed() const {
    const std::lock_guard lock(behindMutex_);
    return writeBehindFailure_ != nullptr;
}

void IncomingData::StoreHeld() {
    for (PooledBlock& block : held_) {
        Decode(*block);
        // Given back before Store, which may wait for the disk; the decoded bytes are copies by
        // then.
        block.Reset();
        Store();
    }
    held_.clear();
}

void IncomingData::Write(BytesView data) {
    // Runs on the write lane, or in Flush once the lane is idle, so `written_` needs no lock. The
    // mid-file sync gets the counts before and after the write.
    const std::int64_t before = written_;
    file_->Write(data);
    written_ += static_cast<std::int64_t>(data.size());
    midSync_.Written(*file_, before, written_);
}

void IncomingData::Flush() {
    // The rest must follow the queued writes in the file, and only after them may this thread
    // touch it.
    WaitForWrites();
    if (!decoded_.empty())
        Write(decoded_);
    decoded_.clear();
}

void IncomingData::NoteFailure(const std::exception& error) {
    writeFailed_ = true;
    noRoom_ = IsOutOfSpace(error);
}

bool IncomingData::Finish() {
    // Before the look at `record_`, because a held block may complete that record or begin
    // another.
    StoreHeld();
    if (records_.withLineEnds && !record_.empty() && !writeFailed_) {
        // The last record lacks its end mark: it is kept as it came.
        if (hash_)
            hash_->Write(record_);
        decoded_ += record_;
        record_.clear();
    }
    try {
        if (!writeFailed_) {
            Flush();
            file_->StartWriteBack();
        }
    } catch (const std::exception& error) {
        NoteFailure(error);
    }
    // Only a failed file is closed here; a good one stays open for the sync in MakeDurable.
    if (writeFailed_)
        Close();
    return !writeFailed_;
}

bool IncomingData::MakeDurable() {
    try {
        // Skipped after a failed write or when the file is closed already; the result then comes
        // from `writeFailed_` alone.
        if (!writeFailed_ && file_)
            file_->Sync();
    } catch (const std::exception& error) {
        NoteFailure(error);
    }
    Close();
    return !writeFailed_;
}

bool IncomingData::SyncForPark() {
    // Held blocks were received, so they become part of what is parked instead of being dropped by
    // Close.
    StoreHeld();
    try {
        if (!writeFailed_) {
            Flush();
            file_->Sync();
        }
    } catch (const std::exception&) {
        writeFailed_ = true;
    }
    Close();
    return !writeFailed_;
}

void IncomingData::Close() {
    // What was handed to a write behind the line is written, as a part that breaks off keeps what came.
    writes_.WaitAll();
    writing_.clear();
    {
        const std::lock_guard lock(behindMutex_);
        writtenBuffers_.clear();
    }
    // The mid-file sync works on this file too, so it is released before the file is closed. Bytes
    // still in `decoded_` are dropped: callers that want them on disk flush first.
    midSync_.Release();
    held_.clear();
    decoded_.clear();
    file_.reset();
}

void IncomingData::Discard() const {
    // The path outlives Close, so the data can still be deleted after the file is closed.
    DeleteFile(data_);
}

} // namespace qx5
