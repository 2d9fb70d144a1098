#pragma once

#include "platform/pki/certificate.h"
#include "platform/pki/certificate_request.h"
#include "security/certdb/cert_usage.h"

namespace qx5 {

enum class TCertDBStore { csOwn, csPartner, csUserCA, csDefaultCA, csTSL, csNone };
using TCertDBStores = EnumSet<TCertDBStore>;

enum class TCertRefKeyUsage {
    ckuKeyEncipherment,
    ckuDigitalSignature,
    ckuClientAuthentication,
    ckuServerAuthentication
};
using TCertRefKeyUsageSet = EnumSet<TCertRefKeyUsage>;

/// What the extensions of a certificate say.
TCertRefKeyUsageSet KeyUsagesOf(const Certificate& certificate);

enum class TCertRefType {
    ctCertificate,
    ctDefault,     ///< a certificate with these names and key usages, which the partner is yet to present
    ctCertRequest, ///< the certificate that an outstanding request will bring
};

/// Binds a certificate to purposes. The certificate itself lies in one of the database's stores.
struct TCertReference {
    static TCertReference CreateFromCert(const Certificate& certificate, TCertDBStore store, TCertUsageSet usages = {});
    static TCertReference CreateFromRequest(const CertificateRequest& request, TCertUsageSet usages = {});

    /// Takes names, key usages, validity and digest from the certificate.
    void RefreshFromCert(const Certificate& certificate);
    /// A text without attribute names becomes a common name.
    void SetSubject(std::string_view text);
    void SetIssuer(std::string_view text);
    /// A date that is not after `validFrom` clears it.
    void SetUseFrom(DateTime date);
    DateTime GetUseFrom() const { return useFrom.IsZero() ? validFrom : useFrom; }
    std::string GetCommonName() const;

    bool HasDigest() const { return digest.find_first_not_of('\0') != Bytes::npos; }
    bool HasUsage(TCertUsage usage) const { return usage == TCertUsage::cuAny || usages.Contains(usage); }
    bool IsWithinValidity(DateTime moment) const { return validFrom <= moment && moment <= validTo; }
    /// Whether the certificate's names contain these, and its key usages are these, if there are any.
    bool MatchesCertificate(const Certificate& certificate) const;
    /// Whether both have one logical identity, which a renewal keeps: issuer, subject and key usages.
    bool EqualCLID(const TCertReference& other) const;
    /// Whether both stand for the same certificate, request or expectation.
    bool RefersToSame(const TCertReference& other) const;

    bool operator==(const TCertReference&) const = default;

    TCertRefType type = TCertRefType::ctCertificate;
    TCertDBStore store = TCertDBStore::csNone;
    Bytes digest; ///< SHA-1
    std::string issuer;
    std::string subject;
    TCertRefKeyUsageSet keyUsages;
    TCertUsageSet usages;
    DateTime validFrom;
    DateTime validTo;
    DateTime useFrom;               ///< zero: from `validFrom` on
    bool replaceInProgress = false; ///< the partners are being told of its successor
    int tag = 0;                    ///< the caller's; it is not stored
};

using TCertRefList = std::vector<TCertReference>;

} // namespace qx5
