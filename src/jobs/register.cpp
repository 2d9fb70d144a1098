#include "jobs/register.h"

#include "common/backup/backup_manager.h"
#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/startup/odette_init.h"
#include "filterengine/model/filter_factory.h"
#include "jobs/eerp/eerp_filter.h"
#include "jobs/eerp/eerp_manager.h"
#include "jobs/eerp/received_files.h"
#include "jobs/files/outgoing_backup.h"
#include "jobs/files/sent_folder.h"
#include "jobs/files/unique_file_date.h"
#include "jobs/filters/odette_job_filter.h"
#include "jobs/list/job_file.h"
#include "jobs/list/job_list.h"
#include "jobs/list/send_job.h"
#include "partners/oftp_partner_read.h"
#include "partners/partner_services.h"

namespace qx5 {
namespace {

class OFTPSendJobs final : public IOFTPSendJobs {
public:
    TGPID StartSendJob(const TOFTPPartnerRead& partner, const std::optional<TFileStringList>& files) override {
        return QueueSendJob(partner, files);
    }
};

} // namespace

void RegisterJobs(Services& services) {
    services.Add<TUniqueFiledate>();
    services.Add<TAllSentFolders>();
    services.Add<TEERPManager>();
    FilterFactory().RegisterFilter<TFilter_EERP>("TFilter_EERP");
    FilterFactory().RegisterFilter<TFilter_OdetteJob>("TFilter_OdetteJob");

    auto& jobs = services.Add<TJobList>(DirMan().Decode(kJobFile));
    // The list is replaced by a rename, so a copy taken at any moment is a whole list.
    Backup().RegisterFile(std::string(kJobFile));
    // A restored station sends what the jobs still wait for, and books the receipts that are still owed.
    Backup().RegisterExternalBackup(TBackupType::btManualAndDaily, {"$DATA$\\Odette\\Out"}, BackUpOutgoingFolders);
    services.Adopt<IOFTPSendJobs>(std::make_unique<OFTPSendJobs>());
    const auto module = std::make_shared<ModuleRegistration>(
        OdetteInterface().RegisterModule({.name = "JobList", .OnOptionsChange = [&jobs] { jobs.StartJobList(); }}));
    services.AtEnd([module] { module->ReleaseModule(); });
    // A receipt that a power cut took from the queue after our EFPA is owed again from the start, not only once a
    // session reads that partner's record.
    OdetteInit().RegisterInitProc("RECEIVEDFILES", TZazadiZAInitState::oisRegLoaded,
                                  StartAndStop([] { ReceivedFiles().QueueLostReceipts(); }));
}

} // namespace qx5
