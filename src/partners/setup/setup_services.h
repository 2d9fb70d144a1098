#pragma once

#include "platform/pki/certificate.h"

#include <string>
#include <string_view>

// What communication setup documents need of other folders. Those add their implementation with `Services::Adopt`.

namespace qx5 {

/// The certificate database.
class IIssuerChains {
public:
    virtual ~IIssuerChains() = default;
    /// The known issuers above the certificate, without itself.
    virtual CertificateList IssuersOf(const Certificate& certificate) = 0;
};

/// The table of countries. Without one, notes show a country's code.
class ICountryNames {
public:
    virtual ~ICountryNames() = default;
    /// For an ISO 3166 code; empty when it is unknown.
    virtual std::string CountryName(std::string_view code) = 0;
};

} // namespace qx5
