#pragma once

#include "jobs/files/file_coder.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/odette_machine.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qx5 {

/// The data of a file being sent (RFC 5024, 5.3.5 and 7): read and coded into DATA blocks, as many as the partner's
/// credit allows, the block after the credit made ready while the credit travels so that it leaves the moment the
/// credit is here. It owns the coder and the block in waiting; the file, the line's pool and the machine are its
/// sender's. One thread.
class OutgoingData {
public:
    /// How a step of sending data ended.
    enum class Sent {
        More,           ///< there is more to send at the next step
        AwaitingCredit, ///< the window is used up
        Complete,       ///< every block is out: the file may be closed
        Unreadable,     ///< the file cannot be read to its end (reported)
        Aborted,        ///< the session ended
    };
    /// How the file is read.
    struct Reading {
        char format = 'U';        ///< the format it is coded in
        bool compressed = false;  ///< compressed, in `format`
        std::int64_t records = 0; ///< the records before `start`, when it restarts in records
        std::int64_t start = 0;   ///< the byte where reading starts
        std::int64_t size = 0;    ///< the bytes of the file
        std::string name;         ///< for a report of a file that cannot be read
        TGPID gid = 0;
    };

    explicit OutgoingData(L3AbstractOFTPLine& line) : line_(line) {}

    /// The coder, for the buffers agreed and what the partner's record wants.
    void Prepare(const FileCoderOptions& options) { coder_ = std::make_unique<TFileCoder>(options); }
    /// Starts reading `file`; throws when it cannot be read.
    void Start(Stream& file, Reading reading);
    /// Sends the file's data as far as the credit allows.
    Sent Send(OdetteObj& machine);
    /// Drops the block in waiting.
    void Close() { nextBlock_.Reset(); }

    /// The bytes read so far, and whether all of them are out.
    std::int64_t SentBytes() const { return coder_->ActFileSize(); }
    bool AllSent() const { return coder_->Complete() && !nextBlock_; }
    /// What the end of the file announces: a compressed file counts no records.
    oftp::FileEnd End() const;

private:
    ConnectionId Conn() const { return line_.connId; }
    /// Makes the next DATA block of the file; false when the pool has no block free, or when the file cannot be
    /// read (`failed`, reported).
    bool FillNextBlock(bool& failed);

    L3AbstractOFTPLine& line_;
    std::unique_ptr<TFileCoder> coder_;
    Reading reading_;
    PooledBlock nextBlock_; ///< made ready while the partner's credit is awaited
    std::size_t nextBlockSize_ = 0;
};

} // namespace qx5
