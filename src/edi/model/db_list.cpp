#include "edi/model/db_list.h"

#include "edi/model/definition_files.h"
#include "foundation/text.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

void AddEntry(TDBListItem& table, AnsiString line, bool isKey) {
    if (isKey)
        line = Trim(line.substr(1));
    const std::size_t separator = line.find(';');
    if (separator == AnsiView::npos)
        return;
    table.entries.push_back({line.substr(0, separator), line.substr(separator + 1)});
    if (isKey)
        ++table.keyCount;
}

} // namespace

bool TDBListItem::GetAllKeysExist() const {
    return std::ranges::all_of(std::span(entries).first(keyCount), &Entry::exists);
}

std::size_t TDBListItem::GetNeededCount() const {
    return static_cast<std::size_t>(std::ranges::count_if(entries, &Entry::exists));
}

void TDBList::LoadFromFile(const Path& file) {
    if (!FileExists(file))
        throw Exception(Format(TrEdi("File \"%s\" not found!"), file));
    items_.clear();
    bool inKeys = false;
    for (const AnsiString& line : SplitLines(AsAnsi(*Definitions().Load(file)))) {
        if (line.starts_with('$')) {
            items_.push_back({Trim(line.substr(1))});
            inKeys = true;
        } else if (!items_.empty() && !IsBlank(line)) {
            inKeys = inKeys && line.starts_with('K');
            AddEntry(items_.back(), line, inKeys);
        }
    }
    for (TDBListItem& table : items_)
        if (table.keyCount == 0)
            table.keyCount = table.entries.size();
}

void TDBList::ClearExistFlags() {
    for (TDBListItem& table : items_)
        for (TDBListItem::Entry& entry : table.entries)
            entry.exists = false;
}

void TDBList::MarkExisting(AnsiView fieldDescName) {
    const auto isNamed = [&](const TDBListItem::Entry& entry) { return SameText(entry.fieldDescName, fieldDescName); };
    for (TDBListItem& table : items_)
        if (const auto entry = std::ranges::find_if(table.entries, isNamed); entry != table.entries.end())
            entry->exists = true;
}

} // namespace qx5
