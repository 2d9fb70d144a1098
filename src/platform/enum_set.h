/*
 * Keeps a set of enumeration members in one 32-bit word; the set operations work on whole words
 * and build their results through `FromBits`.
 */
#pragma once

#include <cstdint>
#include <initializer_list>

namespace qx5 {

/// A set of the members 0 to 31 of an enumeration, for sets that are stored or sent as bits: bit n is member n.
template <typename Enum>
class EnumSet {
public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<Enum> members) {
        for (const Enum member : members)
            Insert(member);
    }
    // Takes the bits unchecked: one that matches no named member is kept, and counts in `Empty`
    // and in comparisons.
    static constexpr EnumSet FromBits(std::uint32_t bits) {
        EnumSet set;
        set.bits_ = bits;
        return set;
    }

    constexpr std::uint32_t Bits() const { return bits_; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool Contains(Enum member) const { return bits_ & Bit(member); }
    constexpr void Insert(Enum member) { bits_ |= Bit(member); }
    constexpr void Erase(Enum member) { bits_ &= ~Bit(member); }

    constexpr EnumSet operator|(EnumSet other) const { return FromBits(bits_ | other.bits_); }
    constexpr EnumSet operator&(EnumSet other) const { return FromBits(bits_ & other.bits_); }
    // Members of this set that `other` lacks: bits 6 minus bits 3 leave 4.
    constexpr EnumSet operator-(EnumSet other) const { return FromBits(bits_ & ~other.bits_); }
    constexpr EnumSet& operator|=(EnumSet other) { return *this = *this | other; }
    constexpr bool operator==(const EnumSet&) const = default;

private:
    // The member's value must be 0 to 31; a shift beyond the word's width is undefined.
    static constexpr std::uint32_t Bit(Enum member) { return std::uint32_t{1} << static_cast<int>(member); }

    std::uint32_t bits_ = 0;
};

} // namespace qx5
