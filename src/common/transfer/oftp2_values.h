#pragma once

#include "platform/crypto.h"
#include "platform/enum_set.h"
#include "platform/pki/content_cipher.h"

#include <string>
#include <string_view>

namespace qx5 {

/// How much a station wants an OFTP 2 feature.
enum class TOFTPUsageCode { ouForbidden, ouOptional, ouPreferred, ouRequired, ouUndefined };

/// The translated display name.
std::string OFTPUsageToString(TOFTPUsageCode usage);
/// The word of a communication setup file. Both throw `EConvertError` for what has no counterpart.
std::string OFTPUsageToXMLStr(TOFTPUsageCode usage);
TOFTPUsageCode XMLStrToOFTP2Usage(std::string_view text);

/// The cipher suites, numbered as on the wire (RFC 5024, 10.2).
enum class TOFTP2CipherSuite {
    ocsUnknown,
    ocs3DES_SHA1,
    ocsAES_SHA1,
    ocs3DES_SHA256,
    ocsAES_SHA256,
    ocs3DES_SHA512,
    ocsAES_SHA512,
    ocsAES_SHA3_512,
};
using TOFTP2CipherSuites = EnumSet<TOFTP2CipherSuite>;

/// One of the suites that protect a file. A file offer without security services names 0, and a partner may send
/// any two digits.
constexpr bool IsOFTP2CipherSuite(TOFTP2CipherSuite suite) {
    return suite >= TOFTP2CipherSuite::ocs3DES_SHA1 && suite <= TOFTP2CipherSuite::ocsAES_SHA3_512;
}

/// "01" to "07". Throws `EConvertError` for any other value.
std::string OFTP2CipherToString(TOFTP2CipherSuite suite);
/// The suite of the number 0 to 7; any other text gives suite 1.
TOFTP2CipherSuite StringToOFTP2Chiper(std::string_view text);
/// The suites of a comma text of numbers. What is no number counts as 0; numbers above 7 are ignored.
TOFTP2CipherSuites StringToOFTP2Ciphers(std::string_view commaList, bool allWhenEmpty);
/// The display name, such as "RSA-AES256-SHA256". Throws `EConvertError` above 7.
std::string OFTP2ChiperDescription(TOFTP2CipherSuite suite);
/// The two digits of a display name; empty for any other text.
std::string OFTP2ChiperDescriptionToValStr(std::string_view description);

/// The algorithms of a suite; those of suite 1 for a value that is none.
CipherAlgorithm OFTP2CipherToSBCrypt(TOFTP2CipherSuite suite);
HashAlgorithm OFTP2CipherToSBHash(TOFTP2CipherSuite suite);

} // namespace qx5
