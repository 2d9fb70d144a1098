#pragma once

#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/oftp_commands.h"

#include <functional>
#include <optional>

namespace qx5::oftp {

/// The machine's side of its line: commands go out in blocks of the line's pool, and each step reads at most one.
/// It remembers a command that found no block free, so that the step that wanted to send it can end the session.
class MachineLink {
public:
    explicit MachineLink(L3AbstractOFTPLine& line) : line_(line) {}

    /// A received command, in its block, which goes back to the pool unless the session takes it.
    class Received {
    public:
        explicit Received(PooledBlock block) : block_(std::move(block)) {}
        Command Data() const { return block_ ? block_->Data() : Command{}; }
        char Id() const { return Data().empty() ? '\0' : static_cast<char>(Data()[0]); }
        PooledBlock Release() { return std::move(block_); }
        /// Gives the block back to the pool before the step sends, when what it needs of the command is read.
        void Free() { block_.Reset(); }

    private:
        PooledBlock block_;
    };

    /// What one line step brought.
    enum class Heard {
        Nothing,      ///< the line stepped, and no command is complete
        Busy,         ///< the line is busy
        Command,      ///< a command arrived
        Disconnected, ///< the partner or the line hung up
        Failed,       ///< the line reports a failure
    };
    struct Arrival {
        Heard heard = Heard::Nothing;
        std::optional<Received> command; ///< with `Heard::Command`
    };

    /// One line step. Throws `EOftpCommandError` for a command without a single byte.
    Arrival Read();

    /// Builds a command in a block of the pool and queues it. False, and noted, when no block is free.
    bool Send(const std::function<std::size_t(Room)>& build);
    /// Queues a whole command made elsewhere.
    void SendCommand(std::string_view command);
    void SendSimple(char identifier);
    void SendESID(char level, EsidReason reason, std::string_view text);
    /// Queues a DATA command that the session built; false when the line failed with it.
    bool SendData(PooledBlock block, std::size_t size);
    /// Whether a command of this step found no block, which is then forgotten.
    bool TakeUnsent() { return std::exchange(unsent_, false); }
    /// Whether the line failed with a command of this step, which is then forgotten.
    bool TakeBroken() { return std::exchange(broken_, false); }

    bool Failed() const { return line_.Outcome().Failed(); }
    /// Marks the line as out of blocks, the failure that a command which found none ends the session with.
    void FailForWantOfBlocks();

    L3AbstractOFTPLine& Line() { return line_; }
    const L3AbstractOFTPLine& Line() const { return line_; }

private:
    L3AbstractOFTPLine& line_;
    bool unsent_ = false;
    bool broken_ = false;
};

} // namespace qx5::oftp
