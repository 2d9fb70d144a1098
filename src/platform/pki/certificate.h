#pragma once

#include "platform/date_time.h"
#include "platform/pki/distinguished_name.h"
#include "platform/pki/private_key.h"
#include "platform/stream.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct x509_st;

namespace qx5 {

/// The members of the key-usage extension that the product looks at.
enum class KeyUsage { DigitalSignature, KeyEncipherment, CertificateSigning };

/// The members of the extended-key-usage extension that the product looks at.
enum class KeyPurpose { ServerAuthentication, ClientAuthentication };

/// An X.509 certificate, with or without its private key. A value: copies are cheap and any thread may use them.
class Certificate {
public:
    /// Throws `EPkiError` when `der` is no certificate. certificate_files.h reads the other encodings.
    static Certificate FromDer(BytesView der);
    /// Takes a reference of its own to `certificate`.
    static Certificate Share(x509_st* certificate);

    const Bytes& ToDer() const;
    std::string ToPem() const;
    /// The fingerprints: 20 and 16 bytes.
    const Bytes& Sha1() const;
    Bytes Md5() const;

    const DistinguishedName& Subject() const;
    const DistinguishedName& Issuer() const;
    Bytes IssuerDer() const;
    /// The contents of the INTEGER as encoded: big-endian, with a leading zero before a high first bit.
    Bytes SerialNumber() const;
    /// Whether `serial` names this certificate's serial number. Writers differ on whether a number with a high
    /// first bit gets a leading zero byte, so leading zeros do not count.
    bool HasSerialNumber(BytesView serial) const;
    SystemTime NotBefore() const;
    SystemTime NotAfter() const;

    /// Empty when the extension is missing.
    Bytes SubjectKeyId() const;
    Bytes AuthorityKeyId() const;
    bool HasKeyUsageExtension() const;
    /// True only when the extension is there and says so.
    bool Has(KeyUsage usage) const;
    bool Has(KeyPurpose purpose) const;
    /// The bits of the key-usage extension as RFC 5280, 4.2.1.3 numbers them from the high bit of the first byte:
    /// digitalSignature 0x80 ... encipherOnly 0x01, decipherOnly 0x8000; 0 when the extension is missing.
    std::uint32_t KeyUsageBits() const;
    /// The members of the extended-key-usage extension as dotted object identifiers, in the certificate's order.
    std::vector<std::string> ExtendedKeyUsageOids() const;
    /// True also when the extension is missing or allows any purpose.
    bool Permits(KeyPurpose purpose) const;
    /// Whether the basic constraints mark it as an authority.
    bool IsCA() const;
    std::vector<std::string> CrlAddresses() const;
    /// The DNS names and the IP addresses (dotted or RFC 5952 text) of the subject alternative names, in order.
    std::vector<std::string> AltDnsNames() const;
    std::vector<std::string> AltIpAddresses() const;
    std::vector<std::string> OcspAddresses() const;

    /// Whether it names itself as issuer and its own key made its signature.
    bool IsSelfSigned() const { return IsIssuedBy(*this); }
    /// Whether it names `issuer` and that one's key made its signature. Says nothing of the right to issue.
    bool IsIssuedBy(const Certificate& issuer) const;
    /// Compares as RFC 5280, 7.1 does, and as text. `nameDer` is an encoded name.
    bool HasIssuerName(BytesView nameDer) const;
    /// Whether it is made out to `host`, a DNS name or an IP address (RFC 6125).
    bool MatchesHost(const std::string& host) const;

    const std::optional<PrivateKey>& Key() const { return key_; }
    bool BelongsTo(const PrivateKey& key) const;
    /// Throws `EPkiError` when `key` is another certificate's.
    Certificate WithKey(const PrivateKey& key) const;
    Certificate WithoutKey() const;

    /// The same certificate, whether or not the key is with it.
    bool operator==(const Certificate& other) const { return ToDer() == other.ToDer(); }

    x509_st* Native() const;

private:
    struct Parsed;
    explicit Certificate(std::shared_ptr<const Parsed> parsed) : parsed_(std::move(parsed)) {}

    std::shared_ptr<const Parsed> parsed_;
    std::optional<PrivateKey> key_;
};

using CertificateList = std::vector<Certificate>;

/// Reads an encoded name; a malformed one gives an empty name.
DistinguishedName NameFromDer(BytesView nameDer);

} // namespace qx5
