#pragma once

#include "common/transfer/oftp2_values.h"
#include "common/transfer/transport.h"
#include "platform/xml/xml.h"

// The parts of a communication setup that say how a station wants to exchange files.

namespace qx5 {

inline constexpr std::string_view kInboundFileSettings = "ocs:InboundFileSettings";
inline constexpr std::string_view kOutboundFileSettings = "ocs:OutboundFileSettings";

struct TConnectionSettings {
    std::string serverHost;
    int port = 0;
    std::string outboundIP;
    TTLSVersions tlsVersions;
    TOFTPUsageCode tlsClientAuth = TOFTPUsageCode::ouForbidden;

    bool operator==(const TConnectionSettings&) const = default;
};

struct TSessionSettings {
    char minProtocol = 0; ///< "1", "2", "4" or "5"; 0 when it is not stated
    char maxProtocol = 0;
    AnsiString password;
    TOFTPUsageCode secureAuthentication = TOFTPUsageCode::ouForbidden;

    bool operator==(const TSessionSettings&) const = default;
};

struct TCipherSettings {
    TOFTP2CipherSuite primaryCipher = TOFTP2CipherSuite::ocsUnknown;
    TOFTP2CipherSuites alternateCiphers;

    /// What names no suite counts as suite 1.
    static TCipherSettings FromXML(XmlNode node);
    void ToXML(XmlNode parent) const;

    bool operator==(const TCipherSettings&) const = default;
};

/// For one direction.
struct TFileSettings {
    TOFTPUsageCode sign = TOFTPUsageCode::ouForbidden;
    TOFTPUsageCode encrypt = TOFTPUsageCode::ouForbidden;
    TOFTPUsageCode compress = TOFTPUsageCode::ouForbidden;
    TOFTPUsageCode signEERP = TOFTPUsageCode::ouForbidden;

    /// These three throw `EConvertError` for a usage that is missing or unknown.
    static TFileSettings FromXML(XmlNode node);
    static TFileSettings InboundFromGlobal();
    static TFileSettings OutboundFromGlobal();
    /// Appends `kInboundFileSettings` or `kOutboundFileSettings`, and gives it.
    XmlNode ToXML(XmlNode parent, std::string_view elementName) const;

    /// Whether anything that needs a certificate is allowed.
    bool AllowsSecurity() const;

    bool operator==(const TFileSettings&) const = default;
};

/// An element's attribute "usage".
TOFTPUsageCode ReadUsage(XmlNode node);
XmlNode AppendUsage(XmlNode parent, std::string_view name, TOFTPUsageCode usage);

} // namespace qx5
