/*
 * Turns an OpenSSL certificate or request into plain structures that hold text, numbers and byte
 * strings, with no OpenSSL pointers left in them. The certificate path runs twice over the
 * extensions: once in certificate order to keep each one raw, with its OID, and once by type to
 * decode the known ones into their own fields. Small overloaded converters handle general names,
 * distribution points and subtrees, and the extension decoders share them. An extension that is
 * absent or does not decode leaves its fields at their defaults, so one bad extension does not
 * stop the rest.
 */
#include "platform/pki/certificate_details.h"

#include "platform/pki/openssl_support.h"

#include <openssl/core_names.h>

namespace qx5 {

using namespace openssl;

namespace {

std::string Oid(const ASN1_OBJECT* object) {
    char text[128];
    OBJ_obj2txt(text, sizeof text, object, 1);
    return text;
}

// Four bytes become dotted decimal; any other length becomes lower-case hex in groups of two
// bytes, without shortening runs of zeros. The bytes 20 01 0d b8 at the start of an IPv6 address
// give "2001:0db8".
std::string IpText(const ASN1_OCTET_STRING* address) {
    const Bytes bytes = ToBytes(address);
    std::string text;
    if (bytes.size() == 4) {
        // The cast matters where char is signed: the byte 0xC0 must read 192, not -64. In the hex
        // branch below, a negative value would also index outside the digit table.
        for (std::size_t i = 0; i < 4; ++i)
            text += (i ? "." : "") + std::to_string(static_cast<unsigned char>(bytes[i]));
        return text;
    }
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A colon goes before each even index except 0, which is between 16-bit groups and never
        // at the ends.
        if (i && i % 2 == 0)
            text += ':';
        text += digits[static_cast<unsigned char>(bytes[i]) >> 4];
        text += digits[static_cast<unsigned char>(bytes[i]) & 15];
    }
    return text;
}

// `d` is a union and `type` says which member is valid, so each case may touch only its own
// member. Types without a case, such as X.400 addresses, come back as Kind::Unknown with
// everything else empty.
GeneralName Convert(const GENERAL_NAME* name) {
    using Kind = GeneralName::Kind;
    GeneralName result;
    switch (name->type) {
    case GEN_EMAIL: result = {Kind::Rfc822, ToBytes(name->d.rfc822Name)}; break;
    case GEN_DNS: result = {Kind::Dns, ToBytes(name->d.dNSName)}; break;
    case GEN_URI: result = {Kind::Uri, ToBytes(name->d.uniformResourceIdentifier)}; break;
    case GEN_IPADD: result = {Kind::IpAddress, IpText(name->d.iPAddress)}; break;
    case GEN_RID:
        result.kind = Kind::RegisteredId;
        // Encode keeps the whole DER element, tag and length included, whereas the text kinds
        // above hold just the string's contents.
        result.value = Encode(name->d.registeredID, i2d_ASN1_OBJECT);
        break;
    case GEN_OTHERNAME:
        result.kind = Kind::OtherName;
        result.oid = Oid(name->d.otherName->type_id);
        result.value = Encode(name->d.otherName->value, i2d_ASN1_TYPE);
        break;
    case GEN_DIRNAME:
        result.kind = Kind::Directory;
        // Entries keep the order of the encoded name, and a repeated attribute such as OU stays as
        // separate pairs; that is why this is a list and not a map.
        for (int i = 0; i < X509_NAME_entry_count(name->d.directoryName); ++i) {
            const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name->d.directoryName, i);
            result.directory.emplace_back(Oid(X509_NAME_ENTRY_get_object(entry)),
                                          ToBytes(X509_NAME_ENTRY_get_data(entry)));
        }
        break;
    case GEN_EDIPARTY:
        result.kind = Kind::EdiParty;
        // The name assigner is optional in an EDI party name, so its pointer can be null.
        if (name->d.ediPartyName->nameAssigner)
            result.nameAssigner = ToBytes(name->d.ediPartyName->nameAssigner);
        if (name->d.ediPartyName->partyName)
            result.partyName = ToBytes(name->d.ediPartyName->partyName);
        break;
    default: break;
    }
    return result;
}

// A null list gives an empty result. Callers rely on this for optional members such as the CRL
// issuer or the authority's issuer, which they pass on unchecked.
GeneralNames Convert(const GENERAL_NAMES* names) {
    GeneralNames result;
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i)
        result.push_back(Convert(sk_GENERAL_NAME_value(names, i)));
    return result;
}

// OpenSSL gives NID_undef for an OID it does not know. That is not in the table, so such an
// extension ends up as Other, as does a known one that is not listed here.
ExtensionKind KindOf(int nid) {
    static const std::pair<int, ExtensionKind> kinds[] = {
        {NID_info_access, ExtensionKind::AuthorityInformationAccess},
        {NID_authority_key_identifier, ExtensionKind::AuthorityKeyIdentifier},
        {NID_basic_constraints, ExtensionKind::BasicConstraints},
        {NID_certificate_policies, ExtensionKind::CertificatePolicies},
        {NID_crl_distribution_points, ExtensionKind::CrlDistributionPoints},
        {NID_ext_key_usage, ExtensionKind::ExtendedKeyUsage},
        {NID_issuer_alt_name, ExtensionKind::IssuerAlternativeName},
        {NID_key_usage, ExtensionKind::KeyUsage},
        {NID_name_constraints, ExtensionKind::NameConstraints},
        {NID_netscape_base_url, ExtensionKind::NetscapeBaseUrl},
        {NID_netscape_ca_policy_url, ExtensionKind::NetscapeCaPolicy},
        {NID_netscape_ca_revocation_url, ExtensionKind::NetscapeCaRevokeUrl},
        {NID_netscape_cert_type, ExtensionKind::NetscapeCertType},
        {NID_netscape_comment, ExtensionKind::NetscapeComment},
        {NID_netscape_renewal_url, ExtensionKind::NetscapeRenewalUrl},
        {NID_netscape_revocation_url, ExtensionKind::NetscapeRevokeUrl},
        {NID_netscape_ssl_server_name, ExtensionKind::NetscapeServerName},
        {NID_policy_constraints, ExtensionKind::PolicyConstraints},
        {NID_policy_mappings, ExtensionKind::PolicyMappings},
        {NID_private_key_usage_period, ExtensionKind::PrivateKeyUsagePeriod},
        {NID_subject_alt_name, ExtensionKind::SubjectAlternativeName},
        {NID_subject_key_identifier, ExtensionKind::SubjectKeyIdentifier},
    };
    for (const auto& [known, kind] : kinds)
        if (known == nid)
            return kind;
    return ExtensionKind::Other;
}

// These are the kinds whose decoded form is a single IA5String. DetailsOf casts the decoder's
// untyped result on the strength of this answer, so a kind with another ASN.1 type must not be
// added; NetscapeCertType, a bit string, is left out for that reason.
bool IsNetscapeText(ExtensionKind kind) {
    switch (kind) {
    case ExtensionKind::NetscapeBaseUrl:
    case ExtensionKind::NetscapeCaPolicy:
    case ExtensionKind::NetscapeCaRevokeUrl:
    case ExtensionKind::NetscapeComment:
    case ExtensionKind::NetscapeRenewalUrl:
    case ExtensionKind::NetscapeRevokeUrl:
    case ExtensionKind::NetscapeServerName: return true;
    default: return false;
    }
}

// Reads one number of the key as big-endian bytes without leading zeros: the exponent 65537
// becomes 01 00 01. A parameter that the key does not have gives an empty string.
Bytes BigNumber(const EVP_PKEY* key, const char* name) {
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1)
        return {};
    // Because `number` went in as null, OpenSSL allocated it and the caller has to free it.
    const Handle<BIGNUM, BN_free> owned(number);
    Bytes bytes(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
    BN_bn2bin(number, Buffer(bytes));
    return bytes;
}

// Picks the labelled parts by key type. The key is borrowed from the certificate and must not be
// freed. If OpenSSL cannot decode it, the result stays at type Other with 0 bits and no parts.
PublicKeyDetails KeyOf(const X509* certificate) {
    const QuietErrors quiet;
    PublicKeyDetails details;
    const EVP_PKEY* key = X509_get0_pubkey(certificate);
    if (!key)
        return details;
    const auto part = [&](const char* label, const char* name) {
        details.parts.emplace_back(label, BigNumber(key, name));
    };
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
        details.type = PublicKeyDetails::Type::Rsa;
        details.bits = EVP_PKEY_get_bits(key);
        part("RSAModulus", OSSL_PKEY_PARAM_RSA_N);
        part("RSAPublicKey", OSSL_PKEY_PARAM_RSA_E);
        break;
    case EVP_PKEY_DSA:
        details.type = PublicKeyDetails::Type::Dsa;
        part("DSSP", OSSL_PKEY_PARAM_FFC_P);
        part("DSSQ", OSSL_PKEY_PARAM_FFC_Q);
        part("DSSG", OSSL_PKEY_PARAM_FFC_G);
        // Y has to be the last part added, because the size is taken from `parts.back()`: a Y of
        // 256 bytes gives 2048 bits. The Diffie-Hellman case depends on the same order.
        part("DSSY", OSSL_PKEY_PARAM_PUB_KEY);
        details.bits = static_cast<int>(details.parts.back().second.size() * 8);
        break;
    case EVP_PKEY_DH:
    case EVP_PKEY_DHX:
        details.type = PublicKeyDetails::Type::Dh;
        part("DHP", OSSL_PKEY_PARAM_FFC_P);
        part("DHG", OSSL_PKEY_PARAM_FFC_G);
        part("DHY", OSSL_PKEY_PARAM_PUB_KEY);
        details.bits = static_cast<int>(details.parts.back().second.size() * 8);
        break;
    // Other keys, elliptic curve ones among them, report their size but list no parts.
    default: details.bits = EVP_PKEY_get_bits(key); break;
    }
    return details;
}

// Splits OpenSSL's combined signature identifier into key kind and digest. An algorithm without a
// case, such as ECDSA, gives "Unknown" and an empty digest.
SignatureAlgorithm SignatureOf(const X509* certificate) {
    const int nid = X509_get_signature_nid(certificate);
    switch (nid) {
    case NID_rsaEncryption: return {"RSA", ""};
    case NID_md2WithRSAEncryption: return {"RSA", "MD2"};
    case NID_md5WithRSAEncryption: return {"RSA", "MD5"};
    case NID_sha1WithRSAEncryption: return {"RSA", "SHA1"};
    case NID_sha224WithRSAEncryption: return {"RSA", "SHA224"};
    case NID_sha256WithRSAEncryption: return {"RSA", "SHA256"};
    case NID_sha384WithRSAEncryption: return {"RSA", "SHA384"};
    case NID_sha512WithRSAEncryption: return {"RSA", "SHA512"};
    case NID_dsa: return {"DSA", ""};
    case NID_dsaWithSHA1: return {"DSA", "SHA1"};
    case NID_dhKeyAgreement: return {"Diffie-Hellman", ""};
    // RSA-PSS names its digest in the algorithm parameters, not in the identifier, so none can be
    // told from the NID.
    case NID_rsassaPss: return {"RSA-PSS", ""};
    case NID_rsaesOaep: return {"RSA-OAEP", ""};
    default: return {"Unknown", ""};
    }
}

// Fetches one extension in decoded form, owned by the returned handle. The handle is empty when
// the extension is absent, does not decode or occurs more than once. OpenSSL returns a void
// pointer, so nothing checks that `T` and `Free` fit `nid`; each caller has to pair them
// correctly.
template <typename T, auto Free>
Handle<T, Free> Decoded(const X509* certificate, int nid) {
    const QuietErrors quiet;
    return Handle<T, Free>(static_cast<T*>(X509_get_ext_d2i(certificate, nid, nullptr, nullptr)));
}

DistributionPoint Convert(const DIST_POINT& point) {
    DistributionPoint converted;
    // Type 0 is the full name. Type 1 is a name relative to the CRL issuer and uses another member
    // of the union, so reading `fullname` then would be wrong.
    if (point.distpoint && point.distpoint->type == 0)
        converted.name = Convert(point.distpoint->name.fullname);
    converted.crlIssuer = Convert(point.CRLissuer);
    // ASN.1 counts bits from the top of the first byte, while the mask counts from the lowest. A
    // first byte of 0x60 has ASN.1 bits 1 and 2 set and gives reasons = 2 + 4 = 6. Bits past the
    // end of the string read as 0.
    for (int bit = 0; point.reasons && bit < 11; ++bit)
        if (ASN1_BIT_STRING_get_bit(point.reasons, bit))
            converted.reasons |= 1u << bit;
    return converted;
}

// A null list, meaning that the constraint has no such part, gives an empty vector.
std::vector<CertificateDetails::Subtree> Convert(const STACK_OF(GENERAL_SUBTREE) * trees) {
    std::vector<CertificateDetails::Subtree> result;
    for (int i = 0; trees && i < sk_GENERAL_SUBTREE_num(trees); ++i) {
        const GENERAL_SUBTREE* tree = sk_GENERAL_SUBTREE_value(trees, i);
        CertificateDetails::Subtree converted{Convert(tree->base), 0, std::nullopt};
        // An absent minimum means 0, the default in the standard; an absent maximum stays unset,
        // so it differs from an encoded 0.
        if (tree->minimum)
            converted.minimum = ASN1_INTEGER_get(tree->minimum);
        if (tree->maximum)
            converted.maximum = ASN1_INTEGER_get(tree->maximum);
        result.push_back(std::move(converted));
    }
    return result;
}

// Each block stands alone and fills only its own fields, so their order does not matter. The
// handles free the OpenSSL structures at the end of each block, which is why everything is
// converted and no pointer is kept.
void DecodeExtensions(const X509* certificate, CertificateDetails& details) {
    if (auto names = Decoded<GENERAL_NAMES, GENERAL_NAMES_free>(certificate, NID_subject_alt_name))
        details.subjectAltNames = Convert(names.get());
    if (auto names = Decoded<GENERAL_NAMES, GENERAL_NAMES_free>(certificate, NID_issuer_alt_name))
        details.issuerAltNames = Convert(names.get());
    // The two lists run in parallel: entry i of the methods belongs to entry i of the locations,
    // so both must grow together.
    if (auto access = Decoded<AUTHORITY_INFO_ACCESS, AUTHORITY_INFO_ACCESS_free>(certificate, NID_info_access)) {
        for (int i = 0; i < sk_ACCESS_DESCRIPTION_num(access.get()); ++i) {
            const ACCESS_DESCRIPTION* entry = sk_ACCESS_DESCRIPTION_value(access.get(), i);
            details.accessMethods.push_back(Oid(entry->method));
            details.accessLocations.push_back(Convert(entry->location));
        }
    }
    // Only the issuer and serial number are taken here; the key identifier itself remains
    // available in the raw extension value.
    if (auto authority = Decoded<AUTHORITY_KEYID, AUTHORITY_KEYID_free>(certificate, NID_authority_key_identifier)) {
        details.authorityCertSerial = ToBytes(authority->serial);
        details.authorityCertIssuer = Convert(authority->issuer);
    }
    // A path length of 0 is a real limit, allowing no further authority below this one, so it has
    // to stay distinct from the -1 used when the field is absent.
    if (auto basic = Decoded<BASIC_CONSTRAINTS, BASIC_CONSTRAINTS_free>(certificate, NID_basic_constraints);
        basic && basic->ca)
        details.caPathLength = basic->pathlen ? ASN1_INTEGER_get(basic->pathlen) : -1;
    if (auto points = Decoded<CRL_DIST_POINTS, CRL_DIST_POINTS_free>(certificate, NID_crl_distribution_points))
        for (int i = 0; i < sk_DIST_POINT_num(points.get()); ++i)
            details.distributionPoints.push_back(Convert(*sk_DIST_POINT_value(points.get(), i)));
    if (auto constraints = Decoded<NAME_CONSTRAINTS, NAME_CONSTRAINTS_free>(certificate, NID_name_constraints)) {
        details.permittedSubtrees = Convert(constraints->permittedSubtrees);
        details.excludedSubtrees = Convert(constraints->excludedSubtrees);
    }
    if (auto policy = Decoded<POLICY_CONSTRAINTS, POLICY_CONSTRAINTS_free>(certificate, NID_policy_constraints)) {
        if (policy->requireExplicitPolicy)
            details.requireExplicitPolicy = ASN1_INTEGER_get(policy->requireExplicitPolicy);
        if (policy->inhibitPolicyMapping)
            details.inhibitPolicyMapping = ASN1_INTEGER_get(policy->inhibitPolicyMapping);
    }
    // The deleter must free the mappings as well as the stack that holds them, so it uses pop_free
    // with the element's own free function.
    if (auto mappings =
            Decoded<POLICY_MAPPINGS, [](POLICY_MAPPINGS* m) { sk_POLICY_MAPPING_pop_free(m, POLICY_MAPPING_free); }>(
                certificate, NID_policy_mappings)) {
        for (int i = 0; i < sk_POLICY_MAPPING_num(mappings.get()); ++i) {
            const POLICY_MAPPING* mapping = sk_POLICY_MAPPING_value(mappings.get(), i);
            details.policyMappings.emplace_back(Encode(mapping->issuerDomainPolicy, i2d_ASN1_OBJECT),
                                                Encode(mapping->subjectDomainPolicy, i2d_ASN1_OBJECT));
        }
    }
    // Either end of the period may be missing and then stays unset.
    if (auto period = Decoded<PKEY_USAGE_PERIOD, PKEY_USAGE_PERIOD_free>(certificate, NID_private_key_usage_period)) {
        if (period->notBefore)
            details.privateKeyNotBefore = ToTime(period->notBefore);
        if (period->notAfter)
            details.privateKeyNotAfter = ToTime(period->notAfter);
    }
    // The bits are turned round as for the reasons above: a byte of 0xC0 sets ASN.1 bits 0 and 1
    // and gives 3.
    if (auto type = Decoded<ASN1_BIT_STRING, ASN1_BIT_STRING_free>(certificate, NID_netscape_cert_type))
        for (int bit = 0; bit < 7; ++bit)
            if (ASN1_BIT_STRING_get_bit(type.get(), bit))
                details.netscapeCertType |= 1u << bit;
}

} // namespace

// Pointers obtained through the get0 functions belong to the certificate, so they are copied into
// `details` and not freed.
CertificateDetails DetailsOf(const Certificate& certificate) {
    const X509* native = certificate.Native();
    CertificateDetails details;
    details.version = static_cast<int>(X509_get_version(native));
    // The unique IDs are optional, and OpenSSL hands back null for one that the certificate lacks.
    const ASN1_BIT_STRING* issuerId = nullptr;
    const ASN1_BIT_STRING* subjectId = nullptr;
    X509_get0_uids(native, &issuerId, &subjectId);
    details.issuerUniqueId = ToBytes(issuerId);
    details.subjectUniqueId = ToBytes(subjectId);
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, nullptr, native);
    details.signature = ToBytes(signature);
    details.signatureAlgorithm = SignatureOf(native);
    details.publicKey = KeyOf(native);

    for (int i = 0; i < X509_get_ext_count(native); ++i) {
        X509_EXTENSION* extension = X509_get_ext(native, i);
        const ASN1_OBJECT* object = X509_EXTENSION_get_object(extension);
        // The OID is kept beside the kind because every unlisted extension has the kind Other and
        // only its OID tells it apart.
        CertificateExtension converted{KindOf(OBJ_obj2nid(object)), Oid(object),
                                       ToBytes(X509_EXTENSION_get_data(extension))};
        if (IsNetscapeText(converted.kind)) {
            const QuietErrors quiet;
            // Unlike the extension, which the certificate owns, the decoded string is a new object
            // and needs the handle to free it.
            const Handle<ASN1_IA5STRING, ASN1_IA5STRING_free> text(
                static_cast<ASN1_IA5STRING*>(X509V3_EXT_d2i(extension)));
            converted.text = ToBytes(text.get());
        }
        details.extensions.push_back(std::move(converted));
    }
    DecodeExtensions(native, details);
    return details;
}

// Reads the key size and the alternative names. A key that cannot be decoded leaves `keyBits` at 0
// and does not prevent the names from being read.
RequestDetails DetailsOf(const CertificateRequest& request) {
    const QuietErrors quiet;
    RequestDetails details;
    if (const EVP_PKEY* key = X509_REQ_get0_pubkey(request.Native()))
        details.keyBits = EVP_PKEY_get_bits(key);
    using Extensions = Handle<STACK_OF(X509_EXTENSION), [](STACK_OF(X509_EXTENSION) * stack) {
        sk_X509_EXTENSION_pop_free(stack, X509_EXTENSION_free);
    }>;
    // A request carries its extensions inside an attribute. OpenSSL builds a new stack from it,
    // which the caller must free together with its elements.
    const Extensions extensions(X509_REQ_get_extensions(request.Native()));
    if (!extensions)
        return details;
    const Handle<GENERAL_NAMES, GENERAL_NAMES_free> names(
        static_cast<GENERAL_NAMES*>(X509V3_get_d2i(extensions.get(), NID_subject_alt_name, nullptr, nullptr)));
    // Without a subjectAltName extension `names` is empty, and so is the converted list.
    details.alternativeNames = Convert(names.get());
    return details;
}

} // namespace qx5
