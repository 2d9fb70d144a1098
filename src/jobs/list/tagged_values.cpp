/*
 * Encodes and decodes a stream of values, each led by a one-byte tag for its type and width, with
 * numbers in little-endian order. For integers and strings the writer picks the shortest form that
 * fits; the reader checks the tag through Accept or Expect, then takes the bytes that belong to
 * it. The reader's data_ is the part not yet read, so values must be asked for in the order they
 * were written.
 */
#include "jobs/list/tagged_values.h"

#include "foundation/little_endian.h"
#include "platform/ansi_string.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qx5 {
namespace {

using enum ValueTag;

// An 80-bit extended number: 64 bits of mantissa with its leading one, then the exponent and the sign.
constexpr int kMantissaBits = 64;
// std::frexp splits 1.0 into 0.5 and exponent 1, which is stored as 1 + 16382 = 16383.
constexpr int kExponentBias = 16382; ///< for a mantissa from 0.5 to 1
constexpr std::uint16_t kSignBit = 0x8000;

} // namespace

void TaggedWriter::Integer(std::int64_t value) {
    if (std::in_range<std::int8_t>(value)) {
        Tag(Int8);
        AppendLittleEndian(data_, static_cast<std::uint8_t>(value));
    } else if (std::in_range<std::int16_t>(value)) {
        Tag(Int16);
        AppendLittleEndian(data_, static_cast<std::uint16_t>(value));
    } else if (std::in_range<std::int32_t>(value)) {
        Tag(Int32);
        AppendLittleEndian(data_, static_cast<std::uint32_t>(value));
    } else {
        Tag(Int64);
        AppendLittleEndian(data_, static_cast<std::uint64_t>(value));
    }
}

void TaggedWriter::Float(double value) {
    int exponent = 0;
    const double mantissa = std::frexp(std::abs(value), &exponent);
    // Zero is stored with all bits clear; adding the bias would give it an exponent.
    const int high = value == 0 ? 0 : (exponent + kExponentBias) | (value < 0 ? kSignBit : 0);
    Tag(Extended);
    AppendLittleEndian(data_, static_cast<std::uint64_t>(std::ldexp(mantissa, kMantissaBits)));
    AppendLittleEndian(data_, static_cast<std::uint16_t>(high));
}

// 255 ASCII bytes still go as ShortString, 256 need LongString; a single byte from 0x80 up makes
// it Utf8String whatever the length. Lengths count bytes, not characters.
void TaggedWriter::String(std::string_view text) {
    const bool ascii = std::ranges::all_of(text, [](unsigned char c) { return c < 0x80; });
    if (ascii && std::in_range<std::uint8_t>(text.size())) {
        Tag(ShortString);
        AppendLittleEndian(data_, static_cast<std::uint8_t>(text.size()));
    } else {
        Tag(ascii ? LongString : Utf8String);
        AppendLittleEndian(data_, static_cast<std::uint32_t>(text.size()));
    }
    data_ += text;
}

ValueTag TaggedReader::NextTag() const {
    return static_cast<ValueTag>(GetLittleEndian<std::uint8_t>(data_, 0));
}

bool TaggedReader::NextIsInteger() const {
    // Relies on Int8, Int16 and Int32 lying next to each other in ValueTag.
    return NextTag() >= Int8 && NextTag() <= Int32;
}

BytesView TaggedReader::Take(std::size_t count) {
    if (count > data_.size())
        throw EStreamError(TrCommon("Unexpected end of data."));
    // Gives the front of the view and leaves the rest in data_ for the next call.
    return std::exchange(data_, data_.substr(count)).substr(0, count);
}

template <typename Number>
Number TaggedReader::TakeNumber() {
    // Read unsigned and then cast, so that the byte 0xFF comes out as -1 for int8_t.
    return static_cast<Number>(GetLittleEndian<std::make_unsigned_t<Number>>(Take(sizeof(Number)), 0));
}

// A tag that does not match stays unread, so callers can try one type after another.
bool TaggedReader::Accept(ValueTag tag) {
    if (NextTag() != tag)
        return false;
    Take(1);
    return true;
}

void TaggedReader::Expect(ValueTag tag) {
    if (!Accept(tag))
        throw EStreamError(Format(Tr("Unexpected value type %d."), NextTag()));
}

int TaggedReader::Integer() {
    if (Accept(Int8))
        return TakeNumber<std::int8_t>();
    if (Accept(Int16))
        return TakeNumber<std::int16_t>();
    Expect(Int32);
    return TakeNumber<std::int32_t>();
}

std::int64_t TaggedReader::Int64() {
    return Accept(ValueTag::Int64) ? TakeNumber<std::int64_t>() : Integer();
}

double TaggedReader::Float() {
    if (!Accept(Extended))
        return static_cast<double>(Int64());
    const auto mantissa = static_cast<double>(TakeNumber<std::uint64_t>());
    const auto high = TakeNumber<std::uint16_t>();
    // For 1.0 the mantissa is 2^63 and the exponent 16383 - 16382 - 64 = -63, which gives 1 again.
    const double value = std::ldexp(mantissa, (high & ~kSignBit) - kExponentBias - kMantissaBits);
    return high & kSignBit ? -value : value;
}

bool TaggedReader::Boolean() {
    if (Accept(True))
        return true;
    Expect(False);
    return false;
}

std::string TaggedReader::String() {
    // Short and long strings are converted from ANSI, which leaves the pure ASCII that
    // TaggedWriter puts there as it was.
    if (Accept(ShortString))
        return ToUtf8(AsAnsi(Take(TakeNumber<std::uint8_t>())));
    if (Accept(LongString))
        return ToUtf8(AsAnsi(Take(TakeNumber<std::uint32_t>())));
    Expect(Utf8String);
    return std::string(Take(TakeNumber<std::uint32_t>()));
}

} // namespace qx5
