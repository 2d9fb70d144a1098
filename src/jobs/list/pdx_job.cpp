/*
 * Writes our contact data for a partner into an XML file and wraps that file in a certificate job.
 * The data come from request.partner, while the file name and the job's addressee come from the
 * receiver, so the setup made for one partner can go to another. The job is made only after the
 * file has been saved; a failed save ends in an exception with a text for the operator.
 */
#include "jobs/list/pdx_job.h"

#include "common/oplog/sys_watch.h"
#include "jobs/files/file_line_cert.h"
#include "partners/oftp_partner_read.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/format.h"
#include "security/certdb/cert_paths.h"

namespace qx5 {

Path PDXOutFile(const std::string& receiver) {
    return OwnCertPath() / Format("pdx_out_%s.unsigned.xml", receiver);
}

JobPtr CreatePDXJob(const PDXJobRequest& request) {
    const auto operation = SysWatch().BeginOperation("CREATEPDXJOB", request.partner);
    // LastError is read below, when saving has failed without an exception and the log is the only
    // source of a reason.
    operation->SetKeepLastError();
    TOFTPPartnerRead partner;
    if (!partner.SetPartner(request.partner))
        throw Exception(Format(Tr("The partner \"%s\" does not exist."), request.partner));
    if (!partner.GetFlagFieldBool(PartnerFlag::AutoCertSupport))
        throw Exception(Tr("Automatic certificate exchange is not enabled for this partner."));
    const std::string receiver = request.receiver.empty() ? request.partner : request.receiver;
    const Path file = PDXOutFile(receiver);
    const DateTime validFrom = request.validFrom.IsZero() ? Now() : request.validFrom;
    bool saved = false;
    std::string reason;
    try {
        saved = partner.SaveToPDX(file, !request.fullStationInfo, validFrom);
    } catch (const std::exception& error) {
        reason = error.what();
        SysWatch().ErrorFmt(Tr("Error creating PDX file: %s"), error.what());
    }
    if (!saved) {
        // The text of a caught exception wins; a logged message fills in only when there is none.
        if (const auto logged = operation->LastError(); reason.empty() && logged)
            reason = logged->msgText;
        // A failed save may leave part of a file behind, or an older one of that name.
        DeleteFile(file);
        // The operator learns the reason here, not only from the log.
        throw Exception(
            reason.empty()
                ? Format(Tr("The contact data for \"%s\" could not be created. See the log for details."),
                         partner.GetName())
                : Format(Tr("The contact data for \"%s\" could not be created.\n\n%s"), partner.GetName(), reason));
    }
    auto files = std::make_unique<TFileList>();
    files->destPath = OwnCertPath();
    files->AddFile(std::make_unique<TFileLineCert>(TFileLineCertType::ownCert, 0, file.filename(),
                                                   TFileLineCertCmd::certCommSetup));
    return TOdetJob::CreateCertJob(receiver, std::move(files));
}

} // namespace qx5
