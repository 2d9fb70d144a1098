#pragma once

#include "gui/options/option_sheets.h"
#include "gui/widgets/icons.h"
#include "platform/pki/certificate.h"
#include "security/tsl/tsl_store.h"

#include <string>
#include <vector>

namespace qx5 {

/// The trust lists, with adding, deleting and updating them.
OptionSheet SecuritySourcesOptionSheet();

/// Whether the operator's text names a trust list that can be fetched: an http or https address with a host.
bool IsTslAddress(const std::string& text);

/// Whether a trust list's signer may join the trusted issuers: one that signed itself, or one that the database finds
/// valid without reservation.
bool MayTrustSigner(const Certificate& certificate);

/// What a trust list's rows show: the list with its state, its last error, and its certificates.
struct TslRowText {
    std::string caption;
    Ico image = Ico::none;
    std::string lastUpdate;
    std::string nextUpdate;
    std::string error; ///< a row of its own when not empty
    struct Issuer {
        std::string name;
        std::string validTo;
    };
    std::vector<Issuer> issuers;
};
TslRowText DescribeTsl(const TSLInfo& info, const std::string& name, const CertificateList& certificates,
                       bool tslsInUse);

} // namespace qx5
