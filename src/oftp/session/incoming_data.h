#pragma once

#include "foundation/task_lane.h"
#include "oftp/files/restart_files.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/session/mid_file_sync.h"
#include "platform/crypto.h"
#include "platform/file_stream.h"

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace qx5 {

/// The data of a file being received, on disk under a hidden name until the file is whole: decoded from the DATA
/// blocks, hashed when the partner's receipt will carry a hash, and gathered into large writes. The large writes go
/// on a thread of the reception's own (`TaskLane`), at most `kMostWriting` at a time, so that the line goes on taking
/// the partner's windows while the disk takes them; each end of the file, and a part parked, waits for them. A write
/// that fails is remembered, so that the file is not acknowledged; the data goes on being counted. Blocks of a window
/// may be held and written together after the credit for the next one has left. While a large file comes in, the part
/// written so far is synced beside the session (`MidFileSync`). One thread uses it.
class IncomingData {
public:
    /// The most DATA blocks held at once: a quarter of the line's pool, so that the line always finds blocks for
    /// the commands that follow.
    static constexpr std::size_t kMostHeld = L3AbstractOFTPLine::kPoolSize / 4;

    /// How the records of the file arrive: as they come, or, for a variable-length file that was neither compressed
    /// nor protected, one by one, each written with a line end that the hash does not cover.
    struct Records {
        bool withLineEnds = false;
        bool ebcdic = false; ///< the line end is EBCDIC's
    };

    /// Where, and after how many bytes each, the part written so far is synced beside the session.
    using MidFileSyncs = MidFileSync::Settings;

    /// Gathered writes that may wait for the disk at once; the next waits for the oldest.
    static constexpr std::size_t kMostWriting = 4;

    IncomingData();
    explicit IncomingData(MidFileSyncs midSyncs) : midSync_(midSyncs) {}
    /// The writes behind the line hold this object.
    IncomingData(const IncomingData&) = delete;
    IncomingData& operator=(const IncomingData&) = delete;

    /// Starts a new file under `hidden`, which must not exist. Throws `EOSError` when it cannot be made.
    void Create(const Path& hidden, Records records);
    /// Starts a new file under `hidden`, an empty file that this reception made for it. Throws `EOSError` when it
    /// cannot be opened.
    void Adopt(const Path& hidden, Records records);
    /// Takes up a parked part, moved to `hidden`, from `restartPos` on (in the record's steps). Throws when it cannot
    /// be opened or positioned.
    void Resume(const Path& hidden, const RestartRec& parked, std::int64_t restartPos, Records records);
    /// Hashes the data with `algorithm`, including a part that was taken up.
    void HashWith(HashAlgorithm algorithm);

    /// Decodes the subrecords of a DATA block; false for one that runs past the block.
    bool Decode(const DataBlock& block);
    /// Hashes and writes what `Decode` gave.
    void Store();
    /// Keeps a DATA block whose subrecords fit it (`oftp::SubrecordsFit`) until `StoreHeld`, so that the partner's
    /// next window can travel while this one is decoded and written.
    void Hold(PooledBlock block) { held_.push_back(std::move(block)); }
    bool Holds() const { return !held_.empty(); }
    /// As many blocks are held as may be.
    bool HeldFull() const { return held_.size() >= kMostHeld; }
    /// Decodes, hashes and writes the blocks held, in the order they came; each goes back to the pool.
    void StoreHeld();
    /// Writes the blocks held and a last record that lacks its end mark as it came, and starts putting all on disk,
    /// so that the syncs of other files meanwhile find the disk busy with it; false when any write failed.
    bool Finish();
    /// Returns once what `Finish` wrote is on disk, and closes the file; false when that failed.
    bool MakeDurable();
    /// Writes the blocks held and puts all on disk before a part is parked; false when any write failed.
    bool SyncForPark();
    /// Closes the file; its data stays under the hidden name, and blocks still held are dropped.
    void Close();
    /// Deletes the data.
    void Discard() const;

    bool IsOpen() const { return file_ != nullptr; }
    const Path& Data() const { return data_; }
    /// The bytes received, with those of a part taken up; held blocks count once they are stored.
    std::int64_t Received() const { return received_; }
    bool WriteFailed() const { return writeFailed_; }
    /// The write failed because the disk is full.
    bool NoRoom() const { return noRoom_; }
    const HashSink* Hash() const { return hash_.get(); }

private:
    void Begin(const Path& hidden, Records records);
    /// Writes decoded data, behind the line or once the writes behind it are done; a failure throws.
    void Write(BytesView data);
    /// Hands what is gathered to a write behind the line.
    void WriteBehind();
    /// An empty buffer for the next gathering, one that a write behind the line is done with where there is one.
    Bytes WrittenBuffer();
    /// Waits for the writes behind the line; throws the failure of one that failed.
    void WaitForWrites();
    /// A write behind the line has failed: what is handed over after it is dropped.
    bool WriteBehindFailed() const;
    /// Waits for the writes behind the line, then writes out what is gathered; a failure throws.
    void Flush();
    /// Notes the failure of a write.
    void NoteFailure(const std::exception& error);
    /// The decoded data is gathered into writes of about this size.
    static constexpr std::size_t kGathered = 64 * 1024;

    MidFileSync midSync_;
    Path data_;
    std::unique_ptr<TFileStreamEx> file_;
    std::unique_ptr<HashSink> hash_;
    Records records_;
    std::int64_t received_ = 0;
    std::int64_t written_ = 0; ///< of the file's bytes, on the thread that writes them
    bool writeFailed_ = false;
    bool noRoom_ = false;
    Bytes decoded_;                ///< decoded and not yet written: blocks are gathered into larger writes
    std::size_t blockDecoded_ = 0; ///< where the last block decoded begins in `decoded_`
    Bytes record_;
    std::vector<PooledBlock> held_;        ///< DATA blocks to be decoded and written, in the order they came
    std::deque<TaskLane::Ticket> writing_; ///< the writes behind the line that may not be done, oldest first
    /// Over the two below, which the line and the writes behind it reach at the same time; what else those writes
    /// touch, the line touches only once they are done.
    mutable std::mutex behindMutex_;
    std::exception_ptr writeBehindFailure_; ///< of the first write behind the line that failed, for this file
    /// The buffers of the gathered writes done, kept for the next gatherings of the file: a fresh buffer for each
    /// costs the line the memory's first touch.
    std::vector<Bytes> writtenBuffers_;
    /// Where the large writes run; last, so that they are done before the file closes.
    TaskLane writes_;
};

} // namespace qx5
