#pragma once

#include "common/transfer/oftp2_values.h"
#include "partners/oftp_partner_edit.h"
#include "partners/setup/comm_setup.h"
#include "platform/error.h"
#include "platform/pki/certificate.h"

#include <map>
#include <optional>

// How a partner record follows a communication setup: the partner's, when it arrives, and our own, when the
// partner has acknowledged it. Each works on the current record of an editor, which the caller saves.

namespace qx5 {

/// The certificates of a received setup that passed validation, by their names in the setup, each with the issuers
/// on its verified path that are to be trusted from now on. Nothing else of the setup is stored.
using TPDXAcceptedCerts = std::map<std::string, CertificateList, std::less<>>;

/// A setup that cannot be applied, such as a host that does not fit the partner table.
class EPDXUpdateError : public Exception {
public:
    using Exception::Exception;
};

/// False when one is forbidden and the other required.
bool CombinationAllowed(TOFTPUsageCode own, TOFTPUsageCode partner);
/// Forbidden gives false, required true, and anything else keeps `old`.
bool FeatureValueFromReceivedPDX(bool old, TOFTPUsageCode usage);
inline bool FeatureValueFromSentPDX(bool old, TOFTPUsageCode usage) {
    return FeatureValueFromReceivedPDX(old, usage);
}

/// Our preferred suite (ocsUnknown when none is set) and those we accept; an empty list accepts 1 to 7.
struct OwnCipherPreferences {
    TOFTP2CipherSuite primary = TOFTP2CipherSuite::ocsUnknown;
    TOFTP2CipherSuites accepted;

    static OwnCipherPreferences FromSettings();
};

/// The suite to use with a partner that offers these.
TOFTP2CipherSuite ChooseCipherSuite(const OwnCipherPreferences& own, const TCipherSettings& partner);

/// Fills a record just made by `GetNewSet` and given its transport, for the main station or a sub-station of the
/// setup. A base partner, a known station of the same partner, lends its address, passwords, flags and certificates.
/// Throws `EPDXUpdateError` when the setup's host does not fit the table.
void InitFromPDX(TOFTPPartnerEdit& partner, const TOFTPCommSetup& setup, const TStation* subStation,
                 const std::optional<std::string>& basePartner, const TPDXAcceptedCerts& accepted);
/// The partner's setup arrived: its usages, suites, certificates, level and notes.
void UpdateFromPDX(TOFTPPartnerEdit& partner, const TOFTPCommSetup& setup, const TStation* subStation,
                   const TPDXAcceptedCerts& accepted);
/// A further record of the same station: secure authentication, TLS version and level.
void UpdateStationOnlyFromPDX(TOFTPPartnerEdit& partner, const TOFTPCommSetup& setup,
                              const TPDXAcceptedCerts& accepted);
/// Our own setup was acknowledged: our preferences apply.
void UpdateFromGlobalPDXPreferences(TOFTPPartnerEdit& partner);
void UpdateStationOnlyFromGlobalPreferences(TOFTPPartnerEdit& partner);

} // namespace qx5
