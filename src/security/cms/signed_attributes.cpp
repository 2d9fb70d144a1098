/*
 * Builds the attributes for a new signature and reads them back from a received one. Both ways
 * fill the same struct: the exact bytes that the signature covers, next to the values found in
 * them. `Make` describes content of type data only, while `Read` keeps the received bytes, but for
 * the tag, and parses them from that copy.
 */
#include "security/cms/signed_attributes.h"

#include "platform/format.h"
#include "security/cms/cms_syntax.h"

namespace qx5::cms {
namespace {

constexpr std::size_t kMaxAttributesSize = 64 * 1024;

Bytes EncodeAttribute(std::string_view type, BytesView value) {
    return ber::Element(ber::kSequence, ber::ObjectId(type) + ber::Element(ber::kSet, value));
}

Bytes EncodeTime(SystemTime time) {
    const DateTimeParts t = DateTime::FromSystemUtc(time).Parts();
    const std::string text = Format("%04d%02d%02d%02d%02d%02dZ", t.year, t.month, t.day, t.hour, t.minute, t.second);
    // 2031-05-06 07:08:09 goes out as the UTCTime "310506070809Z". From 2050 on two digits would
    // be ambiguous, so the year keeps all four, as GeneralizedTime.
    const bool twoDigitsDo = t.year >= 1950 && t.year < 2050;
    return twoDigitsDo ? ber::Element(ber::kUtcTime, text.substr(2)) : ber::Element(ber::kGeneralizedTime, text);
}

std::optional<SystemTime> ReadTime(ber::Reader& reader) {
    const ber::Id id = reader.Peek();
    if (id != ber::kUtcTime && id != ber::kGeneralizedTime)
        return std::nullopt;
    std::string text = reader.ReadPrimitive(id);
    // "49" becomes 2049 and "50" becomes 1950, the same window in which `EncodeTime` writes two
    // digits.
    if (id == ber::kUtcTime)
        text.insert(0, text < "50" ? "20" : "19");
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    // Twelve digits reach to the minutes, and missing seconds count as 0: "9912312359Z" has become
    // "199912312359Z" and passes. Fewer digits give no time instead of an exception.
    if (digits < 12)
        return std::nullopt;
    const auto field = [&](std::size_t at, std::size_t size) { return std::stoi(text.substr(at, size)); };
    const auto time = DateTime::TryFrom(
        {field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2), digits >= 14 ? field(12, 2) : 0});
    return time ? std::optional(time->ToSystemUtc()) : std::nullopt;
}

void ReadValue(ber::Reader& reader, std::string_view type, SignedAttributes& attributes) {
    if (type == kContentTypeAttribute && !attributes.contentType)
        attributes.contentType = reader.ReadObjectId();
    else if (type == kMessageDigestAttribute && !attributes.messageDigest)
        attributes.messageDigest = reader.ReadString();
    else if (type == kSigningTimeAttribute)
        attributes.signingTime = ReadTime(reader);
}

} // namespace

SignedAttributes SignedAttributes::Make(BytesView digest, SystemTime signingTime) {
    // DER sorts a SET by the encodings of its members.
    std::vector<Bytes> members = {EncodeAttribute(kContentTypeAttribute, ber::ObjectId(kData)),
                                  EncodeAttribute(kSigningTimeAttribute, EncodeTime(signingTime)),
                                  EncodeAttribute(kMessageDigestAttribute, ber::Element(ber::kOctetString, digest))};
    // Each member begins with the same tag and then its length, so the shorter ones come first.
    // The digest's length depends on the hash, hence no fixed order.
    std::ranges::sort(members);
    return {ber::Element(ber::kSet, members[0] + members[1] + members[2]), std::string(kData), Bytes(digest),
            signingTime};
}

SignedAttributes SignedAttributes::Read(ber::Reader& outer) {
    SignedAttributes attributes{outer.ReadEncoded(kMaxAttributesSize)};
    // The message carries the set under an implicit tag, but the signature is made over it with a
    // SET's tag.
    attributes.encoded[0] = ber::kSet;

    MemoryStream stream(attributes.encoded);
    ber::Reader reader(stream);
    reader.Enter(ber::kSet);
    while (!reader.AtEnd()) {
        reader.Enter(ber::kSequence);
        const std::string type = reader.ReadObjectId();
        reader.Enter(ber::kSet);
        if (!reader.AtEnd())
            ReadValue(reader, type, attributes);
        reader.Leave();
        reader.Leave();
    }
    return attributes;
}

} // namespace qx5::cms
