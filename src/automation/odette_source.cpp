/*
 * Turns received files into queue items for the filter engine. A filter enters its wishes in the
 * shared registry in `Init`; when a session's files are post-processed, `FilesReceived` goes
 * through the entries and pushes items for those whose partner and mask fit. An item bears the id
 * of the filter that it is meant for, and `DoExecute` checks this id before it passes the item on.
 */
#include "automation/odette_source.h"

#include "common/oplog/sys_watch.h"
#include "filterengine/engine/filter_engine.h"
#include "platform/text_match.h"

namespace qx5 {
namespace {

using Wanted = TGlobalOdetteSource::TFilterListItem;

bool TakesPartner(const Wanted& filter, std::string_view keyCode) {
    return filter.keyCodes.empty() ||
           std::ranges::any_of(filter.keyCodes, [&](const std::string& key) { return SameText(key, keyCode); });
}

void Push(PinItemPtr item, const Wanted& filter, std::string_view keyCode) {
    // `DoExecute` compares this id with its own, so two filters that want the same file each get
    // an item of their own.
    item->sourceId = filter.filterID.ToString();
    item->metaData.SetValue("PartnerID", keyCode);
    item->metaData.SetValue("Direction", "incoming");
    FilterEngine().PushQueueItem(std::move(item));
}

void Offer(const TFileInfoList& files, const Wanted& filter, std::string_view keyCode) {
    // Filled only for a batching filter. If two of three files match the mask, such a filter gets
    // one item with both, another filter two items with one each.
    PinItemPtr batch = CreatePinItem();
    for (const TFileInfo& file : files) {
        if (filter.pattern && !filter.pattern->Matches(file.name))
            continue;
        if (filter.allowBatch)
            batch->AddFile(file.GetFullFileName(), file.fileId);
        else
            Push(CreatePinItem(file.GetFullFileName(), file.fileId), filter, keyCode);
    }
    // Without a matching file the batch has no file entry and is not queued.
    if (batch->metaData.NameExists(kFilesMetaData))
        Push(std::move(batch), filter, keyCode);
}

} // namespace

TGlobalOdetteSource::TGlobalOdetteSource()
    : module_(OdetteInterface().RegisterModule(
          {.name = "GlobalOdetteSource",
           .OnPostProcFinished = [this](const TFileInfoList& files) { FilesReceived(files); }})) {}

void TGlobalOdetteSource::RegisterFilter(TFilterListItem filter) {
    const std::lock_guard lock(sync_);
    if (std::ranges::count(filters_, filter.filterID, &TFilterListItem::filterID) != 0)
        SysWatch().RaiseError("RegisterFilter: Duplicate OdetteSource-Filter registration");
    filters_.push_back(std::move(filter));
}

void TGlobalOdetteSource::DeRegisterFilter(const Guid& filterID) {
    const std::lock_guard lock(sync_);
    if (std::erase_if(filters_, [&](const TFilterListItem& filter) { return filter.filterID == filterID; }) == 0)
        SysWatch().RaiseError("DeregisterFilter: Filter not found");
}

void TGlobalOdetteSource::FilesReceived(const TFileInfoList& files) {
    const std::string keyCode = OdetteInterface().GetKeyCode();
    const std::lock_guard lock(sync_);
    for (const TFilterListItem& filter : filters_)
        if (TakesPartner(filter, keyCode))
            Offer(files, filter, keyCode);
}

TFilter_OdetteSource::~TFilter_OdetteSource() {
    // `DeRegisterFilter` throws for an unknown id, which in a destructor would end the program. A
    // filter whose `Init` failed or was not called has no entry to remove.
    if (registered_)
        registry_->DeRegisterFilter(wanted_.filterID);
}

PropertyTable TFilter_OdetteSource::Properties() {
    return {Required("PartnerKeyCodes", wanted_.keyCodes), Optional("FilePattern", filePattern_),
            Optional("AllowBatch", wanted_.allowBatch)};
}

void TFilter_OdetteSource::Init() {
    if (!filePattern_.empty()) {
        wanted_.pattern = FileMask::Parse(filePattern_);
        if (!wanted_.pattern)
            SysWatch().RaiseError(Format(Tr("\"%s\" is not a valid file mask."), filePattern_));
    }
    // Comes last, so that a filter with a bad mask is not entered, and the flag is set only once
    // the entry exists.
    registry_->RegisterFilter(wanted_);
    registered_ = true;
}

TFilterResult TFilter_OdetteSource::DoExecute(const PinItemPtr& inputItem) {
    if (!inputItem)
        return TFilterResult::frPreconditionFailed;
    // The item is addressed to another source filter; that is no error, so this one gives up
    // silently.
    if (Guid::Parse(inputItem->sourceId) != wanted_.filterID)
        return TFilterResult::frSilentAbort;
    const auto operation = BeginOwnOperation();
    SetOutputItem(0, inputItem);
    return TFilterResult::frOK;
}

} // namespace qx5
