#pragma once

#include "common/trace/trace_writers.h"
#include "oftp/line/abstract_oftp_line.h"
#include "platform/net/tcp_socket.h"

#include <array>
#include <functional>
#include <span>
#include <vector>

namespace qx5 {

/// Reads the Stream Transmission Buffers of a stream line (a 4-byte header, then the command; RFC 5024, 10.2) into
/// blocks of the line's pool, one command each, however the bytes fall into reads. It owns the block being read and
/// the complete one that waits for the session, and lets both go when the connection closes.
class StreamReceiver {
public:
    static constexpr std::size_t kHeaderSize = 4;
    /// The largest command accepted; a longer one is refused and the connection closed.
    static constexpr std::int32_t kMaxCommandSize = 10000;

    using ReadBytes = std::function<SocketTransfer(std::span<std::uint8_t>)>;
    using TakeBlock = std::function<PooledBlock()>;

    enum class Outcome {
        partial,   ///< the bytes read so far are not yet a whole command
        command,   ///< a command is complete and waits for `TakeCommand`
        drained,   ///< the stream has nothing more just now
        noBlock,   ///< the pool had no block for the next command
        closed,    ///< the peer has closed its side
        failed,    ///< a read failed with `error`
        oversized, ///< the header counts more than `kMaxCommandSize` bytes, or none
    };
    struct Result {
        Outcome outcome;
        int error = 0;
    };

    /// `trace` is the line's, which keeps what a failed read had got.
    explicit StreamReceiver(const ODbgTCPIP& trace) : trace_(trace) {}

    /// Reads at most once from the stream towards the next command; its block is taken as it begins.
    Result Read(const ReadBytes& read, const TakeBlock& take);
    /// A command is being read: its block is taken.
    bool Receiving() const { return static_cast<bool>(current_); }
    /// A complete command waits.
    bool CommandWaiting() const { return static_cast<bool>(complete_); }
    /// The complete command, or none.
    PooledBlock TakeCommand() { return std::move(complete_); }
    /// The bytes of the command being read so far; empty while its header is read.
    std::span<const std::uint8_t> CommandSoFar() const;
    /// Forgets what was read: the blocks go back to the pool.
    void Clear();

private:
    Result ReadHeader(const ReadBytes& read);
    Result ReadCommand(const ReadBytes& read);

    const ODbgTCPIP& trace_;
    PooledBlock current_;
    PooledBlock complete_;
    std::size_t received_ = 0; ///< bytes of the command in `current_`
    std::array<std::uint8_t, kHeaderSize> header_{};
    std::size_t headerFilled_ = 0;
};

/// Reads a socket ahead of what is asked for, so that the header and the command of each block, and the blocks that
/// came together, cost one read of the socket rather than two for each.
class SocketReadAhead {
public:
    SocketTransfer Receive(TcpSocket& socket, std::span<std::uint8_t> room);
    /// Bytes that the socket gave and nobody has taken yet, which the socket no longer signals.
    bool Buffered() const { return from_ < to_; }
    /// Every byte is taken, and the last read of the socket found fewer than it had room for: the socket held no
    /// more then, so that another read now would most likely find nothing, and `poll` tells when more comes.
    bool Drained() const { return from_ == to_ && lastReadShort_; }
    void Clear() {
        from_ = to_ = 0;
        lastReadShort_ = false;
    }

private:
    /// What the socket gave beyond the bytes asked for, from `from_` to `to_`.
    std::vector<std::uint8_t> buffer_;
    std::size_t from_ = 0;
    std::size_t to_ = 0;
    bool lastReadShort_ = false;
};

/// Two upper-case hex digits per byte, each followed by a blank.
std::string MemToHex(std::span<const std::uint8_t> bytes);

} // namespace qx5
