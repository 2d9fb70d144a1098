#pragma once

#include "platform/clock.h"
#include "platform/pki/revocation.h"

#include <map>
#include <mutex>
#include <stop_token>

namespace qx5 {

/// Asks a certificate's OCSP responders, then its revocation lists, through the proxy. Answers are remembered, and
/// so are failures, so that a dead server delays one connection and not each. For any thread; nothing is locked
/// while it waits for a server.
class RevocationChecker {
public:
    /// `stop` ends the waiting for servers.
    explicit RevocationChecker(std::stop_token stop) : stop_(std::move(stop)) {}

    /// `issuer` must be trusted, for this fetches whatever addresses it has written into the certificate.
    RevocationStatus Check(const Certificate& certificate, const Certificate& issuer);

private:
    template <typename Value>
    struct Remembered {
        Value value;
        SteadyTime until;
    };
    template <typename Value>
    using Cache = std::map<std::string, Remembered<Value>>;

    Remembered<RevocationStatus> Ask(const Certificate& certificate, const Certificate& issuer);
    OcspAnswer AskResponder(const std::string& address, const Certificate& certificate, const Certificate& issuer);
    Remembered<std::optional<RevocationList>> FetchList(const std::string& address);
    template <typename Value, typename Make>
    Remembered<Value> Recall(Cache<Value>& cache, const std::string& key, Make make);

    const std::stop_token stop_;
    std::mutex mutex_;
    Cache<RevocationStatus> statuses_;           ///< by fingerprint
    Cache<std::optional<RevocationList>> lists_; ///< by address
};

} // namespace qx5
