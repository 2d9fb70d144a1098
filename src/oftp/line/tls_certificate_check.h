#pragma once

#include "platform/pki/certificate.h"
#include "security/certdb/cert_db.h"

#include <optional>
#include <string>

namespace qx5 {

/// The error numbers of a refused TLS certificate, which the session words with `TLSErrorToText`.
namespace tls_cert_error {
inline constexpr int kOther = 0x81000;
inline constexpr int kBadData = 0x81001;
inline constexpr int kRevoked = 0x81002;
inline constexpr int kNotYetValid = 0x81003;
inline constexpr int kExpired = 0x81004;
inline constexpr int kInvalidSignature = 0x81005;
inline constexpr int kUnknownIssuer = 0x81006;
inline constexpr int kUnknownCertificate = 0x81007; ///< or assigned to no partner
inline constexpr int kIdentityMismatch = 0x81008;
inline constexpr int kIssuerNotAuthorised = 0x81009;
inline constexpr int kCrlNotVerified = 0x8100A;
inline constexpr int kOcspNotVerified = 0x8100B;
inline constexpr int kNoKeyUsage = 0x8100C;
inline constexpr int kBlocked = 0x8100D;
inline constexpr int kFailure = 0x8100E;
inline constexpr int kChainLoop = 0x8100F;
inline constexpr int kWeakAlgorithm = 0x81010;
} // namespace tls_cert_error

/// The number of the first reason that counts, in the order in which operators must hear of them.
int TlsCertErrorOf(TValidityReasons reasons);

/// The other end of an OFTP over TLS line, as far as it is known when the handshake runs.
struct TlsPeer {
    bool outgoing = false;
    std::string keyCode;         ///< outgoing: the partner called
    std::string domainName;      ///< outgoing: its address as configured
    std::string resolvedAddress; ///< outgoing: the dotted address connected to
    bool noDomainValidation = false;
};

/// Decides on the certificate that a TLS partner presents. A certificate stored for a partner is validated; an unknown
/// one that validates is learnt when it renews a stored one or meets a partner's announced reference; anything else is
/// refused. Only a TLS certificate of the partner itself, or of one with its SSID, admits it: on an outgoing line at
/// once, on an accepted one when the SSID has said who called (`BelongsTo`).
///
/// A caller is anybody until it has logged in, and a called partner is not known for sure until it has done so too:
/// an unknown certificate is only held as a candidate and stored by `Learn` once the session has authenticated the
/// partner; a refused session changes nothing.
class TlsCertificateCheck {
public:
    explicit TlsCertificateCheck(TlsPeer peer) : peer_(std::move(peer)) {}

    /// `chain` holds the partner's certificate first, then the issuers that it sent. 0 when it passes, else the
    /// error number; `Trace` then says what happened.
    int Check(const CertificateList& chain);
    /// Whether the certificate that passed is a TLS certificate of the partner or of one with the same SSID, or the
    /// candidate that would become one.
    bool BelongsTo(std::string_view keyCode) const;
    /// Stores the candidate that the line holds, now that `keyCode` has logged in and proved who it is.
    /// True when a certificate was learnt.
    bool Learn(std::string_view keyCode);

    const std::optional<Certificate>& PeerCertificate() const { return certificate_; }
    const std::string& Trace() const { return trace_; }
    /// Why the certificate was refused, as "Not Validated, 081004"; empty when it passed.
    const std::string& Verdict() const { return verdict_; }

private:
    int Refuse(int error, std::string_view what);
    int Validate(const Certificate& certificate, TIssuerType issuerType, const CertificateList& issuers,
                 TCertificateValidity& validity);
    /// What an unknown certificate that validated would be stored as.
    struct Candidate {
        std::optional<Certificate> renews;      ///< the stored certificate that it replaces, or
        std::optional<PartnerDefault> expected; ///< the announced reference that it meets
    };
    /// Finds where an unknown certificate that validated belongs.
    int Place(const Certificate& certificate);
    bool CandidateFor(const std::vector<std::string>& keyCodes) const;
    bool Store(const Candidate& candidate, const Certificate& certificate) const;

    TlsPeer peer_;
    std::optional<Candidate> candidate_;
    std::optional<Certificate> certificate_;
    std::string trace_;
    std::string verdict_;
};

} // namespace qx5
