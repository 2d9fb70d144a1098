/*
 * Builds BER elements from the inside out: each helper puts a header before contents that are
 * already encoded, so calls nest as the message does.
 */
#pragma once

#include "platform/encoding.h"
#include "security/cms/ber.h"

// Messages by hand, for the forms that no tool writes.

namespace qx5::test {

inline Bytes Hex(std::string text) {
    std::erase(text, ' ');
    return FromHex(text).value();
}

inline Bytes Seq(BytesView contents) {
    return ber::Element(ber::kSequence, contents);
}

inline Bytes Set(BytesView contents) {
    return ber::Element(ber::kSet, contents);
}

inline Bytes Octets(BytesView contents) {
    return ber::Element(ber::kOctetString, contents);
}

inline Bytes Tagged(int number, BytesView contents) {
    return ber::Element(ber::Wrapper(number), contents);
}

// The missing length makes the header indefinite, and the two zero bytes mark the end of the
// contents.
inline Bytes Indefinite(ber::Id id, BytesView contents) {
    return ber::Header(id, std::nullopt).append(contents).append(2, '\0');
}

inline Bytes ContentInfo(std::string_view type, BytesView content) {
    return Seq(ber::ObjectId(type) + Tagged(0, content));
}

} // namespace qx5::test
