#pragma once

#include "platform/ansi_string.h"
#include "platform/stream.h"

#include <memory>

namespace qx5 {

/// Reads a stream's characters by position, through a window. The size is that of the stream when this was made.
/// Loading the window leaves the stream's own position alone.
class TIndexedStream {
public:
    explicit TIndexedStream(Stream& stream) : stream_(stream), size_(stream.Size()) {}
    explicit TIndexedStream(std::unique_ptr<Stream> stream) : TIndexedStream(*stream) { owned_ = std::move(stream); }

    std::int64_t Size() const { return size_; }
    Stream& Inner() const { return stream_; }

    /// Throws `EStreamError` for a position outside the stream.
    char GetChar(std::int64_t index) {
        if (index < windowStart_ || index - windowStart_ >= std::ssize(window_))
            UpdateBuffer(index);
        return window_[static_cast<std::size_t>(index - windowStart_)];
    }

    /// Whether `text` stands at `index`.
    bool Equals(AnsiView text, std::int64_t index);
    /// Up to `count` characters from `index`; none for a position outside the stream.
    AnsiString Copy(std::int64_t count, std::int64_t index);
    /// Loads the window around `index`.
    void UpdateBuffer(std::int64_t index);

private:
    Stream& stream_;
    std::unique_ptr<Stream> owned_;
    std::int64_t size_;
    std::int64_t windowStart_ = 0;
    Bytes window_;
};

} // namespace qx5
