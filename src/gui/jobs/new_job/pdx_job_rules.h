#pragma once

#include "common/partners/partner_db.h"
#include "jobs/list/odet_job.h"

#include <string>
#include <vector>

namespace qx5 {

/// What the contact-data steps show and the operator chooses there.
struct PdxJobValues {
    /// The future moments from which other own certificates take effect, in order.
    std::vector<DateTime> useFromDates;
    std::size_t chosen = 0; ///< 0 for the certificates in use now, i for those of `useFromDates[i - 1]`
    bool fullStationInfo = true;
    bool alternativeReceiver = false;
    std::string receiver; ///< key code, counted only with `alternativeReceiver`
};

/// The contact data (PDX) that a job sends about the station, and the certificates that go with them. Knows no widget.
class PdxJobRules {
public:
    /// The future moments from which own certificates of either of the partner's own Odette IDs take effect: the TLS
    /// certificate of its own SSID and the file certificates of its own SFID, each moment once.
    static std::vector<DateTime> FutureMoments(const TPartnerDB& partner);
    /// The own certificates in effect at the moment, each once with all its usages; empty for a partner that is not
    /// an OFTP one.
    static std::string CertificatesText(const TPartnerDB& partner, DateTime moment);
    static std::string Description(const PdxJobValues& values);
    static std::string NextCaption(const PdxJobValues& values);
    /// The moment of the chosen set: zero, which means now, for the certificates in use.
    static DateTime ChosenMoment(const PdxJobValues& values);
    /// Throws `Exception` with the operator's message when the data cannot be made.
    static JobPtr CreateJob(const std::string& partnerKeyCode, const PdxJobValues& values);
};

} // namespace qx5
