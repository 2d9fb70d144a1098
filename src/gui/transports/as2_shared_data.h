#pragma once

#include "gui/partner_edit/partner_edit_page.h"

#include <string>

namespace qx5 {

/// What the sending and the security page of one AS2 dialog tell each other.
struct TAS2SharedData final : TPartnerSharedData {
    std::string host;             ///< of the partner's URL; empty when it could not be parsed
    int port = 0;                 ///< 80 for http and 443 otherwise when the URL names none; 0 when unparsable
    bool tlsCertRequired = false; ///< an https URL with a host
    bool tlsCertExists = false;   ///< the certificate list has a valid TLS certificate
};

} // namespace qx5
