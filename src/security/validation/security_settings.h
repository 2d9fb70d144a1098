#pragma once

#include "common/settings/setting.h"

namespace qx5 {

/// A change of any setting in this group rebuilds the validator.
inline constexpr std::string_view kSecurityGroup = "Odette|Security";

/// Whether the system's CA folder is trusted.
inline constexpr Setting<bool> kUseWinStore{"Odette|Security|UseWinStore", false};
/// Whether a certificate whose revocation state cannot be established is invalid.
inline constexpr Setting<bool> kMandatoryRevocationCheck{"Odette|Security|MandatoryRevocationCheck", false};
inline constexpr Setting<bool> kUseTSL{"Odette|Security|UseTSL", true};
/// Whether the Odette trust list is fetched without TLS.
inline constexpr Setting<bool> kOdetteTSLUnsecure{"Odette|Security|OdetteTSLUnsecure", false};
/// Whether the issuers in standard.p7b are trusted.
inline constexpr Setting<bool> kUseQX5Store{"Odette|Security|UseQX5Store", true};

/// Encrypts the private keys in OwnCertificates.pem.
inline constexpr Setting<std::string> kOwnPassphrase{"Secure|Security|OwnPassphrase", "!QZ7"};

} // namespace qx5
