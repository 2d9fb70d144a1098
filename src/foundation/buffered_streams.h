#pragma once

#include "platform/stream.h"

#include <memory>
#include <optional>

namespace qx5 {

/// Reads another source in large blocks, for callers that take little at a time.
class TBufferedReadStream : public Source {
public:
    explicit TBufferedReadStream(Source& input) : input_(input) {}

    std::size_t ReadSome(std::span<char> buffer) override;
    /// The next byte; none at the end.
    std::optional<char> ReadByte() { return next_ < end_ || Fill(1) ? std::optional(buffer_[next_++]) : std::nullopt; }
    /// The next `count` bytes, or fewer at the end, without taking them. Valid until the next call.
    BytesView Peek(std::size_t count);
    bool AtEnd() { return !Fill(1); }
    /// Moves by `offset` from the current position. Going back needs a `Stream` below.
    void Skip(std::int64_t offset);

protected:
    /// What is buffered, after reading more when nothing is; empty at the end.
    BytesView Available();

private:
    bool Fill(std::size_t count);

    Source& input_;
    std::unique_ptr<char[]> buffer_; ///< `capacity_` bytes, not cleared: those from `next_` to `end_` are read
    std::size_t capacity_ = 0;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

/// Reads lines that end with CR LF, LF or CR.
class TTextStream final : public TBufferedReadStream {
public:
    explicit TTextStream(Source& input, std::size_t maxLineLength = 16 * 1024 * 1024)
        : TBufferedReadStream(input), maxLineLength_(maxLineLength) {}

    /// The next line without its end; none after the last. One that is too long throws `EStreamError`.
    std::optional<Bytes> ReadLn();

private:
    std::size_t maxLineLength_;
};

/// Collects small writes into large ones. What is not flushed is lost: a destructor could not report a failure.
class BufferedSink final : public Sink {
public:
    explicit BufferedSink(Sink& output) : output_(output) {}

    void Write(BytesView data) override;
    void Flush();

private:
    Sink& output_;
    Bytes buffer_;
};

} // namespace qx5
