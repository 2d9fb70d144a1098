#pragma once

#include "security/certdb/cert_reference.h"
#include "security/cms/message_decryptor.h"

// Whom a message was encrypted for or signed by, for the log.

namespace qx5 {

std::string CertIDToString(const CertIdentifier& id);

/// Each recipient as the certificate that `stores` hold for it, or as unknown.
std::string DecryptorIDsToString(const TMessageDecryptor& decryptor, TCertDBStores stores, std::string_view delimiter);

} // namespace qx5
