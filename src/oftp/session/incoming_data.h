#pragma once

#include "foundation/buffered_streams.h"
#include "oftp/files/restart_files.h"
#include "oftp/line/abstract_oftp_line.h"
#include "platform/crypto.h"
#include "platform/file_stream.h"

#include <memory>
#include <optional>

namespace qx5 {

/// The data of a file being received, on disk under a hidden name until the file is whole: decoded from the DATA
/// blocks, hashed when the partner's receipt will carry a hash, and gathered into large writes. A write that fails
/// is remembered, so that the file is not acknowledged; the data goes on being counted. One thread.
class IncomingData {
public:
    /// How the records of the file arrive: as they come, or, for a variable-length file that was neither compressed
    /// nor protected, one by one, each written with a line end that the hash does not cover.
    struct Records {
        bool withLineEnds = false;
        bool ebcdic = false; ///< the line end is EBCDIC's
    };

    /// Starts a new file under `hidden`, which must not exist. Throws `EOSError` when it cannot be made.
    void Create(const Path& hidden, Records records);
    /// Takes up a parked part, moved to `hidden`, from `restartPos` on (in the record's steps). Throws when it cannot
    /// be opened or positioned.
    void Resume(const Path& hidden, const RestartRec& parked, std::int64_t restartPos, Records records);
    /// Hashes the data with `algorithm`, including a part that was taken up.
    void HashWith(HashAlgorithm algorithm);

    /// Decodes the subrecords of a DATA block; false for one that runs past the block.
    bool Decode(const DataBlock& block);
    /// Hashes and writes what `Decode` gave.
    void Store();
    /// Writes a last record that lacks its end mark as it came, and starts putting all on disk, so that the syncs of
    /// other files meanwhile find the disk busy with it; false when any write failed.
    bool Finish();
    /// Returns once what `Finish` wrote is on disk, and closes the file; false when that failed.
    bool MakeDurable();
    /// Puts what was written on disk before a part is parked; false when any write failed.
    bool SyncForPark();
    /// Closes the file; its data stays under the hidden name.
    void Close();
    /// Deletes the data.
    void Discard() const;

    bool IsOpen() const { return file_ != nullptr; }
    const Path& Data() const { return data_; }
    /// The bytes received, with those of a part taken up.
    std::int64_t Received() const { return received_; }
    bool WriteFailed() const { return writeFailed_; }
    /// The write failed because the disk is full.
    bool NoRoom() const { return noRoom_; }
    const HashSink* Hash() const { return hash_.get(); }

private:
    void Begin(const Path& hidden, Records records);
    /// Writes decoded data; a failure throws.
    void Write(BytesView data);
    /// Writes, and remembers a failure instead of throwing it.
    void WriteNoThrow(BytesView data);
    /// Writes out what is gathered; a failure throws.
    void Flush();

    Path data_;
    std::unique_ptr<TFileStreamEx> file_;
    std::optional<BufferedSink> sink_; ///< gathers the blocks into larger writes
    std::unique_ptr<HashSink> hash_;
    Records records_;
    std::int64_t received_ = 0;
    bool writeFailed_ = false;
    bool noRoom_ = false;
    Bytes decoded_;
    Bytes record_;
};

} // namespace qx5
