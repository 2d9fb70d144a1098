#include "edi/model/dict/dictionary_list.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/dict/edifact_code_dictionary.h"
#include "edi/model/dict/sql_dictionary.h"
#include "edi/model/dict/text_code_dictionary.h"
#include "platform/format.h"
#include "platform/services.h"

namespace qx5 {
namespace {

template <typename Dictionary>
std::shared_ptr<IDictionary> Make(AnsiView initParams) {
    return std::make_shared<Dictionary>(initParams);
}

} // namespace

TDictionaryList::TDictionaryList() : releaseTimer_(std::chrono::seconds(10), [this] { FreeInstDicts(); }) {
    RegisterDict("CD", Make<TDictCodeLst>);
    RegisterDict("EdifactCD", Make<TDictEDIFACTCodeLst>);
    RegisterDict("SQL", Make<TDictSQL>);
    RegisterDict("SQLn", Make<TDictSQLnFields>);
}

void TDictionaryList::RegisterDict(AnsiView dictName, Factory dict) {
    const std::lock_guard lock(mutex_);
    kinds_[AnsiString(dictName)] = {std::move(dict)};
}

std::shared_ptr<IDictionary> TDictionaryList::GetDictionary(AnsiView dictName, AnsiView initParams) {
    std::unique_lock lock(mutex_);
    const auto found = kinds_.find(dictName);
    if (found == kinds_.end()) {
        lock.unlock();
        SysWatch().RaiseError(Format(TrEdi("Dictionary class \"%s\" not found."), dictName));
    }
    Kind& kind = found->second;
    for (const auto& instance : kind.instances)
        if (instance->IsSameDict(initParams))
            return instance;
    releaseTimer_.SetEnabled(true);
    return kind.instances.emplace_back(kind.create(initParams));
}

void TDictionaryList::FreeInstDicts() {
    const std::lock_guard lock(mutex_);
    for (auto& [name, kind] : kinds_)
        std::erase_if(kind.instances, [](const auto& instance) { return instance.use_count() == 1; });
}

TDictionaryList& DictList() {
    return Service<TDictionaryList>();
}

} // namespace qx5
