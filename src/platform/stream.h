#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace qx5 {

/// Binary data of a bounded size: a digest, a key, a certificate, one block. Never a whole payload.
using Bytes = std::string;
using BytesView = std::string_view;

/// The size of the blocks in which payloads move.
inline constexpr std::size_t kStreamBlockSize = 128 * 1024;

/// Something that bytes are read from, once and in order. Decoders stack on it.
class Source {
public:
    virtual ~Source() = default;

    /// Reads at least one byte and at most `buffer`'s size; 0 means the end. Throws on failure.
    virtual std::size_t ReadSome(std::span<char> buffer) = 0;

    /// Fills `buffer`, unless the end comes first. Gives the count.
    std::size_t Read(std::span<char> buffer);
    /// Fills `buffer`; throws `EStreamError` when the end comes first.
    void ReadExactly(std::span<char> buffer);
    /// The next `limit` bytes, or fewer at the end. Memory grows with what is there, not with `limit`.
    Bytes ReadUpTo(std::size_t limit);
    /// All that is left.
    Bytes ReadAll() { return ReadUpTo(std::numeric_limits<std::size_t>::max()); }
};

/// Something that bytes are written to, in order. Encoders stack on it.
class Sink {
public:
    virtual ~Sink() = default;

    /// Writes all of `data` or throws.
    virtual void Write(BytesView data) = 0;
};

/// Bytes with a size and a position: a file or a piece of memory.
class Stream : public Source, public Sink {
public:
    virtual std::int64_t Size() const = 0;
    virtual std::int64_t Position() const = 0;
    /// Moves to `position`, counted from the start. It may lie beyond the end.
    virtual void Seek(std::int64_t position) = 0;
    /// Cuts the data, or extends it with zeros. The position stays.
    virtual void SetSize(std::int64_t size) = 0;
};

/// A stream in memory. It starts at position 0.
class MemoryStream final : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(Bytes data) : data_(std::move(data)) {}

    std::size_t ReadSome(std::span<char> buffer) override;
    void Write(BytesView data) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
    std::int64_t Position() const override { return static_cast<std::int64_t>(position_); }
    void Seek(std::int64_t position) override;
    void SetSize(std::int64_t size) override;

    const Bytes& Data() const { return data_; }

private:
    Bytes data_;
    std::size_t position_ = 0;
};

/// What is left of `stream`, read into one piece of memory of its size: unlike `ReadAll`, never a growing one whose
/// copies would hold the data twice for a moment. A stream that turns out longer is read to its end all the same.
Bytes ReadRest(Stream& stream);

/// Copies what is left of `from`, but at most `limit` bytes. Gives the count.
std::int64_t CopyStream(Source& from, Sink& to, std::int64_t limit = std::numeric_limits<std::int64_t>::max());

} // namespace qx5
