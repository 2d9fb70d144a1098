#pragma once

#include "edi/model/dict/code_list.h"
#include "edi/model/dict/dictionary.h"

namespace qx5 {

/// The dictionary "CD": the code lists of a text file, in which "$name" starts a list, "key=value" is an entry and
/// any other line is the headline of the next entry. A look-up's parameters name the list.
class TDictCodeLst : public IDictionary {
public:
    /// `fileName` may hold placeholders.
    explicit TDictCodeLst(AnsiView fileName);

    AnsiString LookUp(AnsiView value, AnsiView parameters, const FieldTextSource& fieldText = {}) override;
    bool IsSameDict(AnsiView initParams) override;
    AnsiString GetInitParams() const override { return fileName_; }
    const TCodeList* GetCodeObject(AnsiView parameters) override;

private:
    AnsiString fileName_;
    std::vector<TCodeList> lists_;
};

} // namespace qx5
