/*
 * Builds whole reads, copies and an in-memory stream on ReadSome, which may deliver less than
 * asked before the end. Read therefore loops until the buffer is full or a count of 0 comes, and
 * ReadExactly and ReadUpTo take a short result from it as the end.
 */
#include "platform/stream.h"

#include "platform/error.h"
#include "platform/format.h"

#include <algorithm>
#include <memory>

namespace qx5 {
namespace {

std::size_t CheckedOffset(std::int64_t offset) {
    if (offset < 0)
        throw EStreamError(Format(TrCommon("Invalid stream position %d"), offset));
    return static_cast<std::size_t>(offset);
}

} // namespace

std::size_t Source::Read(std::span<char> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const std::size_t count = ReadSome(buffer.subspan(filled));
        if (count == 0)
            break;
        filled += count;
    }
    return filled;
}

void Source::ReadExactly(std::span<char> buffer) {
    if (Read(buffer) != buffer.size())
        throw EStreamError(TrCommon("Unexpected end of data"));
}

Bytes Source::ReadUpTo(std::size_t limit) {
    constexpr std::size_t kFirstStep = 4096;
    Bytes data;
    while (data.size() < limit) {
        const std::size_t filled = data.size();
        // The steps are 4096, 4096, 8192, 16384 and so on, so the data doubles until 128 KiB are
        // added each time.
        const std::size_t step = std::min(limit - filled, std::clamp(filled, kFirstStep, kStreamBlockSize));
        data.resize(filled + step);
        const std::size_t count = Read(std::span(data).subspan(filled));
        data.resize(filled + count);
        if (count < step)
            break;
    }
    return data;
}

std::size_t MemoryStream::ReadSome(std::span<char> buffer) {
    if (position_ >= data_.size())
        return 0;
    const std::size_t count = data_.copy(buffer.data(), buffer.size(), position_);
    position_ += count;
    return count;
}

void MemoryStream::Write(BytesView data) {
    // string::replace throws for a position past the end, so a gap left by Seek is first filled
    // with zeros. Writing "XYZ" at position 4 of "abcdef" gives "abcdXYZ" and position 7.
    if (position_ > data_.size())
        data_.resize(position_);
    data_.replace(position_, data.size(), data);
    position_ += data.size();
}

void MemoryStream::Seek(std::int64_t position) {
    position_ = CheckedOffset(position);
}

void MemoryStream::SetSize(std::int64_t size) {
    data_.resize(CheckedOffset(size));
}

Bytes ReadRest(Stream& stream) {
    const std::int64_t left = stream.Size() - stream.Position();
    // A reported size of 0 does not prove that nothing can be read, so the stream is read until it
    // ends.
    if (left <= 0)
        return stream.ReadAll();
    Bytes data(static_cast<std::size_t>(left), '\0');
    data.resize(stream.Read(data));
    if (data.size() == static_cast<std::size_t>(left))
        data += stream.ReadAll(); // grown meanwhile
    return data;
}

std::int64_t CopyStream(Source& from, Sink& to, std::int64_t limit) {
    const auto block = std::make_unique_for_overwrite<char[]>(kStreamBlockSize);
    std::int64_t copied = 0;
    while (copied < limit) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(limit - copied, kStreamBlockSize));
        // One ReadSome for each block passes data on as it arrives. With full blocks, a limit of
        // 300000 is copied as 131072, 131072 and 37856 bytes.
        const std::size_t count = from.ReadSome({block.get(), wanted});
        if (count == 0)
            break;
        to.Write({block.get(), count});
        copied += static_cast<std::int64_t>(count);
    }
    return copied;
}

} // namespace qx5
