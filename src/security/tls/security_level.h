#pragma once

#include "security/tls/tls_endpoint.h"

namespace qx5 {

enum class TQX5TLSSecurityLevel { tlInsecure, tlCompatible, tlDefault, tlHigh };

/// The translated display text.
std::string SecurityLevelToDescription(TQX5TLSSecurityLevel level);
/// The word that settings hold. Both throw `EConvertError`; an empty text is the default level.
std::string SecurityLevelToString(TQX5TLSSecurityLevel level);
TQX5TLSSecurityLevel StringToSecurityLevel(std::string_view text);

/// From 1, insecure, to 6, the highest.
int SuiteGrade(const TlsSuite& suite);

/// Chooses the endpoint's suites afresh, and its versions from those that it has; with none, from the level's own.
void ApplySecurityLevel(TQX5TLSSecurityLevel level, TlsEndpoint& endpoint);
/// Disables the suites below the grade; with `overrideDefault` it also enables all others.
void ApplyMinimumSecurityLevel(int minimumGrade, TlsEndpoint& endpoint, bool overrideDefault);
void DisableDHECiphers(TlsEndpoint& endpoint);

/// What the endpoint allows, as the lines that the details view shows.
std::vector<std::string> SecurityDetails(const TlsEndpoint& endpoint, bool clientCertRequired,
                                         std::string_view title = {});

} // namespace qx5
