#include "edi/model/dict/code_list.h"

#include "foundation/text.h"

#include <algorithm>

namespace qx5 {

void TCodeList::AddItem(AnsiView key, AnsiView value, AnsiView headline) {
    byUpperKey_.try_emplace(UpperCase(key), entries_.size());
    entries_.push_back({AnsiString(key), AnsiString(value), AnsiString(headline)});
}

AnsiString TCodeList::Value(AnsiView key) const {
    const Entry* entry = FindKey(key);
    return entry ? entry->value : AnsiString();
}

AnsiString TCodeList::KeyOfValue(AnsiView value) const {
    const Entry* entry = FindValue(value);
    return entry ? entry->key : AnsiString();
}

AnsiString TCodeList::Map(AnsiView text, TCodeMapping mapping) const {
    return mapping == TCodeMapping::mapValueToKey ? KeyOfValue(text) : Value(text);
}

const TCodeList::Entry* TCodeList::FindKey(AnsiView key) const {
    const auto found = byUpperKey_.find(UpperCase(key));
    return found == byUpperKey_.end() ? nullptr : &entries_[found->second];
}

const TCodeList::Entry* TCodeList::FindValue(AnsiView value) const {
    const auto found = std::ranges::find_if(entries_, [&](const Entry& entry) { return SameText(entry.value, value); });
    return found == entries_.end() ? nullptr : &*found;
}

} // namespace qx5
