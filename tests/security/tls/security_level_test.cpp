/*
 * Checks how a security level turns into protocol versions and cipher suites on an endpoint.
 * Configured applies a level to a fresh endpoint, and Offered has openssl expand the resulting
 * lists, so the tests judge the suites really offered.
 */
#include "platform/error.h"
#include "security/tls/security_level.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using enum TQX5TLSSecurityLevel;
using enum TTLSVersion;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// An empty `preset` gets all versions of the level, while a filled one is only narrowed.
TlsEndpoint Configured(TQX5TLSSecurityLevel level, TTLSVersions preset = {}) {
    TlsEndpoint endpoint;
    endpoint.versions = preset;
    ApplySecurityLevel(level, endpoint);
    return endpoint;
}

/// What OpenSSL makes of the endpoint's lists, each name between colons.
std::string Offered(const TlsEndpoint& endpoint) {
    std::string names = ShellOutput("openssl ciphers -ciphersuites " + ShellQuote(endpoint.Tls13Suites()) + " " +
                                    ShellQuote(endpoint.CipherList()));
    // The line break at the end becomes a colon, so that the last name can be matched like the
    // others.
    names.back() = ':';
    return ":" + names;
}

TEST(SecurityLevel, IsStoredAsAWord) {
    EXPECT_EQ(StringToSecurityLevel("HIGH"), tlHigh);
    EXPECT_EQ(StringToSecurityLevel(""), tlDefault);
    EXPECT_EQ(SecurityLevelToString(tlCompatible), "compatible");
    EXPECT_THROW(StringToSecurityLevel("medium"), EConvertError);
}

TEST(SecurityLevel, AllowsTheVersionsThatItsSuitesServe) {
    EXPECT_EQ(Configured(tlInsecure).versions, (TTLSVersions{tvTLS10, tvTLS11, tvTLS12, tvTLS13}));
    EXPECT_EQ(Configured(tlCompatible).versions, (TTLSVersions{tvTLS11, tvTLS12, tvTLS13}));
    EXPECT_EQ(Configured(tlDefault, {tvSSL3, tvTLS11, tvTLS12}).versions, TTLSVersions{tvTLS12});
    // When no preset version fits the level, none is left; the level does not add its own.
    EXPECT_EQ(Configured(tlHigh, {tvTLS10}).versions, TTLSVersions{});
    EXPECT_EQ(Configured(tlDefault, {tvTLS12}).Tls13Suites(), "");
    EXPECT_EQ(Configured(tlInsecure, {tvTLS13}).EnabledSuites().size(), 5);
}

TEST(SecurityLevel, ChoosesAndRanksTheSuites) {
    EXPECT_THAT(Offered(Configured(tlInsecure)), Not(ContainsRegex("NULL|ADH|AECDH|DSS|PSK|SRP")));
    EXPECT_THAT(Offered(Configured(tlCompatible)), HasSubstr(":AES128-SHA:"));
    // The closing colon limits "-SHA:" to suites with SHA-1, so "-SHA256" does not match.
    EXPECT_THAT(Offered(Configured(tlDefault)), AllOf(HasSubstr(":AES128-SHA256:"), Not(HasSubstr("-SHA:"))));
    EXPECT_THAT(Offered(Configured(tlHigh)),
                AllOf(HasSubstr(":AES128-GCM-SHA256:"), Not(HasSubstr(":AES128-SHA256:"))));

    TlsEndpoint endpoint = Configured(tlCompatible);
    // The last ECDHE suite must come before the first one whose name starts with AES, which has no
    // ephemeral key exchange.
    EXPECT_LT(Offered(endpoint).rfind(":ECDHE"), Offered(endpoint).find(":AES"));
    DisableDHECiphers(endpoint);
    // With the colon in front, ":DHE" does not match the ECDHE suites, which may stay.
    EXPECT_THAT(Offered(endpoint), Not(HasSubstr(":DHE")));
}

} // namespace
} // namespace qx5::test
