#pragma once

#include <string>
#include <string_view>

// The translated texts of CMS, PEM and TLS errors. None of these throws.

namespace qx5 {

enum class SecurityMode { DecryptOrVerify, EncryptOrSign };
enum class TSecurityContext { scNone, scAuthenticationDecrypt };

/// Words a CMS failure by its number. For a missing certificate (8194), `errorText` lists the certificates that the
/// partner used.
std::string SecurityErrorToText(int code, SecurityMode mode, std::string_view errorText = {},
                                TSecurityContext context = TSecurityContext::scNone);

/// The numbers of failures to load PEM text.
namespace pem_error {
inline constexpr int kInvalidFormat = 7425;
inline constexpr int kInvalidPassphrase = 7426;
inline constexpr int kNotEnoughSpace = 7427;
inline constexpr int kUnknownCipher = 7428;
} // namespace pem_error

std::string LoadPEMFromTextErrorToString(int code);

/// The numbers of a TLS certificate's faults. Numbers below 256 are TLS alerts.
namespace tls_error {
inline constexpr int kUnknownFault = 0x81000;
inline constexpr int kBadData = 0x81001;
inline constexpr int kRevoked = 0x81002;
inline constexpr int kNotYetValid = 0x81003;
inline constexpr int kExpired = 0x81004;
inline constexpr int kInvalidSignature = 0x81005;
inline constexpr int kUnknownCA = 0x81006;
inline constexpr int kUnknownCertificate = 0x81007;
inline constexpr int kIdentityMismatch = 0x81008;
inline constexpr int kCAUnauthorized = 0x81009;
inline constexpr int kCRLNotVerified = 0x8100A;
inline constexpr int kOCSPNotVerified = 0x8100B;
inline constexpr int kNoKeyUsage = 0x8100C;
inline constexpr int kBlocked = 0x8100D;
inline constexpr int kValidationTooLong = 0x8100E;
inline constexpr int kChainLoop = 0x8100F;
inline constexpr int kWeakHash = 0x81010;
} // namespace tls_error

/// The text of a TLS alert (RFC 8446, 6) or of a `tls_error`. `remote` says that the partner raised it.
std::string TLSErrorToText(int code, bool remote);

} // namespace qx5
