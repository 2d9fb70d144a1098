#include "edi/model/dict/dictionary.h"

#include "edi/model/dict/dictionary_list.h"
#include "platform/format.h"

namespace qx5 {
namespace {

std::string ErrorText(TDictionaryError errorCode, AnsiView name) {
    if (errorCode == TDictionaryError::deFileNotFound)
        return TrEdi("Codelist-file not found.");
    if (errorCode == TDictionaryError::deNoLookupTable)
        return Format(TrEdi("Codelist \"%s\" not found."), name);
    return Format(TrEdi("Key \"%s\" not found."), name);
}

} // namespace

EDictionary::EDictionary(TDictionaryError errorCode, AnsiView name) : Exception(ErrorText(errorCode, name)) {}

IDictionary* TFieldDictInfo::Get() {
    if (!dict && !dictName.empty())
        dict = DictList().GetDictionary(dictName, initParams);
    return dict.get();
}

AnsiString ExpandFieldTokens(AnsiView parameters, const FieldTextSource& fieldText) {
    AnsiString expanded;
    while (fieldText) {
        const std::size_t start = parameters.find('@');
        const std::size_t end = parameters.find(';', start);
        if (end == AnsiView::npos)
            break;
        expanded += parameters.substr(0, start);
        if (parameters[start + 1] == 'F')
            expanded += fieldText(parameters.substr(start + 2, end - start - 2));
        parameters.remove_prefix(end + 1);
    }
    return expanded += parameters;
}

} // namespace qx5
