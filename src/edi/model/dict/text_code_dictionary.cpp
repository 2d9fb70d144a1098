/*
 * Reads a text file of code lists into memory once, in the constructor, and answers look-ups from
 * there. The parser carries two things from line to line: the list begun last, which receives the
 * entries, and the headline waiting for the next entry. `LookUp` throws for an unknown list or
 * key, while `GetCodeObject` reports an unknown list as null.
 */
#include "edi/model/dict/text_code_dictionary.h"

#include "edi/model/definition_files.h"
#include "foundation/text.h"
#include "platform/files.h"

#include <algorithm>

namespace qx5 {

TDictCodeLst::TDictCodeLst(AnsiView fileName) : fileName_(fileName) {
    const Path file = DefinitionPath(ToUtf8(fileName));
    if (!FileExists(file))
        throw EDictionary(TDictionaryError::deFileNotFound);
    AnsiString headline;
    for (const AnsiString& untrimmed : SplitLines(AsAnsi(*Definitions().Load(file)))) {
        const AnsiString line = Trim(untrimmed);
        const std::size_t equals = line.find('=');
        // Tested before "=", so "$a=b" starts a list named "a=b". An entry splits at its first
        // "=": "k=x=y" has the key "k" and the value "x=y".
        if (line.starts_with('$')) {
            lists_.emplace_back(line.substr(1));
        } else if (equals != AnsiView::npos) {
            // An entry above the first "$" line belongs to no list and is dropped, together with
            // its headline.
            if (!lists_.empty())
                lists_.back().AddItem(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), headline);
            headline.clear();
        } else if (!line.empty()) {
            headline = line;
        }
    }
}

AnsiString TDictCodeLst::LookUp(AnsiView value, AnsiView parameters, const FieldTextSource& fieldText) {
    const AnsiString name = ExpandFieldTokens(parameters, fieldText);
    // The name must match exactly here; `GetCodeObject` ignores case.
    const auto list = std::ranges::find(lists_, name, &TCodeList::Name);
    if (list == lists_.end())
        throw EDictionary(TDictionaryError::deNoLookupTable, name);
    if (!list->KeyExists(value))
        throw EDictionary(TDictionaryError::deKeyDoesntExist, value);
    return list->Value(value);
}

bool TDictCodeLst::IsSameDict(AnsiView initParams) {
    return SameText(initParams, fileName_);
}

const TCodeList* TDictCodeLst::GetCodeObject(AnsiView parameters) {
    const auto found =
        std::ranges::find_if(lists_, [&](const TCodeList& list) { return SameText(list.Name(), parameters); });
    // Points into `lists_`, so it must not outlive the dictionary.
    return found == lists_.end() ? nullptr : &*found;
}

} // namespace qx5
