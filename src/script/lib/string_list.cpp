#include "script/lib/string_list.h"

#include "platform/format.h"

namespace qx5::script {
namespace {

[[noreturn]] void Raise(const std::string& text) {
    throw ScriptError("EStringListError", text);
}

} // namespace

std::vector<AnsiString> StringList::Lines() const {
    std::vector<AnsiString> lines;
    for (const Item& item : items_)
        lines.push_back(item.text);
    return lines;
}

void StringList::SetLines(const std::vector<AnsiString>& lines) {
    Clear();
    for (const AnsiString& line : lines)
        Add({line});
}

std::int64_t StringList::Add(Item item) {
    constexpr std::int64_t kMaxCount = 1 << 24;
    if (Count() == kMaxCount)
        throw ScriptError(Fault::OutOfMemory, "Out of memory");
    const std::int64_t index = sorted_ ? LowerBound(item.text) : Count();
    const bool duplicate = Holds(index, item.text);
    if (duplicate && duplicates == Duplicates::Error)
        Raise("String list does not allow duplicates");
    if (!duplicate || duplicates == Duplicates::Accept)
        items_.insert(items_.begin() + index, std::move(item));
    return index;
}

void StringList::AddAll(const StringList& other) {
    for (Item& item : std::vector<Item>(other.items_)) // a copy: `other` may be this list
        Add(std::move(item));
}

void StringList::Insert(int index, AnsiView text) {
    RequireUnsorted();
    Checked(index, Count() + 1);
    items_.insert(items_.begin() + index, {AnsiString(text)});
}

void StringList::Put(int index, AnsiView text) {
    RequireUnsorted();
    At(index).text = text;
}

void StringList::Delete(int index) {
    Checked(index, Count());
    items_.erase(items_.begin() + index);
}

void StringList::Move(int from, int to) {
    RequireUnsorted();
    Checked(to, Count());
    Item item = std::move(At(from));
    Delete(from);
    items_.insert(items_.begin() + to, std::move(item));
}

std::int64_t StringList::IndexOf(AnsiView text) const {
    std::int64_t index = sorted_ ? LowerBound(text) : 0;
    while (!sorted_ && index < Count() && !Holds(index, text))
        ++index;
    return Holds(index, text) ? index : -1;
}

std::int64_t StringList::IndexOfName(AnsiView name) const {
    const auto found = std::ranges::find_if(items_, [&](const Item& item) {
        return item.text.find('=') == name.size() && Compare(AnsiView(item.text).substr(0, name.size()), name) == 0;
    });
    return found == items_.end() ? -1 : found - items_.begin();
}

std::int64_t StringList::LowerBound(AnsiView text) const {
    return std::ranges::partition_point(items_, [&](const Item& item) { return Compare(item.text, text) < 0; }) -
           items_.begin();
}

bool StringList::Holds(std::int64_t index, AnsiView text) const {
    return index < Count() && Compare(items_.begin()[index].text, text) == 0;
}

AnsiString StringList::ValueOf(AnsiView name) const {
    const std::int64_t index = IndexOfName(name);
    return index < 0 ? AnsiString() : items_.begin()[index].text.substr(name.size() + 1);
}

void StringList::SetValue(AnsiView name, AnsiView value) {
    if (const auto index = static_cast<int>(IndexOfName(name)); index < 0) {
        if (!value.empty())
            Add({AnsiString(name).append("=").append(value)});
    } else if (value.empty()) {
        Delete(index);
    } else {
        Put(index, AnsiString(name).append("=").append(value));
    }
}

void StringList::Sort() {
    std::ranges::stable_sort(items_, [this](const Item& a, const Item& b) { return Compare(a.text, b.text) < 0; });
}

void StringList::SetSorted(bool sorted) {
    sorted_ = sorted;
    if (sorted_)
        Sort();
}

void StringList::SetCaseSensitive(bool sensitive) {
    caseSensitive_ = sensitive;
    SetSorted(sorted_);
}

std::size_t StringList::Checked(int index, std::int64_t limit) {
    if (index < 0 || index >= limit)
        Raise(Format("List index out of bounds (%d)", index));
    return static_cast<std::size_t>(index);
}

void StringList::RequireUnsorted() const {
    if (sorted_)
        Raise("Operation not allowed on sorted list");
}

int StringList::Compare(AnsiView a, AnsiView b) const {
    return caseSensitive_ ? a.compare(b) : CompareText(a, b);
}

} // namespace qx5::script
