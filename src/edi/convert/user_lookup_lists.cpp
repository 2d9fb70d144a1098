/*
 * Loads the operator's look-up file into memory, edits it there and writes it back as a whole. A
 * line that begins with "$" opens a list, and the lines below it belong to that list. They are
 * kept as text and split into key and value only when asked for, so a line without "=" survives
 * editing. Edits stay in memory until `Save`.
 */
#include "edi/convert/user_lookup_lists.h"

#include "edi/model/definition_files.h"
#include "edi/model/dict/dictionary_list.h"
#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {
namespace {

bool IsOneLine(AnsiView text) {
    return text.find_first_of("\r\n") == AnsiView::npos;
}

/// The entry as it is stored. Refuses what would be read back as something else.
UserLookupLists::Entry Checked(const UserLookupLists::Entry& entry) {
    UserLookupLists::Entry trimmed{Trim(entry.key), Trim(entry.value)};
    // A stored line is split at its first "=", so the key "A=B" with the value "C" would come back
    // as "A" with "B=C". A leading "$" would turn the entry into the header of a new list. The
    // test runs on the trimmed key, because that is what gets stored.
    if (trimmed.key.empty() || trimmed.key.starts_with('$') || trimmed.key.find('=') != AnsiString::npos)
        throw Exception(TrEdi("A key must not be empty, begin with \"$\" or contain \"=\"."));
    if (!IsOneLine(trimmed.key + trimmed.value))
        throw Exception(TrEdi("An entry must not contain a line break."));
    return trimmed;
}

auto FindKey(std::vector<AnsiString>& lines, AnsiView key) {
    // Finds the first line whose part before "=" is the key, so "Abc = 1" matches "ABC". Lines
    // without "=" do not match, whatever they contain.
    return std::ranges::find_if(lines, [&](const AnsiString& line) {
        const std::size_t sign = line.find('=');
        return sign != AnsiString::npos && SameText(Trim(line.substr(0, sign)), Trim(key));
    });
}

} // namespace

UserLookupLists::UserLookupLists() {
    const Path file = DefinitionPath(kUserLookupFile);
    if (!FileExists(file))
        return;
    // Lines before the first header or below a lone "$" belong to no list and are not loaded. The
    // flag also keeps `lists_.back()` from being called while there is no list.
    bool inList = false;
    for (const AnsiString& line : SplitLines(AsAnsi(ReadFile(file)))) {
        if (line.starts_with('$')) {
            AnsiString name = TrimRight(line).substr(1);
            inList = !name.empty();
            if (inList)
                lists_.push_back({std::move(name), {}});
        } else if (inList && !IsBlank(line)) {
            lists_.back().lines.push_back(Trim(line));
        }
    }
}

void UserLookupLists::Save() {
    AnsiString text;
    for (const List& list : lists_)
        text += "$" + list.name + "\r\n" + JoinLines(list.lines);
    const Path file = DefinitionPath(kUserLookupFile);
    ForceDirectories(file.parent_path());
    WriteFileDurably(file, AsBytes(text));
    // Cleared only after the write, so a write that throws leaves the changes marked as unsaved.
    modified_ = false;
    DictList().FreeInstDicts();
}

std::vector<AnsiString> UserLookupLists::Names() const {
    std::vector<AnsiString> names;
    for (const List& list : lists_)
        names.push_back(list.name);
    return names;
}

void UserLookupLists::AddList(AnsiView name) {
    const AnsiString trimmed = Trim(name);
    if (trimmed.empty() || !IsOneLine(trimmed))
        throw Exception(TrEdi("Enter a name for the new UserLookup list."));
    if (std::ranges::any_of(lists_, [&](const List& list) { return SameText(list.name, trimmed); }))
        throw Exception(Format(TrEdi("A list with the name \"%s\" already exists."), trimmed));
    lists_.push_back({trimmed, {}});
    modified_ = true;
}

void UserLookupLists::DeleteList(AnsiView name) {
    // `IndexOf` throws for an unknown name before anything is erased.
    lists_.erase(lists_.begin() + static_cast<std::ptrdiff_t>(IndexOf(name)));
    modified_ = true;
}

std::vector<UserLookupLists::Entry> UserLookupLists::Entries(AnsiView list) const {
    std::vector<Entry> entries;
    for (const AnsiString& line : lists_[IndexOf(list)].lines) {
        if (const std::size_t sign = line.find('='); sign != AnsiString::npos)
            entries.push_back({line.substr(0, sign), line.substr(sign + 1)});
    }
    return entries;
}

void UserLookupLists::SetValue(AnsiView list, const Entry& entry) {
    // Checked before the list is touched, so a refused entry changes nothing.
    const auto [key, value] = Checked(entry);
    std::vector<AnsiString>& lines = lists_[IndexOf(list)].lines;
    if (value.empty())
        DeleteEntry(list, key);
    else if (const auto line = FindKey(lines, key); line != lines.end())
        *line = key + "=" + value;
    else
        lines.push_back(key + "=" + value);
    modified_ = true;
}

void UserLookupLists::ReplaceEntry(AnsiView list, AnsiView oldKey, const Entry& entry) {
    // The new entry is checked before the old one is deleted; otherwise a refused entry would cost
    // the operator the old one. When the keys differ only in case, nothing is deleted and
    // `SetValue` rewrites the line where it stands.
    if (!SameText(Checked(entry).key, Trim(oldKey)))
        DeleteEntry(list, oldKey);
    SetValue(list, entry);
}

void UserLookupLists::DeleteEntry(AnsiView list, AnsiView key) {
    std::vector<AnsiString>& lines = lists_[IndexOf(list)].lines;
    // Removes the first match only; a second line with the same key stays and is found from then
    // on.
    if (const auto line = FindKey(lines, key); line != lines.end()) {
        lines.erase(line);
        modified_ = true;
    }
}

std::size_t UserLookupLists::IndexOf(AnsiView name) const {
    const auto found = std::ranges::find_if(lists_, [&](const List& list) { return SameText(list.name, name); });
    if (found == lists_.end())
        throw Exception(Format(TrEdi("A UserLookup table named \"%s\" does not exist."), name));
    return static_cast<std::size_t>(found - lists_.begin());
}

} // namespace qx5
