/*
 * Turns a security level into the cipher suites and protocol versions of a TLS endpoint. The
 * level's row in a table gives a minimum grade and a lowest version; suites that `SuiteGrade`
 * rates below the minimum are disabled. The versions come last, derived from the suites still
 * enabled, so changes to the suites must happen before that step. Other functions convert levels
 * to and from text and list the result for display.
 */
#include "security/tls/security_level.h"

#include "common/product/version.h"
#include "platform/error.h"
#include "platform/format.h"
#include "platform/text_match.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum TTLSVersion;
using Encryption = TlsSuite::Encryption;
using KeyExchange = TlsSuite::KeyExchange;
using Mac = TlsSuite::Mac;

struct Level {
    std::string_view word;
    const char* description;
    int minimumGrade;
    TTLSVersion lowestVersion;
};

// The rows stand in the order of the enumerators, because a level's value is its index here:
// "default" is row 2, as `tlDefault` is 2.
constexpr Level kLevels[] = {{"insecure", TrNoop("Insecure"), 1, tvTLS10},
                             {"compatible", TrNoop("Compatible"), 3, tvTLS11},
                             {"default", TrNoop("Default"), 4, tvTLS12},
                             {"high", TrNoop("High"), 5, tvTLS12}};

// A negative value becomes a huge unsigned one, so the one comparison rejects both ends.
bool IsLevel(TQX5TLSSecurityLevel level) {
    return static_cast<std::size_t>(level) < std::size(kLevels);
}

const Level& FactsOf(TQX5TLSSecurityLevel level) {
    if (!IsLevel(level))
        throw EConvertError("Unkown TQX5SecurityLevel value");
    return kLevels[static_cast<int>(level)];
}

bool Uses(const TlsSuite& suite, std::initializer_list<KeyExchange> exchanges) {
    return std::ranges::count(exchanges, suite.keyExchange) > 0;
}

bool HasForwardSecrecy(const TlsSuite& suite) {
    using enum KeyExchange;
    return Uses(suite, {Tls13, Dhe, DhePsk, Ecdhe, EcdhePsk});
}

bool IsPsk(const TlsSuite& suite) {
    using enum KeyExchange;
    return Uses(suite, {Psk, DhePsk, RsaPsk, EcdhePsk});
}

bool IsNullAnonymousOrDsa(const TlsSuite& suite) {
    return suite.encryption == Encryption::None || suite.signature == TlsSuite::Signature::None ||
           suite.signature == TlsSuite::Signature::Dsa;
}

void Enable(TlsEndpoint& endpoint, const auto& picks, bool enabled) {
    for (TlsEndpoint::Suite& suite : endpoint.suites)
        if (picks(suite.facts))
            suite.enabled = enabled;
}

// Adding the highest priority plus one lifts forward-secret suites above the rest and keeps their
// own order. With a highest of 7, one at 2 becomes 10. This needs priorities of zero or more and
// at least one suite.
void PrioritisePFSCiphers(TlsEndpoint& endpoint) {
    const int highest = std::ranges::max(endpoint.suites, {}, &TlsEndpoint::Suite::priority).priority;
    for (TlsEndpoint::Suite& suite : endpoint.suites)
        if (HasForwardSecrecy(suite.facts))
            suite.priority += highest + 1;
}

// Infers versions from the MAC: an enabled suite with MD5 or SHA-1 stands for TLS 1.0 and 1.1 and
// does not count for 1.2.
TTLSVersions ServedVersions(const TlsEndpoint& endpoint) {
    TTLSVersions served;
    for (const TlsSuite& suite : endpoint.EnabledSuites()) {
        if (suite.mac == Mac::Md5 || suite.mac == Mac::Sha1)
            served.insert({tvTLS10, tvTLS11});
        else
            served.insert(IsTLS13CipherSuite(suite) ? tvTLS13 : tvTLS12);
    }
    return served;
}

} // namespace

std::string SecurityLevelToDescription(TQX5TLSSecurityLevel level) {
    return Tr(IsLevel(level) ? FactsOf(level).description : TrNoop("Unkown"));
}

std::string SecurityLevelToString(TQX5TLSSecurityLevel level) {
    return std::string(FactsOf(level).word);
}

TQX5TLSSecurityLevel StringToSecurityLevel(std::string_view text) {
    if (text.empty())
        return TQX5TLSSecurityLevel::tlDefault;
    const Level* found = std::ranges::find_if(kLevels, [&](const Level& level) { return SameText(level.word, text); });
    if (found == std::end(kLevels))
        throw EConvertError(Format("\"%s\" is not a valid TQX5SecurityLevel string", text));
    return static_cast<TQX5TLSSecurityLevel>(found - kLevels);
}

// The first matching test decides, from the weakest trait up. A signed `Ecdhe` suite with SHA-1
// thus gets 3 at most and never reaches the forward-secrecy test that gives 6.
int SuiteGrade(const TlsSuite& suite) {
    const bool anonymous = suite.signature == TlsSuite::Signature::None && !IsPsk(suite);
    if (suite.encryption == Encryption::None || anonymous || suite.mac == Mac::Md5)
        return 1;
    if (suite.mac == Mac::Sha1)
        return suite.encryption == Encryption::Obsolete ? 2 : 3;
    if (HasForwardSecrecy(suite) || suite.encryption == Encryption::ChaCha20)
        return 6;
    const bool camelliaWithRsa = suite.encryption == Encryption::CamelliaGcm && suite.keyExchange == KeyExchange::Rsa;
    // Without forward secrecy, an AEAD suite gets 5, which the "high" level accepts; Camellia GCM
    // with RSA gets 4 and is dropped there.
    return suite.mac != Mac::Aead || camelliaWithRsa ? 4 : 5;
}

void ApplySecurityLevel(TQX5TLSSecurityLevel level, TlsEndpoint& endpoint) {
    // Kept first, because the reset below empties the versions.
    const TTLSVersions preset = endpoint.versions;
    endpoint = TlsEndpoint();
    if (preset == TTLSVersions{tvTLS13})
        Enable(endpoint, std::not_fn(IsTLS13CipherSuite), false);
    // Runs before the grade filter, which with `overrideDefault` false can only switch suites off.
    Enable(endpoint, IsTLS13CipherSuite, preset.empty() || preset.contains(tvTLS13));
    ApplyMinimumSecurityLevel(FactsOf(level).minimumGrade, endpoint, false);
    // Needed because a minimum grade of 1 lets every suite pass.
    Enable(endpoint, IsNullAnonymousOrDsa, false);
    Enable(endpoint, IsPsk, false);
    PrioritisePFSCiphers(endpoint);
    // A preset version survives only if an enabled suite serves it. With TLS 1.1 preset at level
    // "high", MD5 and SHA-1 suites grade 3 at most, below 5, so no version is left.
    for (const TTLSVersion version : ServedVersions(endpoint))
        if (preset.empty() ? version >= FactsOf(level).lowestVersion : preset.contains(version))
            endpoint.versions.insert(version);
}

void ApplyMinimumSecurityLevel(int minimumGrade, TlsEndpoint& endpoint, bool overrideDefault) {
    for (TlsEndpoint::Suite& suite : endpoint.suites)
        suite.enabled = (suite.enabled || overrideDefault) && SuiteGrade(suite.facts) >= minimumGrade;
}

void DisableDHECiphers(TlsEndpoint& endpoint) {
    Enable(
        endpoint,
        [](const TlsSuite& suite) {
            return Uses(suite, {KeyExchange::Dhe, KeyExchange::DhePsk});
        },
        false);
}

std::vector<std::string> SecurityDetails(const TlsEndpoint& endpoint, bool clientCertRequired, std::string_view title) {
    const std::string indent(4, ' ');
    std::vector<std::string> lines;
    if (!title.empty())
        lines = {Format("!QX5 %s - %s", ProductVersion().ToString(), title), ""};
    lines.push_back(Tr("Supported TLS versions:"));
    for (auto version = endpoint.versions.rbegin(); version != endpoint.versions.rend(); ++version)
        lines.push_back(indent + TLSVerToStr(*version));
    lines.emplace_back();
    if (clientCertRequired)
        lines.insert(lines.end(), {Tr("Client authentication by certificate is required!"), ""});

    // A copy, so sorting it by name leaves the offer order alone.
    std::vector<TlsSuite> suites = endpoint.EnabledSuites();
    std::ranges::sort(suites, {}, &TlsSuite::name);
    lines.push_back(Format(Tr("Supported cipher suites, alphabetical (%d):"), suites.size()));
    for (const TlsSuite& suite : suites)
        lines.push_back(indent + suite.name);
    return lines;
}

} // namespace qx5
