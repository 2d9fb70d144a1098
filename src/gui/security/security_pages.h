#pragma once

#include "gui/options/option_sheets.h"
#include "gui/widgets/tree_list_model.h"
#include "security/tsl/tsl_store.h"

namespace qx5 {

/// Where trusted issuers come from and how strictly certificates are checked.
OptionSheet SecurityOptionSheet();
/// The trust lists, with adding, deleting and updating them.
OptionSheet SecuritySourcesOptionSheet();
/// The issuers that the operator trusts besides the shipped ones.
OptionSheet SecurityCertsOptionSheet();

/// Whether the operator's text names a trust list that can be fetched: an http or https address with a host.
bool IsTslAddress(const std::string& text);

/// Adds a certificate that the operator chose to the trusted issuers: not twice, and one that is shipped already only
/// when the operator says so. True when it was added.
bool AddTrustedIssuer(const Certificate& certificate);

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
