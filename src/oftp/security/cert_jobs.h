#pragma once

#include "jobs/list/odet_job.h"
#include "security/certdb/cert_reference.h"

namespace qx5 {

/// An own certificate as the operator picks it: the reference and the index number of the own Odette ID it
/// belongs to (never its list position, which a deletion changes).
struct OwnCertChoice {
    TCertReference reference;
    int mandantIdx = 0;
};

/// The certificates of one own Odette ID that are valid at a moment.
struct OwnCertGroup {
    int mandantIdx = 0;
    std::string odetteId;
    std::vector<TCertReference> certificates;
};

/// For each own Odette ID in list order, its OFTP 2 certificates valid at `moment`; IDs without one are left out.
std::vector<OwnCertGroup> OwnCertificatesValidAt(DateTime moment);

/// A job that asks the partner for its certificates, sending along the first own one valid now. Throws `Exception`
/// with the operator's message when there is none.
JobPtr CreateCertRequestJob(const std::string& keyCode);

/// A job that sends the chosen certificates to the partner (`certDeliver` or `certReplace`). With `replaced`, the
/// files describe the certificate they replace.
JobPtr CreateCertSendJob(const std::string& keyCode, TFileLineCertCmd command, const std::vector<OwnCertChoice>& chosen,
                         const std::optional<Certificate>& replaced);

/// What a revoke has made.
struct ReplacementJobs {
    std::vector<JobPtr> jobs;
    /// Names of partners that exchange certificates for that Odette ID but would never fetch or acknowledge their
    /// replacement: disabled or passive ones.
    std::vector<std::string> skipped;
};

/// One job per partner that exchanges certificates automatically for the certificate's own Odette ID, sending it as
/// the replacement of `replaced` (none: of the certificates with the same names). With jobs made, the old
/// certificates are marked as being replaced and the files are recorded in `kReplaceJobs`. Throws `Exception` when a
/// job cannot be made; then nothing is marked and no file stays behind.
ReplacementJobs CreateReplacementJobs(const OwnCertChoice& replacement, const std::optional<TCertReference>& replaced);

} // namespace qx5
