#pragma once

#include "platform/pki/certificate.h"
#include "platform/pki/certificate_request.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// One entry of a GeneralNames sequence (RFC 5280, 4.2.1.6).
struct GeneralName {
    enum class Kind { Rfc822, Dns, Directory, EdiParty, Uri, IpAddress, RegisteredId, OtherName, Unknown };
    Kind kind = Kind::Unknown;
    std::string text;                                     ///< e-mail, DNS, URI, IP address as text
    Bytes value;                                          ///< registered ID and other name: the encoded value
    std::string oid;                                      ///< other name: its type
    std::vector<std::pair<std::string, Bytes>> directory; ///< directory name: dotted OID and encoded value
    std::string nameAssigner, partyName;                  ///< EDI party name
};
using GeneralNames = std::vector<GeneralName>;

/// Which of the extensions that a screen explains this one is.
enum class ExtensionKind {
    AuthorityInformationAccess,
    AuthorityKeyIdentifier,
    BasicConstraints,
    CertificatePolicies,
    CrlDistributionPoints,
    ExtendedKeyUsage,
    IssuerAlternativeName,
    KeyUsage,
    NameConstraints,
    NetscapeBaseUrl,
    NetscapeCaPolicy,
    NetscapeCaRevokeUrl,
    NetscapeCertType,
    NetscapeComment,
    NetscapeRenewalUrl,
    NetscapeRevokeUrl,
    NetscapeServerName,
    PolicyConstraints,
    PolicyMappings,
    PrivateKeyUsagePeriod,
    SubjectAlternativeName,
    SubjectKeyIdentifier,
    Other,
};

struct CertificateExtension {
    ExtensionKind kind = ExtensionKind::Other;
    std::string oid;  ///< dotted
    Bytes value;      ///< the contents of the extnValue OCTET STRING
    std::string text; ///< the Netscape extensions that hold one string
};

struct DistributionPoint {
    GeneralNames name; ///< the full name; a name relative to the issuer is left out
    GeneralNames crlIssuer;
    std::uint32_t reasons = 0; ///< bit 0 "unused" ... bit 10 "aACompromise" (RFC 5280, 4.2.1.13)
};

/// The public key, as far as a person reads it.
struct PublicKeyDetails {
    enum class Type { Rsa, Dsa, Dh, Other };
    Type type = Type::Other;
    int bits = 0;                                     ///< of the modulus, or of Y
    std::vector<std::pair<std::string, Bytes>> parts; ///< "RSAModulus", "RSAPublicKey"; "DSSP" ...; "DHP" ...
};

/// What the signature is made with: the kind of key ("RSA", "DSA", "Diffie-Hellman", "RSA-PSS", "RSA-OAEP",
/// "Unknown") and the digest ("MD2", "MD5", "SHA1", "SHA224" ... or empty when it is not named).
struct SignatureAlgorithm {
    std::string key;
    std::string digest;
};

/// Every field of a certificate, decoded for a screen that shows them all.
struct CertificateDetails {
    int version = 0; ///< as encoded: 2 for version 3
    Bytes issuerUniqueId;
    Bytes subjectUniqueId;
    SignatureAlgorithm signatureAlgorithm;
    Bytes signature;
    PublicKeyDetails publicKey;
    std::vector<CertificateExtension> extensions; ///< in the certificate's order

    GeneralNames subjectAltNames;
    GeneralNames issuerAltNames;
    std::vector<std::string> accessMethods; ///< authority information access: dotted OIDs
    GeneralNames accessLocations;
    Bytes authorityCertSerial;
    GeneralNames authorityCertIssuer;
    std::optional<long> caPathLength; ///< set only for an authority; -1 when it sets no limit
    std::vector<DistributionPoint> distributionPoints;
    std::uint32_t netscapeCertType = 0; ///< bit 0 "SSL Client" ... bit 6 "Object Signing CA"
    struct Subtree {
        GeneralName base;
        long minimum = 0;
        std::optional<long> maximum;
    };
    std::vector<Subtree> permittedSubtrees, excludedSubtrees;
    std::optional<long> requireExplicitPolicy, inhibitPolicyMapping;
    std::vector<std::pair<Bytes, Bytes>> policyMappings; ///< encoded issuer and subject domain policy
    std::optional<SystemTime> privateKeyNotBefore, privateKeyNotAfter;
};

CertificateDetails DetailsOf(const Certificate& certificate);

/// What a request asks for besides its subject.
struct RequestDetails {
    GeneralNames alternativeNames;
    int keyBits = 0;
};

RequestDetails DetailsOf(const CertificateRequest& request);

} // namespace qx5
