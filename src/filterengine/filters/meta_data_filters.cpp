#include "filterengine/filters/meta_data_filters.h"

#include "filterengine/filters/held_edi_entries.h"
#include "filterengine/flags/ext_file_info.h"
#include "foundation/text.h"
#include "platform/services.h"

namespace qx5 {

TFilterResult TFilter_SaveMetaData::Execute() {
    GetInputItem().metaData.SaveToFile(fileName_);
    PassThrough();
    return TFilterResult::frOK;
}

TFilterResult TFilter_AddMetaData::Execute() {
    if (nameAndValue_.size() >= 2)
        GetInputItem().metaData.SetValue(nameAndValue_[0], nameAndValue_[1]);
    PassThrough();
    return TFilterResult::frOK;
}

TFilterResult TFilter_LoadExtFlags::Execute() {
    if (TPinItem& item = GetInputItem(); !item.fileName.empty())
        GetMetaDataFromExtFileFlags(item.fileName, item.metaData);
    PassThrough();
    return TFilterResult::frOK;
}

TFilterResult TFilter_DeleteExtInfos::Execute() {
    if (const TPinItem& item = GetInputItem(); !fileName_.empty())
        ExtFileInfo().HandleDeleteFile(item.gpid, ReplaceAll(fileName_, "*", item.fileName.filename().native()));
    PassThrough();
    return TFilterResult::frOK;
}

TFilterResult TFilter_ErrorHandler::Execute() {
    if (auto* held = FindService<IHeldEdiEntries>())
        held->DeleteFromHold(StringToGPIDDef(GetInputItem().metaData.GetValue("GPID"), 0));
    ReleaseInputs();
    return TFilterResult::frOK;
}

} // namespace qx5
