/*
 * Small reads and writes are gathered in memory, so that the source or sink below sees few large
 * ones. On the reading side only `Fill` takes bytes from the input, and the other methods move
 * `next_` through what it left before `end_`. The input therefore stands ahead of the reader, and
 * nothing else may read or move it meanwhile. On the writing side `Flush` has to be the last call.
 */
#include "foundation/buffered_streams.h"

#include "platform/error.h"
#include "platform/format.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qx5 {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

} // namespace

bool TBufferedReadStream::Fill(std::size_t count) {
    while (end_ - next_ < count) {
        // What is left moves to the front, and a block of the input is read behind it into room that is not cleared
        // first.
        const std::size_t kept = end_ - next_;
        if (capacity_ < kept + kBufferSize) {
            // `Peek(100000)` on an empty buffer reads up to 65536 bytes; if that block came full,
            // the capacity grows to 131072 and the next block goes behind it.
            const std::size_t capacity = std::max(kept + kBufferSize, 2 * capacity_);
            auto larger = std::make_unique_for_overwrite<char[]>(capacity);
            if (kept > 0)
                std::memcpy(larger.get(), buffer_.get() + next_, kept);
            buffer_ = std::move(larger);
            capacity_ = capacity;
        } else if (next_ > 0) {
            std::memmove(buffer_.get(), buffer_.get() + next_, kept);
        }
        // Also when the read throws, the buffer holds only what was read.
        next_ = 0;
        end_ = kept;
        const std::size_t read = input_.ReadSome(std::span(buffer_.get() + end_, kBufferSize));
        end_ += read;
        if (read == 0)
            return false;
    }
    return true;
}

BytesView TBufferedReadStream::Available() {
    Fill(1);
    return {buffer_.get() + next_, end_ - next_};
}

std::size_t TBufferedReadStream::ReadSome(std::span<char> buffer) {
    const std::size_t count = Available().copy(buffer.data(), buffer.size());
    next_ += count;
    return count;
}

BytesView TBufferedReadStream::Peek(std::size_t count) {
    Fill(count);
    return {buffer_.get() + next_, std::min(count, end_ - next_)};
}

void TBufferedReadStream::Skip(std::int64_t offset) {
    const std::int64_t target = static_cast<std::int64_t>(next_) + offset;
    if (target >= 0 && target <= static_cast<std::int64_t>(end_)) {
        next_ = static_cast<std::size_t>(target);
    } else if (auto* stream = dynamic_cast<Stream*>(&input_)) {
        // The input stands at the end of the buffer, so `Position() - end_` is where the buffer
        // begins. With 100 bytes buffered, `next_` 40 and the input at 1100, `Skip(100)` has
        // target 140 and seeks to 1140.
        stream->Seek(stream->Position() - static_cast<std::int64_t>(end_) + target);
        next_ = end_ = 0;
    } else if (target < 0) {
        throw EStreamError("Cannot go back in this stream");
    } else {
        // Without seeking, the bytes are read and dropped block by block. An offset beyond the end
        // stops there without an error.
        for (std::int64_t step; offset > 0 && (step = std::min(offset, std::ssize(Available()))) > 0; offset -= step)
            next_ += static_cast<std::size_t>(step);
    }
}

std::optional<Bytes> TTextStream::ReadLn() {
    if (AtEnd())
        return std::nullopt;
    Bytes line;
    for (bool ended = false; !ended && !AtEnd();) {
        const BytesView data = Available();
        const auto end = std::ranges::find_if(data, [](char c) { return c == '\r' || c == '\n'; });
        ended = end != data.end();
        line.append(data.begin(), end);
        Skip(end - data.begin());
        // Checked after each block, so input without line ends cannot fill the memory.
        if (line.size() > maxLineLength_)
            throw EStreamError(Format(Tr("A line is longer than %d characters."), maxLineLength_));
    }
    // `Peek` reads on when CR was the last buffered byte, so a CR LF split between two blocks
    // still counts as one line end.
    if (ReadByte() == '\r' && Peek(1) == "\n")
        Skip(1);
    return line;
}

void BufferedSink::Write(BytesView data) {
    // Earlier bytes must go out before a large write that bypasses the buffer. With 40 KiB held,
    // 30 KiB more flushes the 40 and keeps the 30.
    if (buffer_.size() + data.size() > kBufferSize)
        Flush();
    if (data.size() >= kBufferSize)
        output_.Write(data);
    else
        buffer_ += data;
}

void BufferedSink::Flush() {
    if (!buffer_.empty())
        output_.Write(buffer_);
    buffer_.clear();
}

} // namespace qx5
