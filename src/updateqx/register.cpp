#include "updateqx/register.h"

#include "edi/model/definition_files.h"
#include "updateqx/folder_copy_steps.h"
#include "updateqx/halden_steps.h"
#include "updateqx/message_log_steps.h"
#include "updateqx/partner_steps.h"
#include "updateqx/settings_steps.h"
#include "updateqx/updater_factory.h"

namespace qx5 {
namespace {

template <typename Step>
TUpdaterFactory::StepMaker Make() {
    return [] { return std::make_unique<Step>(); };
}

} // namespace

void RegisterUpdater(Services& services) {
    if (!FindService<DefinitionFiles>())
        services.Add<DefinitionFiles>();
    TUpdaterFactory& factory = services.Add<TUpdaterFactory>();
    factory.RegisterUpdate(Make<TUpdateMsgLogDbf>(), "UpdateMsgLogDbf", "V4Updates", {"UpdateMsgLogDbf_MsgCount"});
    factory.RegisterUpdate(Make<TIncrementsUpdate>(), "IncrementsUpdate", "V4Updates", {});
    factory.RegisterUpdate(Make<TMsgLogDBUpdater2>(), "MsgListUpdate", "V4Updates", {"UpdateMsgLogDbf"});
    factory.RegisterUpdate(Make<TUpdateMsgLogDbf_MsgCount>(), "UpdateMsgLogDbf_MsgCount", "V4Updates", {});
    factory.RegisterUpdate(Make<TCopyFilesToAppData>(), "V3I_CopyFiles", "importv3");
    factory.RegisterUpdate(Make<TRegistryToFiles>(), "V3I_Registry", "importv3");
    factory.RegisterUpdate(Make<TCopyPartnerDB>(), "Import95DB", "Import95");
    factory.RegisterUpdate(Make<TCopy95Files>(), "Import95Files", "import95");
    factory.RegisterUpdate(Make<TImport95Options>(), "Import95Options", "import95");
    factory.RegisterUpdate(Make<TImport95Updater>(), "Update95Import", "95Updates", {});
    factory.RegisterUpdate(Make<TCopyV4ToV5>(), "V4I_CopyFiles", "importv4");
    factory.RegisterUpdate(Make<TUpdateOFTPGroups>(), "V5OFTPGroups", "v5updates");
}

} // namespace qx5
