#pragma once

#include "script/value.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qx5::script {

struct Routine;
struct Type;

/// A field of a record.
struct Field {
    std::string key; ///< the name in upper case
    const Type* type;
};

/// A constructor, method or property of a host class.
struct Member {
    enum class Kind { Constructor, Method, Property };

    Kind kind = Kind::Method;
    const Routine* routine = nullptr; ///< of a property, the getter
    const Routine* setter = nullptr;
};

/// A Pascal type. Which fields count depends on the kind.
struct Type {
    enum class Kind {
        Void, ///< what a procedure call yields
        Integer,
        Boolean,
        Char,
        Enum,
        Real,
        String,
        Variant,
        Set,
        Record,
        StaticArray,
        DynamicArray,
        Class,
        Nil,
        List, ///< `[a, b]` before its use makes it a set or an array
    };
    enum class RealKind { Double, Single, Currency, DateTime };

    Kind kind = Kind::Void;
    std::string name{};
    std::int64_t low = 0; ///< ordinals: the range
    std::int64_t high = 0;
    int bits = 32; ///< integers: the width at which values wrap
    RealKind realKind = RealKind::Double;
    const Type* base = nullptr;    ///< of a subrange, its host type; of a class, its parent
    const Type* element = nullptr; ///< sets and arrays
    const Type* index = nullptr;   ///< static arrays
    bool open = false;             ///< a parameter `array of T`: takes static arrays too
    bool declared = false;         ///< got its name in a `type` section
    std::vector<Field> fields{};
    std::map<std::string, Member, std::less<>> members{}; ///< by upper-case name; "" is the default property
    std::int64_t cells = 1;                               ///< values that one variable takes
    int depth = 1;                                        ///< levels of nested types

    bool Is(Kind other) const { return kind == other; }
    bool IsOrdinal() const { return Is(Kind::Integer) || Is(Kind::Boolean) || Is(Kind::Char) || Is(Kind::Enum); }
    bool IsNumber() const { return Is(Kind::Integer) || Is(Kind::Real); }
    bool IsText() const { return Is(Kind::String) || Is(Kind::Char); }
    bool IsArray() const { return Is(Kind::StaticArray) || Is(Kind::DynamicArray); }
    /// Held as a block of values that assignment copies.
    bool IsBlock() const { return Is(Kind::Record) || Is(Kind::StaticArray); }
    /// Of a subrange, the type that it is a range of; otherwise this type.
    const Type& Host() const { return base && IsOrdinal() ? *base : *this; }

    bool InheritsFrom(const Type& ancestor) const;
    const Member* FindMember(std::string_view key) const;
    /// What a fresh variable holds.
    Value DefaultValue() const;
    /// An ordinal cut to this type's width.
    std::int64_t Narrow(std::int64_t ordinal) const;
    /// A real number rounded to this type's precision.
    double Round(double number) const;
};

/// Whether a variable of one type can stand for a variable of the other.
bool SameType(const Type& a, const Type& b);
/// Whether two ordinal types have values that can be compared and assigned.
bool CompatibleOrdinals(const Type& a, const Type& b);

/// The types that the language itself knows.
struct BuiltinTypes {
    Type none, nil, list;
    Type shortInt, byte, smallInt, word, integer, cardinal, int64;
    Type computed; ///< the result of arithmetic on 32-bit operands: an Integer that has not been cut yet
    Type boolean, character, string, variant;
    Type single, real, currency, dateTime;
    Type charSet, byteSet, variantArray;
};
const BuiltinTypes& Builtin();

} // namespace qx5::script
