#pragma once

#include "security/tls/tls_endpoint.h"

#include <array>

class QCheckBox;

namespace qx5 {

/// Adds to `endpoint` the versions whose boxes are checked; the boxes stand for TLS 1.0 to 1.3, in that order.
void AddCheckedVersions(TlsEndpoint& endpoint, const std::array<const QCheckBox*, 4>& boxes);

} // namespace qx5
