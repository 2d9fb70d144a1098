/*
 * Finds out whether a certificate is revoked and remembers the answer for a limited time. `Check`
 * looks in the status cache and on a miss runs `Ask`, which tries the OCSP responders and then the
 * revocation lists, themselves cached by address. Both caches go through `Recall` and share one
 * mutex, which is released during network traffic. A failed fetch becomes a hint in the log, and
 * the next address is tried.
 */
#include "security/validation/revocation_checker.h"

#include "common/oplog/sys_watch.h"
#include "common/settings/proxy.h"
#include "foundation/text.h"
#include "platform/net/http_download.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;

constexpr SystemTime::duration kRetryAfter = 5min;
constexpr SystemTime::duration kLongestMemory = 1h;

// Keeps an answer between 5 minutes and 1 hour. At 12:00, a next update at 12:02 or in the past
// gives 12:05, one next week or none gives 13:00. The span is then added to the steady clock, so
// setting the system clock does not prolong it.
SteadyTime RememberUntil(std::optional<SystemTime> nextUpdate) {
    // Clamped before it is subtracted, because a forged list may name any year.
    const SystemTime now = SystemNow();
    const SystemTime latest = now + kLongestMemory;
    return SteadyNow() + (std::clamp(nextUpdate.value_or(latest), now + kRetryAfter, latest) - now);
}

/// A partner waits in its handshake meanwhile, hence the short limits.
HttpOptions FetchOptions(std::stop_token stop, std::int64_t maxBytes) {
    HttpOptions options{
        .connectTimeout = 5s, .idleTimeout = 10s, .totalTimeout = 20s, .maxBytes = maxBytes, .stop = stop};
    TProxy::SetProxySettings(options);
    // The answers are signed, and checking the server's certificate could need the very answer.
    options.acceptServer = [](const std::string&, const CertificateList&) { return true; };
    return options;
}

std::vector<std::string> WebAddresses(std::vector<std::string> addresses) {
    std::erase_if(addresses, [](const std::string& address) {
        return !StartsWithText(address, "http://") && !StartsWithText(address, "https://");
    });
    return addresses;
}

} // namespace

// The lock must be open while `make` runs, also because `Ask` calls `Recall` again for the lists
// and the mutex is not recursive. Two threads may therefore fetch the same key at once; the later
// result replaces the earlier.
template <typename Value, typename Make>
RevocationChecker::Remembered<Value> RevocationChecker::Recall(Cache<Value>& cache, const std::string& key, Make make) {
    std::unique_lock lock(mutex_);
    if (const auto known = cache.find(key); known != cache.end() && SteadyNow() < known->second.until)
        return known->second;
    lock.unlock();
    const Remembered<Value> fresh = make();
    lock.lock();
    // Expired entries are dropped whenever a new one is stored, which keeps the caches from
    // growing for ever.
    std::erase_if(cache, [now = SteadyNow()](const auto& entry) { return entry.second.until <= now; });
    cache.insert_or_assign(key, fresh);
    return fresh;
}

RevocationStatus RevocationChecker::Check(const Certificate& certificate, const Certificate& issuer) {
    return Recall(statuses_, certificate.Sha1(), [&] { return Ask(certificate, issuer); }).value;
}

// The first definite answer, good or revoked, ends the search. Without usable addresses the result
// is `Unknown`, with no server asked.
RevocationChecker::Remembered<RevocationStatus> RevocationChecker::Ask(const Certificate& certificate,
                                                                       const Certificate& issuer) {
    for (const std::string& address : WebAddresses(certificate.OcspAddresses()))
        if (const OcspAnswer answer = AskResponder(address, certificate, issuer);
            answer.status != RevocationStatus::Unknown)
            return {answer.status, RememberUntil(answer.nextUpdate)};

    for (const std::string& address : WebAddresses(certificate.CrlAddresses())) {
        const auto [list, until] = Recall(lists_, address, [&] { return FetchList(address); });
        if (!list)
            continue;
        // The status takes over the list's own expiry: from a list with 20 minutes left to be
        // remembered, it is kept for 20 minutes, not a fresh hour.
        if (const RevocationStatus status = list->StatusOf(certificate, issuer, SystemNow());
            status != RevocationStatus::Unknown)
            return {status, until};
        SysWatch().Hint(Format(Tr("The CRL from \"%s\" is out of date or not the issuer's."), address), kDetail);
    }
    return {RevocationStatus::Unknown, SteadyNow() + kRetryAfter};
}

OcspAnswer RevocationChecker::AskResponder(const std::string& address, const Certificate& certificate,
                                           const Certificate& issuer) try {
    HttpOptions options = FetchOptions(stop_, 1024 * 1024);
    options.headers.emplace_back("Content-Type: application/ocsp-request");
    options.postBody = MakeOcspRequest(certificate, issuer);
    return ReadOcspResponse(HttpGet(address, options), certificate, issuer, SystemNow());
} catch (const Exception& error) {
    SysWatch().Hint(Format(Tr("No OCSP response from \"%s\": %s"), address, error.what()), kDetail);
    return {};
}

// A failure is returned as an empty value and remembered for 5 minutes, so other certificates that
// name this address do not wait for it again.
RevocationChecker::Remembered<std::optional<RevocationList>>
RevocationChecker::FetchList(const std::string& address) try {
    const RevocationList list = RevocationList::Read(HttpGet(address, FetchOptions(stop_, 32 * 1024 * 1024)));
    return {list, RememberUntil(list.NextUpdate())};
} catch (const Exception& error) {
    SysWatch().Hint(Format(Tr("Unable to retrieve the CRL from \"%s\": %s"), address, error.what()), kDetail);
    return {std::nullopt, SteadyNow() + kRetryAfter};
}

} // namespace qx5
