#pragma once

#include "edi/model/dict/code_list.h"
#include "edi/model/dict/dictionary.h"
#include "platform/stream.h"

#include <map>
#include <mutex>

namespace qx5 {

/// The dictionary "EdifactCD": the lists of one binary code-list file, each loaded when it is first asked for.
/// A look-up's parameters are the list's ID; a code that the list lacks gives an empty text.
class TDictEDIFACTCodeLst : public IDictionary {
public:
    /// `initParams` are the file's name, ";" and the ID of a list.
    explicit TDictEDIFACTCodeLst(AnsiView initParams);

    AnsiString LookUp(AnsiView value, AnsiView parameters, const FieldTextSource& fieldText = {}) override;
    /// True for the same file; the list that the parameters name is then loaded too.
    bool IsSameDict(AnsiView initParams) override;
    AnsiString GetInitParams() const override { return initParams_; }
    const TCodeList* GetCodeObject(AnsiView parameters) override;

private:
    void ReadIndex();
    void Load(AnsiView listID);

    const AnsiString initParams_;
    std::shared_ptr<const Bytes> file_;
    std::map<AnsiString, int> offsets_; ///< by upper-cased ID, as are the lists
    std::mutex mutex_;
    std::map<AnsiString, TCodeList> lists_;
};

/// The contents of a binary code-list file with these lists.
Bytes WriteEdifactCodeLists(const std::vector<TCodeList>& lists);

} // namespace qx5
