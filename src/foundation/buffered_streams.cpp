#include "foundation/buffered_streams.h"

#include "platform/error.h"
#include "platform/format.h"
#include "platform/scope_exit.h"

#include <algorithm>
#include <utility>

namespace qx5 {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

} // namespace

bool TBufferedReadStream::Fill(std::size_t count) {
    while (buffer_.size() - next_ < count) {
        // What is left moves to the front, and the input is read behind it into room the buffer already has.
        buffer_.erase(0, std::exchange(next_, 0));
        const std::size_t kept = buffer_.size();
        std::size_t read = 0;
        buffer_.resize(kept + kBufferSize);
        {
            // Also when the read throws, the buffer holds only what was read.
            const ScopeExit trim([&] { buffer_.resize(kept + read); });
            read = input_.ReadSome(std::span(buffer_).subspan(kept));
        }
        if (read == 0)
            return false;
    }
    return true;
}

BytesView TBufferedReadStream::Available() {
    Fill(1);
    return BytesView(buffer_).substr(next_);
}

std::size_t TBufferedReadStream::ReadSome(std::span<char> buffer) {
    const std::size_t count = Available().copy(buffer.data(), buffer.size());
    next_ += count;
    return count;
}

BytesView TBufferedReadStream::Peek(std::size_t count) {
    Fill(count);
    return BytesView(buffer_).substr(next_, count);
}

void TBufferedReadStream::Skip(std::int64_t offset) {
    const std::int64_t target = static_cast<std::int64_t>(next_) + offset;
    if (target >= 0 && target <= std::ssize(buffer_)) {
        next_ = static_cast<std::size_t>(target);
    } else if (auto* stream = dynamic_cast<Stream*>(&input_)) {
        stream->Seek(stream->Position() - std::ssize(buffer_) + target);
        buffer_.clear();
        next_ = 0;
    } else if (target < 0) {
        throw EStreamError("Cannot go back in this stream");
    } else {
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
        if (line.size() > maxLineLength_)
            throw EStreamError(Format(Tr("A line is longer than %d characters."), maxLineLength_));
    }
    if (ReadByte() == '\r' && Peek(1) == "\n")
        Skip(1);
    return line;
}

void BufferedSink::Write(BytesView data) {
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
