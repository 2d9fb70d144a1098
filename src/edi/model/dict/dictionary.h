#pragma once

#include "platform/ansi_string.h"
#include "platform/error.h"

#include <functional>
#include <memory>

namespace qx5 {

class TCodeList;

enum class TDictionaryError { deFileNotFound, deNoLookupTable, deKeyDoesntExist };

class EDictionary : public Exception {
public:
    /// `name` is the code list or key that is missing.
    explicit EDictionary(TDictionaryError errorCode, AnsiView name = {});
};

/// Gives the text of the message's field that a token "@F" + name + ";" in look-up parameters names.
using FieldTextSource = std::function<AnsiString(AnsiView fieldName)>;

/// Turns a code into its text. Instances come from `DictList()`, are shared, and may be used by several threads.
class IDictionary {
public:
    virtual ~IDictionary() = default;

    /// The entry for `value`. `parameters` name the code list or hold the SQL statement. With `fieldText`, their
    /// "@...;" tokens are resolved, in a way that never lets a field's text become part of a statement.
    /// Throws `EDictionary`.
    virtual AnsiString LookUp(AnsiView value, AnsiView parameters, const FieldTextSource& fieldText = {}) = 0;
    /// Whether this instance can serve a request with these parameters too.
    virtual bool IsSameDict(AnsiView initParams) = 0;
    virtual AnsiString GetInitParams() const = 0;
    /// The code list of that name, or null. It lives as long as the dictionary.
    virtual const TCodeList* GetCodeObject(AnsiView parameters) = 0;
};

/// What a field knows of its dictionary. The names are kept, so that a structure can be read and written without
/// opening the dictionary.
struct TFieldDictInfo {
    AnsiString dictName; ///< as registered; empty for none
    AnsiString initParams;
    AnsiString lookUpParams;
    std::shared_ptr<IDictionary> dict;

    /// The dictionary, fetched from `DictList()` when first needed; null when the field has none.
    IDictionary* Get();
};

/// `parameters` with each token "@F" + name + ";" replaced by that field's text, and every other "@...;" removed.
AnsiString ExpandFieldTokens(AnsiView parameters, const FieldTextSource& fieldText);

} // namespace qx5
