#pragma once

#include "partners/partner_services.h"

#include <optional>
#include <string>

namespace qx5 {

/// Fills our own communication setup from the station data of the own Odette IDs, the TLS settings, the own
/// certificates and the PDX preferences, before it is sent to a partner or exported.
class TOwnCommSetup final : public IOwnCommSetup {
public:
    /// Every failure is logged as "Error creating PDX file: ..."; the setup then is not to be saved.
    bool InitFromGlobalPreferences(TOFTPCommSetup& setup, const Request& request) override;
    /// The same, for an operator who waits for the file: gives why the setup could not be made, or none.
    std::optional<std::string> InitWithReason(TOFTPCommSetup& setup, const Request& request);
};

} // namespace qx5
