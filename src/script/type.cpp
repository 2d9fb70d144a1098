/*
 * Builds the language's own types and answers how types relate, what a fresh variable holds and
 * how a value is fitted to its type. Identity mostly goes by address, with a subrange standing in
 * for its host, so `Builtin` makes one set on its first call and hands it out by reference. A copy
 * of `Integer` would not match the original in `SameType`.
 */
#include "script/type.h"

#include <cmath>
#include <limits>

namespace qx5::script {
namespace {

using Kind = Type::Kind;

template <class T>
Type IntegerType(const char* name) {
    // `ShortInt` gets -128 to 127 and 8 bits. `Narrow` later reads the sign of `low` to choose
    // between sign and zero extension.
    return {.kind = Kind::Integer,
            .name = name,
            .low = std::numeric_limits<T>::min(),
            .high = std::numeric_limits<T>::max(),
            .bits = 8 * sizeof(T)};
}

Type RealType(const char* name, Type::RealKind realKind) {
    return {.kind = Kind::Real, .name = name, .realKind = realKind};
}

struct Builtins : BuiltinTypes {
    Builtins() {
        none = {.kind = Kind::Void, .name = "no value"};
        nil = {.kind = Kind::Nil, .name = "nil"};
        list = {.kind = Kind::List, .name = "list"};
        shortInt = IntegerType<std::int8_t>("ShortInt");
        byte = IntegerType<std::uint8_t>("Byte");
        smallInt = IntegerType<std::int16_t>("SmallInt");
        word = IntegerType<std::uint16_t>("Word");
        integer = IntegerType<std::int32_t>("Integer");
        cardinal = IntegerType<std::uint32_t>("Cardinal");
        int64 = IntegerType<std::int64_t>("Int64");
        // Has the 64-bit range but wraps at 32 bits: 2147483648 fits until `Narrow` turns it into
        // -2147483648.
        computed = IntegerType<std::int64_t>("Integer");
        computed.bits = 32;
        boolean = {.kind = Kind::Boolean, .name = "Boolean", .high = 1};
        character = {.kind = Kind::Char, .name = "Char", .high = 255, .bits = 8};
        string = {.kind = Kind::String, .name = "String"};
        variant = {.kind = Kind::Variant, .name = "Variant"};
        single = RealType("Single", Type::RealKind::Single);
        real = RealType("Double", Type::RealKind::Double);
        currency = RealType("Currency", Type::RealKind::Currency);
        dateTime = RealType("TDateTime", Type::RealKind::DateTime);
        charSet = {.kind = Kind::Set, .name = "set of Char", .element = &character};
        byteSet = {.kind = Kind::Set, .name = "set of Byte", .element = &byte};
        variantArray = {.kind = Kind::DynamicArray, .name = "array of const", .element = &variant, .open = true};
    }
};

bool HasDoublePrecision(const Type& type) {
    return type.realKind == Type::RealKind::Double || type.realKind == Type::RealKind::DateTime;
}

} // namespace

bool Type::InheritsFrom(const Type& ancestor) const {
    return this == &ancestor || (base && base->InheritsFrom(ancestor));
}

const Member* Type::FindMember(std::string_view key) const {
    // The nearest class wins, so a member hides one of the same name in a parent.
    if (const auto found = members.find(key); found != members.end())
        return &found->second;
    return base ? base->FindMember(key) : nullptr;
}

Value Type::DefaultValue() const {
    if (!IsBlock())
        return {};
    std::vector<Value> items;
    for (const Field& field : fields)
        items.push_back(field.type->DefaultValue());
    if (index) {
        // Bounds 1 to 3 give three items.
        items.resize(static_cast<std::size_t>(index->high - index->low + 1));
        // Each item gets a default of its own; copies of a single block would share its heap.
        for (Value& item : items)
            item = element->DefaultValue();
    }
    return Value::Block(std::move(items));
}

std::int64_t Type::Narrow(std::int64_t ordinal) const {
    if (kind == Kind::Boolean)
        return ordinal != 0;
    const Type& host = Host();
    const int spare = 64 - host.bits;
    // Pushes the surplus bits out at the top, then shifts back, copying the sign bit for a signed
    // host: 300 as a `Byte` becomes 44, 200 as a `ShortInt` -56. A subrange is cut to its host's
    // width, not to its own bounds.
    const std::uint64_t shifted = static_cast<std::uint64_t>(ordinal) << spare;
    return host.low < 0 ? static_cast<std::int64_t>(shifted) >> spare : static_cast<std::int64_t>(shifted >> spare);
}

double Type::Round(double number) const {
    constexpr double kCurrencyScale = 10000;
    switch (realKind) {
    case RealKind::Single: return static_cast<float>(number);
    // Keeps four decimals: 1.23456 becomes 12346 / 10000, which is 1.2346.
    case RealKind::Currency: return std::nearbyint(number * kCurrencyScale) / kCurrencyScale;
    default: return number;
    }
}

bool SameType(const Type& a, const Type& b) {
    if (&a == &b)
        return true;
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    // Separate `Single` or `Currency` types do not match here; they pass only by the address test
    // above.
    case Kind::Real: return HasDoublePrecision(a) && HasDoublePrecision(b);
    case Kind::Set: return CompatibleOrdinals(*a.element, *b.element);
    case Kind::DynamicArray: return SameType(*a.element, *b.element);
    case Kind::StaticArray:
        return a.index->low == b.index->low && a.index->high == b.index->high && SameType(*a.element, *b.element);
    // A subrange matches its host and its sibling subranges. Records, classes and strings match
    // only by address.
    default: return a.IsOrdinal() && &a.Host() == &b.Host();
    }
}

bool CompatibleOrdinals(const Type& a, const Type& b) {
    // Integers mix whatever their width, while enumerations must share a host.
    return a.IsOrdinal() && a.kind == b.kind && (a.kind != Kind::Enum || &a.Host() == &b.Host());
}

const BuiltinTypes& Builtin() {
    static const Builtins types;
    return types;
}

} // namespace qx5::script
