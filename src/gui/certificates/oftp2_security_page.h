#pragma once

#include "gui/options/option_sheets.h"

namespace qx5 {

/// Which TLS versions the page allows; the rest follows from the security level.
struct TlsVersionChoice {
    bool tls10 = false;
    bool tls11 = false;
    bool tls12 = false;
    bool tls13 = false;
};

/// Whether the versions may be saved: none is refused, TLS 1.0 and a choice without TLS 1.2 are asked about.
bool ValidateTlsVersions(const TlsVersionChoice& choice);

/// The own OFTP 2 certificates, the own TLS server certificate and the settings of the TLS server.
OptionSheet Oftp2SecurityOptionSheet();

} // namespace qx5
