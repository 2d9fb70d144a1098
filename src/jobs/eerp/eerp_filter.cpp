#include "jobs/eerp/eerp_filter.h"

#include "common/oplog/sys_watch.h"
#include "filterengine/filters/held_edi_entries.h"
#include "foundation/numbers.h"
#include "jobs/eerp/eerp_manager.h"
#include "platform/services.h"

namespace qx5 {
namespace {

TEERPInfo ReceiptFor(const TPinItem& item) {
    const auto value = [&](std::string_view name) { return item.metaData.GetValue(name); };
    const std::string error = value("Error");
    return {.eerpType = error.empty() || error == "0" ? TEERPType::EERP : TEERPType::NERP,
            .signEERP = value("SignedEERPrequest") == "1",
            .inDir = item.fileName.parent_path(),
            .date = value("EERPDate"),
            .time = value("EERPTime"),
            .virtFileName = value("VirtualFileName"),
            .physFileName = value("FileName"),
            .sfid = value("SFID"),
            .ownSFID = value("OwnSFID"),
            .errText = value("ErrorText"),
            .fileHash = value("FileHash"),
            .fileSize = StrToInt64Def(value("FileSize"), 0),
            .timeExt = StrToIntDef(value("ExtTimeStamp"), 0),
            .errNum = StrToIntDef(error, 0),
            .gpid = item.gpid,
            .keyCode = value("KeyCode")};
}

void QueueReceipt(TPinItem& item) {
    const TEERPInfo receipt = ReceiptFor(item);
    if (auto* held = FindService<IHeldEdiEntries>(); held && receipt.eerpType == TEERPType::NERP)
        held->DeleteFromHold(item.gpid);
    try {
        EERPManager().StoreEERP(receipt.keyCode, receipt);
    } catch (const Exception& error) {
        return SysWatch().ErrorFmt(Tr("Error storing the EERP for \"%s\": %s"), receipt.virtFileName, error.what());
    }
    item.metaData.SetValue("EERPsent", "1");
    item.metaData.SetValue("EERPexpected", "0");
}

} // namespace

TFilterResult TFilter_EERP::Execute() {
    TPinItem& item = GetInputItem();
    if (item.metaData.GetValue("EERPexpected") == "1" && item.metaData.GetValue("EERPsent") != "1")
        QueueReceipt(item);
    PassThrough();
    return TFilterResult::frOK;
}

} // namespace qx5
