#pragma once

#include "platform/ansi_string.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace qx5 {

enum class TCodeMapping { mapKeyToValue, mapValueToKey };

/// Codes and their texts, in file order. Both are matched whatever their case, and the first match wins.
class TCodeList {
public:
    struct Entry {
        AnsiString key;
        AnsiString value;
        AnsiString headline; ///< the heading above this entry, if any
    };

    explicit TCodeList(AnsiView name) : name_(name) {}

    const AnsiString& Name() const { return name_; }
    const std::vector<Entry>& Entries() const { return entries_; }
    void AddItem(AnsiView key, AnsiView value, AnsiView headline = {});

    bool KeyExists(AnsiView key) const { return FindKey(key) != nullptr; }
    bool ValueExists(AnsiView value) const { return FindValue(value) != nullptr; }
    /// These three are empty when there is no such entry.
    AnsiString Value(AnsiView key) const;
    AnsiString KeyOfValue(AnsiView value) const;
    AnsiString Map(AnsiView text, TCodeMapping mapping) const;

private:
    const Entry* FindKey(AnsiView key) const;
    const Entry* FindValue(AnsiView value) const;

    AnsiString name_;
    std::vector<Entry> entries_;
    std::unordered_map<AnsiString, std::size_t> byUpperKey_;
};

} // namespace qx5
