#pragma once

#include "platform/stream.h"

#include <cstdint>
#include <optional>
#include <string>

/// The encoding of ASN.1 that CMS uses (X.690).
namespace qx5::ber {

/// An identifier octet: class, constructed bit and tag number.
using Id = std::uint8_t;

inline constexpr Id kConstructed = 0x20;
inline constexpr Id kInteger = 0x02;
inline constexpr Id kOctetString = 0x04;
inline constexpr Id kNull = 0x05;
inline constexpr Id kObjectId = 0x06;
inline constexpr Id kUtcTime = 0x17;
inline constexpr Id kGeneralizedTime = 0x18;
inline constexpr Id kSequence = 0x30;
inline constexpr Id kSet = 0x31;

/// [number], primitive.
constexpr Id Context(int number) {
    return static_cast<Id>(0x80 | number);
}

/// [number], constructed.
constexpr Id Wrapper(int number) {
    return Context(number) | kConstructed;
}

/// Identifier and length; no length stands for an indefinite one.
Bytes Header(Id id, std::optional<std::int64_t> length);
Bytes Element(Id id, BytesView contents);
/// An INTEGER from 0 to 127.
Bytes SmallInteger(int value);
Bytes ObjectId(std::string_view dotted);

/// What surrounds a content that is too large to hold: built from the inside out, written as head, content, tail.
class Frame {
public:
    /// Without a size, every level gets an indefinite length and the content must be written through `ChunkSink`.
    Frame(Id stringId, std::optional<std::int64_t> contentSize);
    /// A frame around nothing, with definite lengths.
    Frame() = default;

    /// Adds a level that holds `before`, what is there so far, and `after`.
    Frame& Wrap(Id id, BytesView before = {}, BytesView after = {});

    const Bytes& Head() const { return head_; }
    const Bytes& Tail() const { return tail_; }

private:
    std::optional<std::int64_t> contentSize_ = 0;
    Bytes head_;
    Bytes tail_;
};

/// Passes each write on as one chunk of a constructed OCTET STRING.
class ChunkSink final : public Sink {
public:
    explicit ChunkSink(Sink& target) : target_(target) {}

    void Write(BytesView data) override;

private:
    Sink& target_;
};

} // namespace qx5::ber
