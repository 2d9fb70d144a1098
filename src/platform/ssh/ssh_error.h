#pragma once

#include "platform/error.h"

namespace qx5 {

/// A failure of an SSH connection or key. The code is one of `ssh_error` below, in the numbering that logs and error
/// texts use for SSH.
class ESshError : public Exception {
public:
    ESshError(int code, const std::string& text) : Exception(text), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

namespace ssh_error {
inline constexpr int kProtocolError = 102;
inline constexpr int kKeyExchangeFailed = 103;
inline constexpr int kServiceNotAvailable = 107;
inline constexpr int kHostKeyNotVerifiable = 109;
inline constexpr int kConnectionLost = 110;
inline constexpr int kAuthenticationFailed = 10;
inline constexpr int kInternal = 200;
inline constexpr int kNotConnected = 222;
inline constexpr int kBadKey = 300;          ///< a key text that cannot be read
inline constexpr int kNeedsPassphrase = 301; ///< a private key protected by a pass phrase, read without one
inline constexpr int kWrongPassphrase = 302; ///< the pass phrase does not open the key
} // namespace ssh_error

} // namespace qx5
