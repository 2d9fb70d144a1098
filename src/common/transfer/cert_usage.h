#pragma once

#include "platform/enum_set.h"

namespace qx5 {

/// What a certificate is used for. certdb.xml holds the numbers.
enum class TCertUsage {
    cuAny, ///< in a question: whatever its purposes
    cuOFTP2_TLS,
    cuOFTP2_FileEncrytion,
    cuOFTP2_FileSigning,
    cuOFTP2_EERPSigning,
    cuOFTP2_Authentication,
    cuAS2_MDNSigning,
};

using TCertUsageSet = EnumSet<TCertUsage>;

} // namespace qx5
