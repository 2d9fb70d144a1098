#pragma once

#include "platform/enum_set.h"

namespace qx5 {

/// What can be wrong with a certificate.
enum class TValidityReason {
    vrBadData,
    vrRevoked,
    vrNotYetValid,
    vrExpired,
    vrInvalidSignature,
    vrUnknownCA,
    vrCAUnauthorized,
    vrCRLNotVerified,
    vrOCSPNotVerified,
    vrIdentityMismatch,
    vrNoKeyUsage,
    vrBlocked,
    vrFailure,
    vrChainLoop,
    vrWeakAlgorithm,
};

using TValidityReasons = EnumSet<TValidityReason>;

} // namespace qx5
