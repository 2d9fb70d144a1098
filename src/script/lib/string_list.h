#pragma once

#include "foundation/text.h"
#include "script/host_object.h"

#include <vector>

namespace qx5::script {

/// A `TStringList`. Every index is checked.
class StringList : public HostObject {
public:
    struct Item {
        AnsiString text;
        Value object{};
    };
    enum class Duplicates { Ignore, Accept, Error };

    std::int64_t Count() const { return std::ssize(items_); }
    Item& At(int index) { return items_[Checked(index, Count())]; }
    std::vector<AnsiString> Lines() const;
    void SetLines(const std::vector<AnsiString>& lines);

    /// At the end, or in a sorted list at its place. Gives the index.
    std::int64_t Add(Item item);
    void AddAll(const StringList& other);
    void Insert(int index, AnsiView text);
    void Put(int index, AnsiView text);
    void Delete(int index);
    void Move(int from, int to);
    void Clear() { items_.clear(); }

    /// -1 where there is none.
    std::int64_t IndexOf(AnsiView text) const;
    std::int64_t IndexOfName(AnsiView name) const;
    /// In a list that is in order: where the text is or belongs.
    std::int64_t LowerBound(AnsiView text) const;
    bool Holds(std::int64_t index, AnsiView text) const;

    /// For items of the form "name=value". An empty value deletes its item.
    AnsiString ValueOf(AnsiView name) const;
    void SetValue(AnsiView name, AnsiView value);

    void Sort();
    bool IsSorted() const { return sorted_; }
    void SetSorted(bool sorted);
    bool IsCaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool sensitive);

    Duplicates duplicates = Duplicates::Ignore;
    CommaTextStyle style;

private:
    void Release() override { items_ = {}; }
    static std::size_t Checked(int index, std::int64_t limit);
    void RequireUnsorted() const;
    int Compare(AnsiView a, AnsiView b) const;

    std::vector<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
};

} // namespace qx5::script
