#pragma once

#include "platform/ansi_string.h"

#include <bit>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qx5::script {

class HostObject;
using SetBits = std::bitset<256>;

/// The content of one script variable.
///
/// The compiler has checked every type, so the `As…` accessors do not look at the kind; they are for a value whose
/// declared type is known. Only in a Variant does the kind decide (see variant.h). A default value reads as 0, false,
/// the empty string, the empty set, an empty dynamic array and nil alike.
class Value {
public:
    enum class Kind : std::uint8_t {
        Empty,
        Null,
        Integer, ///< also characters and enumerations
        Boolean,
        Real,
        Currency,
        DateTime,
        String,
        Set,
        Array, ///< a dynamic array: assignment shares the items
        Block, ///< a record or static array: assignment copies the items
        Object,
        Reference, ///< a `var` parameter
    };

    Value() = default;
    static Value Null() { return {Kind::Null, 0}; }
    static Value Integer(std::int64_t number) { return {Kind::Integer, number}; }
    static Value Boolean(bool flag) { return {Kind::Boolean, flag}; }
    /// `kind` is Real, Currency or DateTime.
    static Value Real(double number, Kind kind = Kind::Real) { return {kind, std::bit_cast<std::int64_t>(number)}; }
    static Value String(AnsiString text);
    static Value Set(const SetBits& members);
    static Value Array(std::vector<Value> items);
    static Value Block(std::vector<Value> items);
    static Value Object(std::shared_ptr<HostObject> object);
    /// Refers to `target`. Where that is an item of `container`, the reference keeps the items alive and in place.
    static Value Reference(Value& target, const Value& container);
    static Value Reference(Value& target) { return Reference(target, Value()); }

    Kind GetKind() const { return kind_; }
    std::int64_t AsInt() const { return bits_; }
    bool AsBool() const { return bits_ != 0; }
    double AsReal() const { return std::bit_cast<double>(bits_); }
    AnsiView AsString() const { return heap_ ? AnsiView(*static_cast<AnsiString*>(heap_.get())) : AnsiView(); }
    SetBits AsSet() const { return heap_ ? *static_cast<SetBits*>(heap_.get()) : SetBits(); }
    std::span<Value> Items() const { return heap_ ? std::span<Value>(ItemVector()) : std::span<Value>(); }
    HostObject* AsObject() const { return static_cast<HostObject*>(heap_.get()); }
    std::shared_ptr<HostObject> SharedObject() const { return std::static_pointer_cast<HostObject>(heap_); }
    Value& Target() const { return *reinterpret_cast<Value*>(bits_); }

    /// Quick stores into a variable that is declared with an ordinal or a real type.
    void SetInt(std::int64_t number) { bits_ = number; }
    void SetReal(double number) { bits_ = std::bit_cast<std::int64_t>(number); }

    /// The text for changing it; a text that is shared is copied first.
    AnsiString& OwnString();
    /// The items of a dynamic array for resizing them; items that are shared are copied first.
    std::vector<Value>& OwnItems();

    /// A copy that shares no record or static array with this value.
    Value Clone() const;
    /// Pascal's assignment. Records and static arrays are overwritten in place, so references into them stay good.
    void Assign(const Value& source);

private:
    Value(Kind kind, std::int64_t bits) : kind_(kind), bits_(bits) {}
    Value(Kind kind, std::int64_t bits, std::shared_ptr<void> heap)
        : kind_(kind), bits_(bits), heap_(std::move(heap)) {}
    std::vector<Value>& ItemVector() const { return *static_cast<std::vector<Value>*>(heap_.get()); }

    Kind kind_ = Kind::Empty;
    std::int64_t bits_ = 0;
    std::shared_ptr<void> heap_;
};

/// Clones of all the items.
std::vector<Value> CloneItems(std::span<const Value> items);

/// A string length asked for by a script: negative counts as 0, more than 1 GiB raises.
std::size_t CheckedLength(std::int64_t length);
/// An ordinal as a member of a set; outside 0 to 255 it raises.
std::size_t CheckedSetMember(std::int64_t ordinal);

} // namespace qx5::script
