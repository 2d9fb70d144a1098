#pragma once

#include "platform/pki/certificate.h"

#include <memory>
#include <optional>

struct X509_crl_st;

namespace qx5 {

enum class RevocationStatus { Good, Revoked, Unknown };

/// A certificate revocation list (RFC 5280, 5). Copies are cheap.
class RevocationList {
public:
    /// Reads DER or PEM. Throws `EPkiError`.
    static RevocationList Read(BytesView data);

    std::optional<SystemTime> NextUpdate() const;

    /// `Unknown` unless `issuer` signed the list and it covers `certificate`. A list that is out of date at `now`
    /// can still say `Revoked`, but not `Good`.
    RevocationStatus StatusOf(const Certificate& certificate, const Certificate& issuer, SystemTime now) const;

private:
    RevocationList() = default;

    std::shared_ptr<X509_crl_st> list_;
};

/// What an OCSP responder said (RFC 6960).
struct OcspAnswer {
    RevocationStatus status = RevocationStatus::Unknown;
    std::optional<SystemTime> nextUpdate;
};

/// The DER of a request about `certificate`.
Bytes MakeOcspRequest(const Certificate& certificate, const Certificate& issuer);

/// `Unknown` unless `issuer`, or a responder that it has appointed, signed `response` about this certificate.
/// An answer that is out of date at `now` can still say `Revoked`, but not `Good`.
OcspAnswer ReadOcspResponse(BytesView response, const Certificate& certificate, const Certificate& issuer,
                            SystemTime now);

} // namespace qx5
