/*
 * Builds BER in memory: complete small elements, and for large contents only the octets that go
 * around them. A definite length is taken from contents already encoded, so everything is built
 * from the inside out. In the indefinite form lengths stay open, and the content has to arrive as
 * chunks with headers of their own.
 */
#include "security/cms/ber.h"

#include <charconv>
#include <vector>

namespace qx5::ber {
namespace {

std::vector<std::uint64_t> Arcs(std::string_view dotted) {
    std::vector<std::uint64_t> arcs;
    for (const char *next = dotted.data(), *end = next + dotted.size();; ++next) {
        next = std::from_chars(next, end, arcs.emplace_back()).ptr;
        if (next == end)
            return arcs;
    }
}

Bytes Base128(std::uint64_t arc) {
    Bytes octets(1, static_cast<char>(arc & 0x7F));
    // Groups of seven bits go in from the last to the first, and all but the last carry the high
    // bit: 840 becomes 86 48.
    while (arc >>= 7)
        octets.insert(octets.begin(), static_cast<char>(0x80 | (arc & 0x7F)));
    return octets;
}

} // namespace

Bytes Header(Id id, std::optional<std::int64_t> length) {
    Bytes header(1, static_cast<char>(id));
    if (!length)
        return header + '\x80';
    if (*length < 0x80)
        return header + static_cast<char>(*length);
    Bytes octets;
    // A length of 512 gives the octets 02 00, so the header ends in 82 02 00.
    for (std::int64_t rest = *length; rest > 0; rest >>= 8)
        octets.insert(octets.begin(), static_cast<char>(rest & 0xFF));
    return header + static_cast<char>(0x80 | octets.size()) + octets;
}

Bytes Element(Id id, BytesView contents) {
    return Header(id, std::ssize(contents)).append(contents);
}

Bytes SmallInteger(int value) {
    return Element(kInteger, Bytes(1, static_cast<char>(value)));
}

Bytes ObjectId(std::string_view dotted) {
    const std::vector<std::uint64_t> arcs = Arcs(dotted);
    // The first two arcs share one number, so 1.2 becomes 42 (2A); `at` throws when there are
    // fewer than two.
    Bytes contents = Base128(arcs.at(0) * 40 + arcs.at(1));
    for (std::size_t i = 2; i < arcs.size(); ++i)
        contents += Base128(arcs[i]);
    return Element(kObjectId, contents);
}

Frame::Frame(Id stringId, std::optional<std::int64_t> contentSize) : contentSize_(contentSize) {
    Wrap(contentSize ? stringId : static_cast<Id>(stringId | kConstructed));
}

Frame& Frame::Wrap(Id id, BytesView before, BytesView after) {
    // Both are added before the header, whose length has to count them.
    head_.insert(0, before);
    tail_.append(after);
    if (contentSize_) {
        head_.insert(0, Header(id, std::ssize(head_) + *contentSize_ + std::ssize(tail_)));
    } else {
        head_.insert(0, Header(id, std::nullopt));
        tail_.append(2, '\0');
    }
    return *this;
}

void ChunkSink::Write(BytesView data) {
    if (data.empty())
        return;
    target_.Write(Header(kOctetString, std::ssize(data)));
    target_.Write(data);
}

} // namespace qx5::ber
