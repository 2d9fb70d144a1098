#pragma once

#include "edi/model/dict/dictionary.h"
#include "platform/path.h"

namespace qx5 {

class TSQLDataBase;

/// The dictionary "SQL": a look-up's parameters are a SELECT on the tables of a folder, with ":V" for the value.
/// It gives the first field of the first row.
class TDictSQL : public IDictionary {
public:
    /// `folder` may hold placeholders.
    explicit TDictSQL(AnsiView folder);

    AnsiString LookUp(AnsiView value, AnsiView parameters, const FieldTextSource& fieldText = {}) override;
    bool IsSameDict(AnsiView initParams) override;
    AnsiString GetInitParams() const override { return initParams_; }
    const TCodeList* GetCodeObject(AnsiView) override { return nullptr; }

protected:
    virtual AnsiString RowText(const TSQLDataBase& row) const;

private:
    AnsiString initParams_;
    Path folder_;
};

/// The dictionary "SQLn": the same with the value trimmed. It gives all fields of the row as `"a","b"`.
class TDictSQLnFields : public TDictSQL {
public:
    using TDictSQL::TDictSQL;

    AnsiString LookUp(AnsiView value, AnsiView parameters, const FieldTextSource& fieldText = {}) override;

protected:
    AnsiString RowText(const TSQLDataBase& row) const override;
};

} // namespace qx5
