#include "eps/eps_filters.h"

#include "common/errors/fault_report.h"
#include "ediprocessing/vda_od_interface.h"
#include "eps/script_runner.h"
#include "platform/format.h"

namespace qx5 {

TFilterResult TFilter_EPSExecutor::Execute() {
    if (const OperationPtr operation = SysWatch().CurrentOperation())
        operation->SetKeyCode(partnerKey_);
    const TFilterResult result = ExecuteScript(
        {.scriptKey = scriptKey_, .partnerKey = partnerKey_, .fileName = GetInputItem().fileName.native()},
        StopToken());
    if (result == TFilterResult::frOK)
        PassThrough();
    else
        ReleaseInputs();
    return result;
}

TFilterResult TFilter_EPSEDI::Execute() {
    const TPinItem& item = GetInputItem();
    const std::string partnerKey = item.metaData.GetValue("Partner");
    if (partnerKey.empty()) {
        SysWatch().Error(Tr("Missing partner key"));
        ReleaseInputs();
        return TFilterResult::frError;
    }
    const TMetaData* files = item.metaData.Find(kFilesMetaData);
    if (!files || files->GetCount() == 0)
        SysWatch().Hint(Tr("No files to process"));
    for (std::size_t i = 0; files && i < files->GetCount(); ++i) {
        const TGPID fileId = StringToGPIDDef(files->GetSubDatas(i).GetValue("GPID"), 0);
        const auto operation = SysWatch().BeginOperation("FILE", partnerKey, fileId);
        try {
            TVDAOdInterface* edi = VDAOdInterface();
            if (!edi)
                throw Exception(Tr("The EDI processing does not run."));
            edi->PutIncomingEPS(Path(files->GetValues(i)), partnerKey, fileId);
        } catch (const std::exception& e) {
            SysWatch().Error(Format(Tr("Error passing file to Module EDI: [%s] %s"), GradeTag(e), e.what()));
        }
    }
    PassThrough();
    return TFilterResult::frOK;
}

} // namespace qx5
