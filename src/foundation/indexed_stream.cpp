#include "foundation/indexed_stream.h"

#include "platform/error.h"
#include "platform/position_keeper.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr std::int64_t kWindowSize = 16 * 1024;
/// Parsers mostly go forward, and look back a little.
constexpr std::int64_t kLookBack = 1024;

} // namespace

void TIndexedStream::UpdateBuffer(std::int64_t index) {
    if (index < 0 || index >= size_)
        throw EStreamError("Index out of bounds");
    const std::int64_t start = std::max<std::int64_t>(index - kLookBack, 0);
    Bytes window(static_cast<std::size_t>(std::min(kWindowSize, size_ - start)), '\0');
    const PositionKeeper keeper(stream_);
    stream_.Seek(start);
    stream_.ReadExactly(window);
    window_ = std::move(window);
    windowStart_ = start;
}

bool TIndexedStream::Equals(AnsiView text, std::int64_t index) {
    if (index < 0 || std::ssize(text) > size_ - index)
        return false;
    return std::ranges::all_of(text, [&](char c) { return GetChar(index++) == c; });
}

AnsiString TIndexedStream::Copy(std::int64_t count, std::int64_t index) {
    AnsiString text;
    if (index < 0)
        return text;
    for (count = std::min(count, size_ - index); std::ssize(text) < count;) {
        const std::int64_t position = index + std::ssize(text);
        GetChar(position);
        text += AsAnsi(window_).substr(static_cast<std::size_t>(position - windowStart_),
                                       static_cast<std::size_t>(count) - text.size());
    }
    return text;
}

} // namespace qx5
