#pragma once

#include "jobs/files/file_coder.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/odette_machine.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace qx5 {

/// The data of a file being sent (RFC 5024, 5.3.5 and 7): read and coded into DATA blocks, as many as the partner's
/// credit allows. While the credit travels the next window is coded (`CodeAhead`, as far as `kMostReady` blocks), so
/// that it leaves the moment the credit is here. It owns the coder and the blocks in waiting; the file, the line's pool
/// and the machine are its sender's. One thread.
class OutgoingData {
public:
    /// How a step of sending data ended.
    struct Sent {
        enum class What {
            More,           ///< there is more to send at the next step
            AwaitingCredit, ///< the window is used up
            Complete,       ///< every block is out: the file may be closed
            Unreadable,     ///< the file cannot be read to its end (reported)
            Aborted,        ///< the session ended
        } what = What::More;
        std::optional<oftp::SessionEnd> end; ///< `Aborted`: how, as the machine told it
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

    /// The most blocks coded ahead while the credit travels: a quarter of the line's pool, so that reading and the
    /// commands in between always find a block.
    static constexpr std::size_t kMostReady = L3AbstractOFTPLine::kPoolSize / 4;

    explicit OutgoingData(L3AbstractOFTPLine& line) : line_(line) {}

    /// The coder, for the buffers agreed and what the partner's record wants.
    void Prepare(const FileCoderOptions& options) { coder_ = std::make_unique<TFileCoder>(options); }
    /// Starts reading `file`; throws when it cannot be read.
    void Start(Stream& file, Reading reading);
    /// Sends the file's data as far as the credit allows.
    Sent Send(OdetteObj& machine);
    /// Codes the blocks of the next window, at most `credit` of them, while the window sent awaits the partner's
    /// credit; false when the file cannot be read (reported).
    bool CodeAhead(int credit);
    /// Whether `CodeAhead` has something to do.
    bool MayCodeAhead() const { return !coder_->Complete() && ready_.size() < kMostReady; }
    /// Drops the blocks in waiting.
    void Close() { ready_.clear(); }

    /// The bytes read for the blocks sent and the next one, and whether all of them are out.
    std::int64_t SentBytes() const { return ready_.empty() ? coder_->ActFileSize() : ready_.front().readTo; }
    bool AllSent() const { return coder_->Complete() && ready_.empty(); }
    /// What the end of the file announces: a compressed file counts no records.
    oftp::FileEnd End() const;

private:
    ConnectionId Conn() const { return line_.ConnId(); }
    /// A DATA block coded and waiting to be sent.
    struct Ready {
        PooledBlock block;
        std::size_t size = 0;
        std::int64_t readTo = 0; ///< the bytes of the file read once it was coded
    };

    /// Codes the next DATA block of the file and queues it; false when the pool has no block free, or when the file
    /// cannot be read (`failed`, reported).
    bool FillNextBlock(bool& failed);

    L3AbstractOFTPLine& line_;
    std::unique_ptr<TFileCoder> coder_;
    Reading reading_;
    std::deque<Ready> ready_; ///< coded while the partner's credit is awaited, in the order they leave
};

} // namespace qx5
