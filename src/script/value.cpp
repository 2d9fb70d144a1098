/*
 * Builds script values and applies their copy rules. Copying a `Value` shares its heap part, so
 * `OwnString`, `OwnItems`, `Clone` and `Assign` settle when the content is separated instead.
 */
#include "script/value.h"

#include "script/error.h"
#include "script/host_object.h"

namespace qx5::script {

Value Value::String(AnsiString text) {
    if (text.empty())
        return {Kind::String, 0};
    return {Kind::String, 0, std::make_shared<AnsiString>(std::move(text))};
}

Value Value::Set(const SetBits& members) {
    return {Kind::Set, 0, std::make_shared<SetBits>(members)};
}

Value Value::Array(std::vector<Value> items) {
    return {Kind::Array, 0, std::make_shared<std::vector<Value>>(std::move(items))};
}

Value Value::Block(std::vector<Value> items) {
    return {Kind::Block, 0, std::make_shared<std::vector<Value>>(std::move(items))};
}

Value Value::Object(std::shared_ptr<HostObject> object) {
    return {Kind::Object, 0, std::move(object)};
}

Value Value::Reference(Value& target, const Value& container) {
    // Shares ownership of the container's heap while the bits hold the target's address. With an
    // empty container nothing is kept alive, so the target must outlive the reference.
    return {Kind::Reference, reinterpret_cast<std::int64_t>(&target), container.heap_};
}

AnsiString& Value::OwnString() {
    // The count is 0 for an empty string, which has no heap part, so this also allocates one.
    if (heap_.use_count() != 1)
        heap_ = std::make_shared<AnsiString>(AsString());
    kind_ = Kind::String;
    return *static_cast<AnsiString*>(heap_.get());
}

std::vector<Value>& Value::OwnItems() {
    if (heap_.use_count() != 1)
        *this = Array(CloneItems(Items()));
    return ItemVector();
}

Value Value::Clone() const {
    // Nested blocks are cloned too, but dynamic arrays inside them stay shared.
    return kind_ == Kind::Block ? Block(CloneItems(Items())) : *this;
}

void Value::Assign(const Value& source) {
    if (kind_ != Kind::Block) {
        *this = source;
        return;
    }
    const std::span<Value> targets = Items();
    const std::span<Value> sources = source.Items();
    // The target sets the count, so the source must have at least as many items.
    for (std::size_t i = 0; i < targets.size(); ++i)
        targets[i].Assign(sources[i]);
}

std::vector<Value> CloneItems(std::span<const Value> items) {
    std::vector<Value> clones;
    clones.reserve(items.size());
    for (const Value& item : items)
        clones.push_back(item.Clone());
    return clones;
}

std::size_t CheckedLength(std::int64_t length) {
    constexpr std::int64_t kMaxLength = std::int64_t{1} << 30;
    // Exactly 1 GiB still passes.
    if (length > kMaxLength)
        throw ScriptError(Fault::OutOfMemory, "Out of memory");
    return length < 0 ? 0 : static_cast<std::size_t>(length);
}

std::size_t CheckedSetMember(std::int64_t ordinal) {
    if (ordinal < 0 || ordinal >= std::ssize(SetBits()))
        throw ScriptError(Fault::OutOfRange, "Set element out of range");
    return static_cast<std::size_t>(ordinal);
}

} // namespace qx5::script
