#pragma once

#include "gui/options/option_sheets.h"
#include "platform/pki/certificate.h"

namespace qx5 {

/// The issuers that the operator trusts besides the shipped ones.
OptionSheet SecurityCertsOptionSheet();

/// Adds a certificate that the operator chose to the trusted issuers: not twice, and one that is shipped already only
/// when the operator says so. True when it was added.
bool AddTrustedIssuer(const Certificate& certificate);

} // namespace qx5
