#pragma once

#include "common/partners/partner_db.h"
#include "gui/jobs/new_job/new_job_rules.h"
#include "oftp/security/cert_jobs.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// What the certificate steps show and the operator chooses there.
struct CertJobValues {
    CertJobType kind = CertJobType::cjtDeliver;
    std::vector<OwnCertChoice> chosen;     ///< the ticked certificates, in list order
    std::optional<OwnCertChoice> replaced; ///< the one they replace, when the operator chose one
};

/// The decisions of the certificate jobs of the automatic certificate exchange, and the jobs they lead to. Knows no
/// widget; what it tells the operator goes through the message boxes.
class CertJobRules {
public:
    /// What the partner step asks for the kind of job.
    static std::string PartnerDescription(CertJobType kind);
    /// The partner's certificate exchange is on; else it says so.
    static bool ExchangesCertificates(const TPartnerDB* partner);
    /// Whether a group of own certificates opens: that of the partner's own SSID, or every group without a partner.
    static bool GroupOpens(const OwnCertGroup& group, std::optional<int> partnerSsid);
    /// One new certificate sent may replace one of another issuer or subject, which the operator can name.
    static bool MayNameReplaced(CertJobType kind, std::size_t ticked);
    static bool EnoughChosen(std::size_t ticked) { return ticked > 0; }
    static bool OneReplacedChosen(std::size_t ticked) { return ticked == 1; }
    /// Throws `Exception` with the operator's message. The contact data are no certificate job: none.
    static JobPtr CreateJob(const std::string& keyCode, const CertJobValues& values);
    /// The replacement jobs of a revoke, appended to `jobs`; false when none was made, which has been reported.
    static bool CreateRevokeJobs(const CertJobValues& values, std::vector<JobPtr>& jobs);
};

} // namespace qx5
