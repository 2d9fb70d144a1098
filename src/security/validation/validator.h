#pragma once

#include "platform/pki/trust_anchors.h"
#include "security/validation/certificate_validity.h"
#include "security/validation/revocation_checker.h"
#include "security/validation/trusted_cert_store.h"

#include <memory>
#include <mutex>

namespace qx5 {

/// What a validation is about, beyond the certificate.
struct ValidationOptions {
    std::optional<SystemTime> moment; ///< none: now
    bool noCAKeyUsage = false;        ///< accepts an issuer whose key usage lacks certificate signing
    bool tlsServer = false;           ///< its purposes, if it names any, must include a TLS server's
    std::vector<std::string> hosts;   ///< if there are any, it must be made out to one of these names or addresses
    CertificateList intermediates;    ///< what the peer sent along: may complete the chain, but is not trusted
};

/// Judges certificates against the trusted issuers: chain, dates, revocation, host. For any thread. A validation
/// works on the issuers that were trusted when it began, and holds no lock while it asks for revocation.
class TQX5_Validator {
public:
    struct Sources {
        std::vector<const TTrustedCertStore*> stores;
        bool useSysStores = false;
        bool mandatoryCheck = false; ///< a certificate whose revocation state is unknown is invalid
    };

    /// A certificate's known issuers, from the nearest upwards.
    struct IssuerChain {
        CertificateList issuers;
        bool complete = false; ///< it ends at a root
    };

    /// Trusts nobody at first.
    TQX5_Validator();

    /// Replaces what is trusted, in one step, and forgets what was learnt about revocation.
    void Rebuild(const Sources& sources);
    /// From now on no server is waited for, and revocation states are unknown.
    void StopFetching() { stop_.request_stop(); }

    /// Adds the steps to `protocol`, if there is one.
    TCertificateValidity Validate(const Certificate& certificate, const ValidationOptions& options = {},
                                  std::vector<std::string>* protocol = nullptr) const;
    /// Whether a trusted store holds this very certificate.
    bool IsTrusted(const Certificate& certificate) const;
    IssuerChain FindIssuers(const Certificate& certificate) const;

private:
    struct State;
    std::shared_ptr<State> Current() const;

    std::stop_source stop_;
    mutable std::mutex mutex_;
    std::shared_ptr<State> state_;
};

} // namespace qx5
