/*
 * Turns the enabled suites, ranked by priority, into the colon-separated name lists that the TLS
 * library takes. The lists are built afresh on each call, so later changes to suites or versions
 * count.
 */
#include "security/tls/tls_endpoint.h"

#include "foundation/text.h"

namespace qx5 {
namespace {

std::string LibraryNames(const TlsEndpoint& endpoint, bool tls13) {
    std::vector<std::string> names;
    for (const TlsSuite& suite : endpoint.EnabledSuites())
        if (IsTLS13CipherSuite(suite) == tls13)
            names.push_back(suite.libraryName);
    return JoinStrings(names, ":");
}

} // namespace

TlsEndpoint::TlsEndpoint() {
    for (const TlsSuite& suite : AvailableTlsSuites())
        suites.push_back({suite, suite.enabledByDefault});
}

std::vector<TlsSuite> TlsEndpoint::EnabledSuites() const {
    std::vector<Suite> ranked = suites;
    // Stable, so suites of equal priority keep their order in `suites`, which is itself unchanged
    // because a copy is sorted.
    std::ranges::stable_sort(ranked, std::greater(), &Suite::priority);
    std::vector<TlsSuite> enabled;
    for (const Suite& suite : ranked)
        if (suite.enabled)
            enabled.push_back(suite.facts);
    return enabled;
}

std::string TlsEndpoint::CipherList() const {
    const std::string names = LibraryNames(*this, false);
    const bool oldVersions = versions.contains(TTLSVersion::tvTLS10) || versions.contains(TTLSVersion::tvTLS11);
    // An empty list gets no suffix, so that it still reads as empty.
    return oldVersions && !names.empty() ? names + ":@SECLEVEL=0" : names;
}

std::string TlsEndpoint::Tls13Suites() const {
    return LibraryNames(*this, true);
}

} // namespace qx5
