/*
 * Decides what the certificate steps may do and turns the operator's choices into jobs. A single
 * job is chosen by kind, while a revoke yields a set of replacement jobs that is appended to the
 * caller's list. Both read the same `CertJobValues`, and nothing is kept between calls. Refusals
 * go to the operator through message boxes, and the caller learns of them from the result.
 */
#include "gui/jobs/new_job/cert_job_rules.h"

#include "common/dialogs/my_windows.h"
#include "foundation/text.h"
#include "partners/oftp_partner_read.h"
#include "platform/error.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"

namespace qx5 {
namespace {

using enum CertJobType;

std::optional<Certificate> ReplacedCertificate(const CertJobValues& values) {
    return values.replaced ? CertDB().GetCert(values.replaced->reference) : std::nullopt;
}

} // namespace

// The value of `kind` is the index into the table, so the texts must stay in the order of the
// enumerators, and a new kind needs its own entry.
std::string CertJobRules::PartnerDescription(CertJobType kind) {
    static constexpr const char* kTexts[] = {
        TrNoop("Select the partners to whom you want to send own certificates."),
        TrNoop("Select the partners from whom you want to request certificates."),
        TrNoop("Select the partners to whom you want to send a replacement certificate."),
        TrNoop("Select the partner whose contact data you want to send.")};
    return Tr(kTexts[static_cast<int>(kind)]);
}

bool CertJobRules::ExchangesCertificates(const TPartnerDB* partner) {
    // The cast gives null for a null partner as well as for one of another type, so both end in
    // the error message.
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(partner);
    if (oftp && oftp->GetFlagFieldBool(PartnerFlag::AutoCertSupport))
        return true;
    MyWin().ShowError(Tr("Automatic certificate exchange is not enabled for this partner."));
    return false;
}

bool CertJobRules::GroupOpens(const OwnCertGroup& group, std::optional<int> partnerSsid) {
    // With SSID 3, a group whose `mandantIdx` is 3 opens and one with 4 stays closed.
    return !partnerSsid || *partnerSsid == group.mandantIdx;
}

bool CertJobRules::MayNameReplaced(CertJobType kind, std::size_t ticked) {
    return ticked == 1 && (kind == cjtDeliver || kind == cjtReplace);
}

// Deliver and replace differ only in the command sent along; a request ignores the chosen
// certificates.
JobPtr CertJobRules::CreateJob(const std::string& keyCode, const CertJobValues& values) {
    switch (values.kind) {
    case cjtRequest: return CreateCertRequestJob(keyCode);
    case cjtDeliver:
        return CreateCertSendJob(keyCode, TFileLineCertCmd::certDeliver, values.chosen, ReplacedCertificate(values));
    case cjtReplace:
        return CreateCertSendJob(keyCode, TFileLineCertCmd::certReplace, values.chosen, ReplacedCertificate(values));
    case cjtPDX: return nullptr;
    }
    return nullptr;
}

bool CertJobRules::CreateRevokeJobs(const CertJobValues& values, std::vector<JobPtr>& jobs) {
    if (values.chosen.empty())
        return false;
    std::optional<TCertReference> replaced;
    if (values.replaced)
        replaced = values.replaced->reference;
    try {
        ReplacementJobs made = CreateReplacementJobs(values.chosen.front(), replaced);
        const std::string skipped = JoinStrings(made.skipped, std::string_view(", "));
        if (made.jobs.empty()) {
            MyWin().ShowError(Tr("No replacement job was created: no enabled partner that dials out exchanges "
                                 "certificates automatically for this Odette ID. Nothing has been revoked."),
                              skipped.empty() ? std::string() : Format(Tr("Partners left out: %s"), skipped));
            return false;
        }
        if (!made.skipped.empty())
            MyWin().ShowWarning(Format(Tr("These partners get no replacement certificate, because they are disabled "
                                          "or passive: %s"),
                                       skipped));
        // The jobs are handed over only after the whole set was made, so a throw from
        // `CreateReplacementJobs` leaves the caller's list as it was.
        for (JobPtr& job : made.jobs)
            jobs.push_back(std::move(job));
    } catch (const Exception& error) {
        MyWin().ShowError(Tr("The replacement jobs could not be created. Nothing has been revoked."), error.what());
        return false;
    }
    return true;
}

} // namespace qx5
