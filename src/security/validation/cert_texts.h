#pragma once

#include "platform/pki/certificate.h"

#include <optional>
#include <string>

namespace qx5 {

/// One line for the log: the name and the first day; also the issuer and the serial number when asked for, or while
/// the debug log is on.
std::string CertToString(const std::optional<Certificate>& certificate, bool alwaysDetailed = false);

/// "01 A0": how serial numbers and key identifiers are shown.
std::string HexDump(BytesView bytes);

/// The SHA-1 fingerprint as 40 lower-case digits.
std::string Sha1Text(const Certificate& certificate);

/// None unless `text` is exactly 40 hexadecimal digits.
std::optional<Bytes> ParseSha1(std::string_view text);

inline std::string RDNToString(const DistinguishedName& name) {
    return name.ToString();
}

/// The common name in what `RDNToString` gives, or the organisation when there is none.
std::string CommonNameFromRDNString(std::string_view text);
/// Whether the text is exactly one attribute, a common name.
bool RDNStringContainsCNOnly(std::string_view text);

} // namespace qx5
