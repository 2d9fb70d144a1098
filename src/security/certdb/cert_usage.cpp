/*
 * Gives the translated text for a single certificate purpose.
 */
#include "security/certdb/cert_usage.h"

#include "platform/format.h"

namespace qx5 {

std::string CertUsageToDescription(TCertUsage usage) {
    using enum TCertUsage;
    switch (usage) {
    case cuOFTP2_TLS: return TrCommon("TLS connection");
    case cuOFTP2_FileEncrytion: return TrCommon("File encryption");
    case cuOFTP2_FileSigning: return TrCommon("File signing");
    case cuOFTP2_EERPSigning: return TrCommon("OFTP2 EERP signing");
    case cuOFTP2_Authentication: return TrCommon("OFTP2 secure authentication");
    case cuAS2_MDNSigning: return TrCommon("AS2 MDN signing");
    // Also reached by cuAny, which stands for no particular purpose, and by other values without a
    // case above.
    default: return TrCommon("Unkown");
    }
}

} // namespace qx5
