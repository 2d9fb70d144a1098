#pragma once

#include "security/support/test_pki.h"

/// The pieces of a trust list (ETSI TS 102 231), as XML text.
namespace qx5::test::trust_list {

inline constexpr const char* kOdettePath = "/TSL/TSL_OFTP2.XML";

/// The list's dates; it was issued 30 days ago.
std::string Scheme(int nextUpdateInDays);
/// One service, with this text for its certificate.
std::string Providers(const std::string& base64);
std::string Naming(const Identity& issuer);
/// A whole list without a signature.
std::string List(const std::string& contents);
/// A whole list that xmlsec1 has signed; `uri` says what the signature covers.
std::string Signed(const std::string& contents, const Identity& by, const std::string& uri = "");

} // namespace qx5::test::trust_list
