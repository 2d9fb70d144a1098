#pragma once

#include "edi/model/dict/dictionary.h"
#include "foundation/timer.h"
#include "platform/text_match.h"

#include <map>
#include <mutex>
#include <vector>

namespace qx5 {

/// The kinds of dictionary ("CD", "EdifactCD", "SQL", "SQLn") and their live instances. Those who ask with the same
/// parameters share an instance, which goes at most ten seconds after the last of them has let go of it.
class TDictionaryList {
public:
    /// Makes and loads a dictionary, or throws.
    using Factory = std::function<std::shared_ptr<IDictionary>(AnsiView initParams)>;

    TDictionaryList();

    void RegisterDict(AnsiView dictName, Factory dict);
    /// An unknown name is logged and thrown; what the dictionary throws while loading passes.
    std::shared_ptr<IDictionary> GetDictionary(AnsiView dictName, AnsiView initParams);
    /// Releases the instances that nobody uses.
    void FreeInstDicts();

private:
    struct Kind {
        Factory create;
        std::vector<std::shared_ptr<IDictionary>> instances;
    };

    std::mutex mutex_;
    std::map<AnsiString, Kind, CaseBlindLess> kinds_;
    TThreadedTimer releaseTimer_;
};

TDictionaryList& DictList();

} // namespace qx5
