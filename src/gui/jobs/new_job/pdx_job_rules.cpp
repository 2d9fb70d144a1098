/*
 * Works out what the contact-data pages show and what their choice means for the job.
 * `FutureMoments` supplies the sorted list that the page offers, `CertificatesText` describes the
 * certificates at one of these moments, and `ChosenMoment` translates the operator's index back
 * into a moment for `CreateJob`. The functions keep no state; the first two give an empty result
 * for a partner that is not an OFTP one.
 */
#include "gui/jobs/new_job/pdx_job_rules.h"

#include "foundation/text.h"
#include "jobs/list/pdx_job.h"
#include "partners/oftp_partner_read.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"
#include "security/validation/cert_texts.h"

#include <algorithm>

namespace qx5 {

std::vector<DateTime> PdxJobRules::FutureMoments(const TPartnerDB& partner) {
    std::vector<DateTime> moments;
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(&partner);
    if (!oftp)
        return moments;
    // Those of the default ID are not the partner's.
    const TSpecialFuncs& funcs = oftp->GetSpecialFuncs();
    // The two IDs may share moments, or be the same ID, so a moment already held is skipped: 5 and
    // 3 from the first and 3 and 8 from the second end as 3, 5, 8.
    for (const int own : {funcs.ownSSIDIdx, funcs.ownSFIDIdx})
        for (const DateTime moment : CertDB().GetOwnCertsFutureUsageDates(std::max(own, 0)))
            if (std::ranges::count(moments, moment) == 0)
                moments.push_back(moment);
    std::ranges::sort(moments);
    return moments;
}

std::string PdxJobRules::CertificatesText(const TPartnerDB& partner, DateTime moment) {
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(&partner);
    if (!oftp)
        return {};
    struct Entry {
        Certificate certificate;
        std::vector<TCertUsage> usages;
    };
    std::vector<Entry> entries;
    // Looks up one certificate for one usage and merges equal finds. A certificate that serves for
    // TLS and for signing becomes one entry with two usages; a usage without a certificate leaves
    // no trace. A negative index is looked up as 0.
    const auto gather = [&](int mandantIdx, TCertUsage usage) {
        const auto found = CertDB().GetOwnCert(std::max(mandantIdx, 0), usage, cert_item::kOftp2, moment);
        if (!found)
            return;
        const auto same = std::ranges::find_if(entries, [&](const Entry& e) { return e.certificate == *found; });
        if (same != entries.end())
            same->usages.push_back(usage);
        else
            entries.push_back({*found, {usage}});
    };
    using enum TCertUsage;
    gather(oftp->GetSpecialFuncs().ownSSIDIdx, cuOFTP2_TLS);
    for (const TCertUsage usage :
         {cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuOFTP2_EERPSigning, cuOFTP2_Authentication})
        gather(oftp->GetSpecialFuncs().ownSFIDIdx, usage);
    std::vector<std::string> lines;
    for (Entry& entry : entries) {
        // Puts the usages in the order of the enum, whatever the order of the lookups above.
        std::ranges::sort(entry.usages);
        std::vector<std::string> names;
        for (const TCertUsage usage : entry.usages)
            names.push_back(CertUsageToDescription(usage));
        lines.push_back(CertToString(entry.certificate));
        lines.push_back(Format(Tr("Usage(s): %s"), JoinStrings(names, std::string_view(", "))));
    }
    return JoinStrings(lines, std::string_view("\n"));
}

std::string PdxJobRules::Description(const PdxJobValues& values) {
    return values.useFromDates.empty()
               ? Tr("The following certificates will be included in the PDX file.")
               : Tr("You have configured certificates to be used from a future date on. Select which certificates are "
                    "to be included in the PDX data sent to the partner. This will set the date and time from which on "
                    "the PDX data is to be applied.");
}

std::string PdxJobRules::NextCaption(const PdxJobValues& values) {
    return values.alternativeReceiver ? Tr("Next") : Tr("Finish");
}

DateTime PdxJobRules::ChosenMoment(const PdxJobValues& values) {
    // An index past the end counts as the present too. With three moments, `chosen` 2 gives
    // `useFromDates[1]` and 4 gives the zero moment.
    if (values.chosen == 0 || values.chosen > values.useFromDates.size())
        return {};
    return values.useFromDates[values.chosen - 1];
}

JobPtr PdxJobRules::CreateJob(const std::string& partnerKeyCode, const PdxJobValues& values) {
    return CreatePDXJob({.partner = partnerKeyCode,
                         .receiver = values.alternativeReceiver ? values.receiver : std::string(),
                         .validFrom = ChosenMoment(values),
                         .fullStationInfo = values.fullStationInfo});
}

} // namespace qx5
