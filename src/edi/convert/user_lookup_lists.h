#pragma once

#include "platform/ansi_string.h"

#include <vector>

namespace qx5 {

inline constexpr std::string_view kUserLookupFile = "$EDI$\\User.cds";

/// The operator's translation tables, which scripts read with `UserLookup`, loaded for editing.
/// Names and keys are matched whatever their case. What is refused throws, with a text for the operator.
class UserLookupLists {
public:
    struct Entry {
        AnsiString key;
        AnsiString value;

        bool operator==(const Entry&) const = default;
    };

    /// Reads the file, if there is one.
    UserLookupLists();
    /// Writes the file. Scripts see the changes from then on.
    void Save();
    bool Modified() const { return modified_; }

    /// In the order of the file, as are the entries.
    std::vector<AnsiString> Names() const;
    void AddList(AnsiView name);
    void DeleteList(AnsiView name);

    /// Lines without "=" are no entries, but stay in the file.
    std::vector<Entry> Entries(AnsiView list) const;
    /// Sets the first entry of that key or adds one, both trimmed. An empty value removes the entry.
    void SetValue(AnsiView list, const Entry& entry);
    /// Puts `entry` in the place of the one whose key is `oldKey`.
    void ReplaceEntry(AnsiView list, AnsiView oldKey, const Entry& entry);
    void DeleteEntry(AnsiView list, AnsiView key);

private:
    struct List {
        AnsiString name;
        std::vector<AnsiString> lines;
    };

    std::size_t IndexOf(AnsiView name) const;

    std::vector<List> lists_;
    bool modified_ = false;
};

} // namespace qx5
