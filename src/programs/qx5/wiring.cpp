#include "programs/qx5/wiring.h"

#include "as2/as2_handler.h"
#include "automation/automation_manager.h"
#include "channels/register_channels.h"
#include "channels/status_monitor.h"
#include "edi/register_edi.h"
#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/register.h"
#include "eps/eps_module.h"
#include "filterengine/register.h"
#include "ftp/register.h"
#include "gui/print/qt_text_printer.h"
#include "jobs/register.h"
#include "oftp/register.h"
#include "partners/partner_services.h"
#include "partners/register.h"
#include "programs/qx5/instance_manager.h"
#include "remote/register.h"
#include "security/certdb/cert_db.h"
#include "security/register.h"
#include "sftp/register.h"
#include "transferlog/register.h"
#include "users/remote_user_db.h"

namespace qx5 {
namespace {

class CertDBIssuerChains final : public IIssuerChains {
    CertificateList IssuersOf(const Certificate& certificate) override {
        CertificateList issuers;
        if (const TCertDB* database = FindCertDB())
            database->ExportChainToStore(certificate, issuers, false);
        return issuers;
    }
};

} // namespace

void RegisterEngine(Services& services) {
    RegisterFilterEngine(services);
    RegisterTransferLog(services);
    RegisterSecurity(services);
    RegisterPartners(services);
    RegisterJobs(services);
    RegisterChannels(services);
    RegisterOftp(services);
    RegisterAS2(services);
    services.Adopt<IIssuerChains>(std::make_unique<CertDBIssuerChains>());
    services.Adopt<ITextPrinter>(std::make_unique<QtTextPrinter>());
    RegisterEdi(services);
    RegisterAutomation(services);
    RegisterEdiProcessing(services);
    RegisterUsers(services);
    RegisterRemote(services);
    RegisterSftp(services);
    RegisterFtp(services);
    RegisterEps(services);
    RegisterStatusMonitor(services, InstanceMan().GetStartedByService());
}

EngineHost::Listeners EngineListeners() {
    return {.onPreprocError =
                [](DateTime time, TGPID fileId) {
                    if (TEDIAutoConvert* edi = EDIAutoProc())
                        edi->PreprocError(time, fileId);
                },
            .onReplacementsAcknowledged = [] { CertDB().RemoveReferencesMarkedAsRevoked(); }};
}

} // namespace qx5
