#include "programs/qx5/wiring.h"

#include "as2/lines/as2_handler.h"
#include "automation/automation_manager.h"
#include "channels/register_channels.h"
#include "channels/status_monitor.h"
#include "edi/register_edi.h"
#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/register.h"
#include "email/email_module.h"
#include "engdat/register_engdat.h"
#include "eps/eps_module.h"
#include "filterengine/register.h"
#include "ftp/register.h"
#include "gui/print/qt_text_printer.h"
#include "jobs/register.h"
#include "oftp/register.h"
#include "packages/package_manager.h"
#include "packages/register.h"
#include "packages/updater_thread.h"
#include "partners/partner_services.h"
#include "partners/register.h"
#include "programs/qx5/instance_manager.h"
#include "remote/register.h"
#include "security/certdb/cert_db.h"
#include "security/register.h"
#include "sftp/register.h"
#include "transferlog/register.h"
#include "users/remote_user_db.h"
#include "web/server/web_server.h"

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

/// What the status monitor and the web interface learn of the package store.
class StorePackageStatus final : public IPackageStatus {
    DateTime ProductInstallDate() override {
        const TPackageInfo* product = PackageManager().GetPackageInfo(*Guid::Parse(kProductPackageGuid));
        return product ? product->installDate : DateTime();
    }
    std::optional<Update> AvailableUpdate() override {
        const auto update = AvailableUpdateInfo();
        if (!update)
            return std::nullopt;
        return Update{update->version, update->date};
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
    RegisterEngdat(services);
    RegisterAS2(services);
    services.Adopt<IIssuerChains>(std::make_unique<CertDBIssuerChains>());
    services.Adopt<ITextPrinter>(std::make_unique<QtTextPrinter>());
    RegisterEdi(services);
    RegisterAutomation(services);
    RegisterEdiProcessing(services);
    RegisterUsers(services);
    RegisterPackages(services);
    services.Adopt<IPackageStatus>(std::make_unique<StorePackageStatus>());
    RegisterRemote(services);
    RegisterSftp(services);
    RegisterFtp(services);
    RegisterEps(services);
    RegisterEmail(services);
    RegisterStatusMonitor(services, InstanceMan().GetStartedByService());
    RegisterWeb(services);
}

EngineHost::Listeners EngineListeners() {
    return {.onPreprocError =
                [](DateTime time, TGPID fileId) {
                    if (TEDIAutoConvert* edi = EDIAutoProc())
                        edi->PreprocError(time, fileId);
                },
            .onUpdateAvailable =
                [] {
                    if (EmailModule* email = FindService<EmailModule>(); email && email->ErrorMailer())
                        email->ErrorMailer()->UpdateMail();
                },
            .onReplacementsAcknowledged = [] { CertDB().RemoveReferencesMarkedAsRevoked(); }};
}

} // namespace qx5
