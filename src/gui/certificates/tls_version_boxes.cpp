/*
 * Maps four check boxes by position to TLS 1.0 to 1.3 and inserts the checked versions, keeping
 * those the endpoint already has.
 */
#include "gui/certificates/tls_version_boxes.h"

#include <QCheckBox>

namespace qx5 {

void AddCheckedVersions(TlsEndpoint& endpoint, const std::array<const QCheckBox*, 4>& boxes) {
    constexpr std::array kVersions{TTLSVersion::tvTLS10, TTLSVersion::tvTLS11, TTLSVersion::tvTLS12,
                                   TTLSVersion::tvTLS13};
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i]->isChecked())
            endpoint.versions.insert(kVersions[i]);
}

} // namespace qx5
