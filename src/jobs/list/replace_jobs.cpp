/*
 * Strikes the replacement certificates that a departing job did not send off the waiting list in
 * the settings, and has the revoked references removed once that list runs empty.
 */
#include "jobs/list/replace_jobs.h"

#include "common/settings/settings.h"
#include "foundation/text.h"
#include "jobs/files/file_line_cert.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"

namespace qx5 {

void ForgetReplacementFiles(const TFileList& files) {
    std::vector<std::string> waiting = ParseCommaText(Settings().Get(kReplaceJobs));
    if (waiting.empty())
        return;
    std::size_t forgotten = 0;
    for (const auto& line : files) {
        const auto* cert = dynamic_cast<const TFileLineCert*>(line.get());
        // A file that reached the partner may still be acknowledged.
        const bool mayBeAcknowledged = line->TransferState() == TFileTransferState::ftsSendSuccess ||
                                       line->TransferState() == TFileTransferState::ftsEERPOutstanding;
        // The waiting list holds ids as decimal text, so a line with id 42 strikes out the entry
        // "42".
        if (cert && cert->CertCmd() == TFileLineCertCmd::certReplace && !mayBeAcknowledged)
            forgotten += std::erase(waiting, std::to_string(line->GID()));
    }
    // Without a hit the list is as before, and neither the setting nor the revoke is touched.
    if (forgotten == 0)
        return;
    Settings().Set(kReplaceJobs, ToCommaText(waiting));
    if (waiting.empty())
        CertDB().RemoveReferencesMarkedAsRevoked();
}

} // namespace qx5
