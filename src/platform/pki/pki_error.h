#pragma once

#include "platform/crypto.h"

namespace qx5 {

/// A certificate, key or list that cannot be read or used.
class EPkiError : public ECryptoError {
public:
    using ECryptoError::ECryptoError;
};

} // namespace qx5
