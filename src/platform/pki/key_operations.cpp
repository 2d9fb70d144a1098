/*
 * Signs and verifies digests and encrypts and decrypts content keys with OpenSSL's public-key
 * contexts. An operation starts a context with Begin, sets digest and padding on it, and then runs
 * it; those that produce bytes do so through Transform. SignDigest and EncryptKey throw on
 * failure, while VerifyDigest and DecryptKey report it in their result and leave the error queue
 * empty.
 */
#include "platform/pki/key_operations.h"

#include "platform/pki/openssl_support.h"

#include <openssl/rsa.h>

namespace qx5 {

using namespace openssl;

namespace {

using KeyContext = Handle<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;

/// Null when `key` is missing or cannot do what `begin` starts.
KeyContext Begin(EVP_PKEY* key, int (*begin)(EVP_PKEY_CTX*)) {
    KeyContext context(key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr);
    if (context && begin(context.get()) <= 0)
        context.reset();
    return context;
}

/// Signing, encrypting and decrypting share one form: ask for the size, then fill.
std::optional<Bytes> Transform(const KeyContext& context, decltype(&EVP_PKEY_sign) operation, BytesView input) {
    // Without a buffer, OpenSSL reports the largest size the result can have. The second call
    // takes that as the capacity and puts the real length in its place, hence the final resize:
    // with a 2048-bit RSA key, decryption asks for up to 256 bytes, but a 32-byte content key
    // leaves 32.
    std::size_t size = 0;
    if (operation(context.get(), nullptr, &size, Data(input), input.size()) <= 0)
        return std::nullopt;
    Bytes output(size, '\0');
    if (operation(context.get(), Buffer(output), &size, Data(input), input.size()) <= 0)
        return std::nullopt;
    output.resize(size);
    return output;
}

} // namespace

bool HasRsaKey(const Certificate& certificate) {
    const QuietErrors quiet;
    const EVP_PKEY* key = X509_get0_pubkey(certificate.Native());
    return key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
}

std::optional<std::string> SignatureAlgorithmId(const PrivateKey& key, HashAlgorithm digest) {
    int nid = NID_undef;
    // Looks up the pair of digest and key type: RSA with SHA-256 gives "1.2.840.113549.1.1.11".
    // The last argument of OBJ_obj2txt asks for the dotted form even where OpenSSL knows a name.
    if (!OBJ_find_sigid_by_algs(&nid, EVP_MD_get_type(NativeDigest(digest)), EVP_PKEY_get_base_id(key.Native())))
        return std::nullopt;
    char dotted[128] = {};
    OBJ_obj2txt(dotted, sizeof dotted, OBJ_nid2obj(nid), 1);
    return dotted;
}

Bytes SignDigest(const PrivateKey& key, HashAlgorithm algorithm, BytesView digest) {
    constexpr std::string_view kAction = "Unable to sign";
    const KeyContext context = Begin(key.Native(), EVP_PKEY_sign_init);
    // The digest can be set after Begin has started the signing operation, not before. For RSA it
    // also goes into the signed structure, so `algorithm` must be the one that produced `digest`.
    Check(EVP_PKEY_CTX_set_signature_md(Check(context.get(), kAction), NativeDigest(algorithm)), kAction);
    const auto signature = Transform(context, EVP_PKEY_sign, digest);
    Check(signature.has_value(), kAction);
    return *signature;
}

bool VerifyDigest(const Certificate& signer, const SignatureScheme& scheme, BytesView digest, BytesView signature) {
    const QuietErrors quiet;
    const KeyContext context = Begin(X509_get0_pubkey(signer.Native()), EVP_PKEY_verify_init);
    if (!context || EVP_PKEY_CTX_set_signature_md(context.get(), NativeDigest(scheme.digest)) <= 0)
        return false;
    // A key that is not RSA fails at the padding and so does not verify. The salt length is taken
    // from the signature itself, as the scheme does not carry it.
    if (scheme.pssMask && (EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PSS_PADDING) <= 0 ||
                           EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), NativeDigest(*scheme.pssMask)) <= 0 ||
                           EVP_PKEY_CTX_set_rsa_pss_saltlen(context.get(), RSA_PSS_SALTLEN_AUTO) <= 0))
        return false;
    // OpenSSL returns 0 for a signature that does not match and a negative value for other errors;
    // both become false.
    return EVP_PKEY_verify(context.get(), Data(signature), signature.size(), Data(digest), digest.size()) == 1;
}

Bytes EncryptKey(const Certificate& recipient, BytesView contentKey) {
    constexpr std::string_view kAction = "Unable to encrypt the content key";
    const KeyContext context = Begin(X509_get0_pubkey(recipient.Native()), EVP_PKEY_encrypt_init);
    // Also throws for a key type that cannot encrypt, since Begin then returns null.
    Check(context.get(), kAction);
    const auto encrypted = Transform(context, EVP_PKEY_encrypt, contentKey);
    Check(encrypted.has_value(), kAction);
    return *encrypted;
}

std::optional<Bytes> DecryptKey(const PrivateKey& key, BytesView encrypted, const std::optional<OaepParameters>& oaep) {
    const QuietErrors quiet;
    const KeyContext context = Begin(key.Native(), EVP_PKEY_decrypt_init);
    if (!context)
        return std::nullopt;
    // Both digests must be those used for encryption, or the padding does not open. Without
    // `oaep`, the context keeps its default for RSA, PKCS #1 v1.5.
    if (oaep && (EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
                 EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), NativeDigest(oaep->digest)) <= 0 ||
                 EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), NativeDigest(oaep->mask)) <= 0))
        return std::nullopt;
    return Transform(context, EVP_PKEY_decrypt, encrypted);
}

} // namespace qx5
