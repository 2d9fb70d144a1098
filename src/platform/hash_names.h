#pragma once

#include "platform/crypto.h"

namespace qx5 {

/// The name for the log: "SHA-256".
constexpr std::string_view HashName(HashAlgorithm algorithm) {
    constexpr std::string_view names[] = {"MD5", "SHA-1", "SHA-224", "SHA-256", "SHA-384", "SHA-512", "SHA3-512"};
    return names[static_cast<std::size_t>(algorithm)];
}

} // namespace qx5
