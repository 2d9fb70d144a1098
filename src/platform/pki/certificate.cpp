/*
 * Wraps an OpenSSL X509 object as a value whose copies share one parsed state. FromDer and Share
 * both end in Share, which works out the DER, the SHA-1 and the two names once; the accessors
 * return those or ask the native object. The list-like extensions are decoded anew at each call,
 * and a missing one gives an empty list. The private key lies beside the shared state, so WithKey
 * and WithoutKey make new values over the same certificate.
 */
#include "platform/pki/certificate.h"

#include "platform/pki/openssl_support.h"

#include <arpa/inet.h>
#include <openssl/pem.h>

#include <algorithm>

namespace qx5 {

using namespace openssl;

/// The certificate with the values that look-ups compare, worked out once.
struct Certificate::Parsed {
    Handle<X509, X509_free> native;
    Bytes der;
    Bytes sha1;
    DistinguishedName subject;
    DistinguishedName issuer;
};

namespace {

using Name = Handle<X509_NAME, X509_NAME_free>;

// The result is null when the extension is missing, malformed or there more than once. Callers
// loop over it without a check, because the OpenSSL stack functions count a null stack as -1 and
// the loop then never starts.
template <typename T, auto Free>
Handle<T, Free> Extension(const X509* certificate, int nid) {
    const QuietErrors quiet;
    return Handle<T, Free>(static_cast<T*>(X509_get_ext_d2i(certificate, nid, nullptr, nullptr)));
}

// The `d` member is a union that `type` selects, so the URI may be read only after this test.
// Names of other types are passed over.
void AddAddress(const GENERAL_NAME* name, std::vector<std::string>& addresses) {
    if (name->type == GEN_URI)
        addresses.push_back(ToBytes(name->d.uniformResourceIdentifier));
}

} // namespace

Certificate Certificate::FromDer(BytesView der) {
    const Handle<X509, X509_free> native(Check(Decode(der, d2i_X509), "Unable to read the certificate"));
    return Share(native.get());
}

Certificate Certificate::Share(x509_st* certificate) {
    const QuietErrors quiet;
    auto parsed = std::make_shared<Parsed>();
    // The handle in `parsed` frees one reference when the last copy goes. Without this extra one
    // the caller's own reference would be used up.
    X509_up_ref(certificate);
    parsed->native.reset(certificate);
    // Fills OpenSSL's cache of the extensions now, so that threads only read the object later.
    X509_check_purpose(certificate, -1, 0);
    // The order matters here: the SHA-1 is taken over the DER stored by this line.
    parsed->der = Encode(certificate, i2d_X509);
    parsed->sha1 = Hash(HashAlgorithm::Sha1, parsed->der);
    parsed->subject = ToName(X509_get_subject_name(certificate));
    parsed->issuer = ToName(X509_get_issuer_name(certificate));
    return Certificate(std::move(parsed));
}

const Bytes& Certificate::ToDer() const {
    return parsed_->der;
}

std::string Certificate::ToPem() const {
    const Bio pem = WriteBio();
    Check(PEM_write_bio_X509(pem.get(), Native()), "Unable to write the certificate");
    return Written(pem);
}

const Bytes& Certificate::Sha1() const {
    return parsed_->sha1;
}

Bytes Certificate::Md5() const {
    return Hash(HashAlgorithm::Md5, ToDer());
}

const DistinguishedName& Certificate::Subject() const {
    return parsed_->subject;
}

const DistinguishedName& Certificate::Issuer() const {
    return parsed_->issuer;
}

Bytes Certificate::IssuerDer() const {
    return Encode(X509_get_issuer_name(Native()), i2d_X509_NAME);
}

Bytes Certificate::SerialNumber() const {
    const Bytes der = Encode(X509_get0_serialNumber(Native()), i2d_ASN1_INTEGER);
    // Skips the tag and the length. A length byte below 0x80 is the length itself, so the contents
    // start at 2; otherwise its low seven bits count the length bytes that follow, so that 0x81
    // makes the contents start at 3.
    const auto length = static_cast<unsigned char>(der[1]);
    return der.substr(length < 0x80 ? 2 : 2 + (length & 0x7F));
}

bool Certificate::HasSerialNumber(BytesView serial) const {
    auto significant = [](BytesView number) {
        // A number of zeros only gives npos, which the minimum turns into an empty view instead of
        // an exception from substr. With this, 00 8F 01 and 8F 01 compare equal.
        return number.substr(std::min(number.find_first_not_of('\0'), number.size()));
    };
    return significant(serial) == significant(SerialNumber());
}

SystemTime Certificate::NotBefore() const {
    return ToTime(X509_get0_notBefore(Native()));
}

SystemTime Certificate::NotAfter() const {
    return ToTime(X509_get0_notAfter(Native()));
}

Bytes Certificate::SubjectKeyId() const {
    const QuietErrors quiet;
    return ToBytes(X509_get0_subject_key_id(Native()));
}

Bytes Certificate::AuthorityKeyId() const {
    const QuietErrors quiet;
    return ToBytes(X509_get0_authority_key_id(Native()));
}

bool Certificate::HasKeyUsageExtension() const {
    return X509_get_extension_flags(Native()) & EXFLAG_KUSAGE;
}

bool Certificate::Has(KeyUsage usage) const {
    // Indexed by the enumerator's value, so the order must stay that of KeyUsage: KeyEncipherment
    // is 1 and picks KU_KEY_ENCIPHERMENT.
    static constexpr std::uint32_t kBits[] = {KU_DIGITAL_SIGNATURE, KU_KEY_ENCIPHERMENT, KU_KEY_CERT_SIGN};
    // OpenSSL reports all bits set when the extension is missing, so without the first test such a
    // certificate would seem to have every usage.
    return HasKeyUsageExtension() && X509_get_key_usage(Native()) & kBits[static_cast<int>(usage)];
}

bool Certificate::Has(KeyPurpose purpose) const {
    const std::uint32_t bit = purpose == KeyPurpose::ServerAuthentication ? XKU_SSL_SERVER : XKU_SSL_CLIENT;
    return X509_get_extension_flags(Native()) & EXFLAG_XKUSAGE && X509_get_extended_key_usage(Native()) & bit;
}

std::uint32_t Certificate::KeyUsageBits() const {
    // The flag is tested first for the same reason as in Has: a missing extension would otherwise
    // give all ones instead of 0.
    return X509_get_extension_flags(Native()) & EXFLAG_KUSAGE ? X509_get_key_usage(Native()) : 0;
}

std::vector<std::string> Certificate::ExtendedKeyUsageOids() const {
    std::vector<std::string> oids;
    const auto usages = Extension<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free>(Native(), NID_ext_key_usage);
    for (int i = 0; i < sk_ASN1_OBJECT_num(usages.get()); ++i) {
        char text[128];
        // The final 1 asks for the dotted number even where OpenSSL knows a name for the
        // identifier.
        if (OBJ_obj2txt(text, sizeof text, sk_ASN1_OBJECT_value(usages.get(), i), 1) > 0)
            oids.emplace_back(text);
    }
    return oids;
}

bool Certificate::Permits(KeyPurpose purpose) const {
    // A missing extension passes through the second operand: OpenSSL then reports all bits set,
    // XKU_ANYEKU among them. Has, by contrast, asks for the extension itself.
    return Has(purpose) || X509_get_extended_key_usage(Native()) & XKU_ANYEKU;
}

bool Certificate::IsCA() const {
    return X509_get_extension_flags(Native()) & EXFLAG_CA;
}

std::vector<std::string> Certificate::CrlAddresses() const {
    std::vector<std::string> addresses;
    const auto points = Extension<CRL_DIST_POINTS, CRL_DIST_POINTS_free>(Native(), NID_crl_distribution_points);
    for (int i = 0; i < sk_DIST_POINT_num(points.get()); ++i) {
        const DIST_POINT_NAME* point = sk_DIST_POINT_value(points.get(), i)->distpoint;
        // The distribution point name is optional and may be null. Type 0 is the full name, a list
        // of general names; the other form is relative to the CRL issuer and uses another member
        // of the union.
        if (point && point->type == 0)
            for (int k = 0; k < sk_GENERAL_NAME_num(point->name.fullname); ++k)
                AddAddress(sk_GENERAL_NAME_value(point->name.fullname, k), addresses);
    }
    return addresses;
}

namespace {

// Collects the entries of one type, which must be GEN_DNS or GEN_IPADD: whatever is not GEN_DNS is
// read as an address below.
std::vector<std::string> AltNames(const X509* certificate, int type) {
    std::vector<std::string> names;
    const auto all = Extension<GENERAL_NAMES, GENERAL_NAMES_free>(certificate, NID_subject_alt_name);
    for (int i = 0; i < sk_GENERAL_NAME_num(all.get()); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(all.get(), i);
        if (name->type != type)
            continue;
        if (type == GEN_DNS) {
            names.push_back(ToBytes(name->d.dNSName));
            continue;
        }
        const ASN1_OCTET_STRING* address = name->d.iPAddress;
        char text[INET6_ADDRSTRLEN] = {};
        // The length alone tells the families apart: 4 bytes are IPv4 and 16 are IPv6. Any other
        // length gives 0, and the entry is left out.
        const int family = address->length == 4 ? AF_INET : address->length == 16 ? AF_INET6 : 0;
        if (family && inet_ntop(family, address->data, text, sizeof text))
            names.emplace_back(text);
    }
    return names;
}

} // namespace

std::vector<std::string> Certificate::AltDnsNames() const {
    return AltNames(Native(), GEN_DNS);
}

std::vector<std::string> Certificate::AltIpAddresses() const {
    return AltNames(Native(), GEN_IPADD);
}

std::vector<std::string> Certificate::OcspAddresses() const {
    std::vector<std::string> addresses;
    const auto access = Extension<AUTHORITY_INFO_ACCESS, AUTHORITY_INFO_ACCESS_free>(Native(), NID_info_access);
    for (int i = 0; i < sk_ACCESS_DESCRIPTION_num(access.get()); ++i) {
        const ACCESS_DESCRIPTION* entry = sk_ACCESS_DESCRIPTION_value(access.get(), i);
        // The same extension also lists where to fetch the issuer's certificate; those entries are
        // not wanted here.
        if (OBJ_obj2nid(entry->method) == NID_ad_OCSP)
            AddAddress(entry->location, addresses);
    }
    return addresses;
}

bool Certificate::IsIssuedBy(const Certificate& issuer) const {
    const QuietErrors quiet;
    // The names are compared first, which spares the costly signature check for most wrong
    // candidates. Neither step looks at validity dates.
    if (X509_NAME_cmp(X509_get_issuer_name(Native()), X509_get_subject_name(issuer.Native())) != 0)
        return false;
    EVP_PKEY* key = X509_get0_pubkey(issuer.Native());
    // X509_verify gives a negative number on an error, so only exactly 1 counts as a match.
    return key && X509_verify(Native(), key) == 1;
}

bool Certificate::HasIssuerName(BytesView nameDer) const {
    const QuietErrors quiet;
    const Name name(Decode(nameDer, d2i_X509_NAME));
    // The first comparison uses OpenSSL's canonical form, which ignores case and surplus spaces.
    // Names that still differ there match if ToName renders them as the same text. A name that
    // cannot be decoded matches nothing.
    return name && (X509_NAME_cmp(name.get(), X509_get_issuer_name(Native())) == 0 ||
                    ToName(name.get()).ToString() == Issuer().ToString());
}

bool Certificate::MatchesHost(const std::string& host) const {
    const QuietErrors quiet;
    // A leading dot would match every name of the domain.
    if (host.empty() || host.front() == '.')
        return false;
    // The address check gives a negative result when `host` is no IP address, hence the comparison
    // with 1, after which the DNS check has its turn. The flag admits a wildcard only as a whole
    // label: *.example.com can match, w*.example.com cannot.
    return X509_check_ip_asc(Native(), host.c_str(), 0) == 1 ||
           X509_check_host(Native(), host.c_str(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

bool Certificate::BelongsTo(const PrivateKey& key) const {
    const QuietErrors quiet;
    return X509_check_private_key(Native(), key.Native()) == 1;
}

Certificate Certificate::WithKey(const PrivateKey& key) const {
    if (!BelongsTo(key))
        throw EPkiError("The private key does not belong to the certificate");
    // Starts from the shared state alone, so a key that this value already holds is replaced in
    // the copy and stays untouched here.
    Certificate result(parsed_);
    result.key_ = key;
    return result;
}

Certificate Certificate::WithoutKey() const {
    return Certificate(parsed_);
}

x509_st* Certificate::Native() const {
    return parsed_->native.get();
}

DistinguishedName NameFromDer(BytesView nameDer) {
    const QuietErrors quiet;
    const Name name(Decode(nameDer, d2i_X509_NAME));
    return name ? ToName(name.get()) : DistinguishedName();
}

} // namespace qx5
