#pragma once

#include "platform/crypto.h"
#include "platform/pki/certificate.h"

#include <optional>

namespace qx5 {

/// How a digest is signed. The kind of key says the rest: PKCS #1 v1.5 for RSA, DSA or ECDSA.
struct SignatureScheme {
    HashAlgorithm digest;
    std::optional<HashAlgorithm> pssMask; ///< set for RSASSA-PSS: the digest of its mask function
};

/// The parameters of RSAES-OAEP (RFC 8017, 7.1).
struct OaepParameters {
    HashAlgorithm digest = HashAlgorithm::Sha1;
    HashAlgorithm mask = HashAlgorithm::Sha1;
};

bool HasRsaKey(const Certificate& certificate);

/// The dotted identifier of a signature with `key` over `digest`; none when there is no such algorithm.
std::optional<std::string> SignatureAlgorithmId(const PrivateKey& key, HashAlgorithm digest);

/// Signs a finished digest. Throws `EPkiError`.
Bytes SignDigest(const PrivateKey& key, HashAlgorithm algorithm, BytesView digest);

bool VerifyDigest(const Certificate& signer, const SignatureScheme& scheme, BytesView digest, BytesView signature);

/// Encrypts a content key for the holder of an RSA certificate, with PKCS #1 v1.5 padding. Throws `EPkiError`.
Bytes EncryptKey(const Certificate& recipient, BytesView contentKey);

/// Opens an encrypted content key; none when it was not made for `key`.
std::optional<Bytes> DecryptKey(const PrivateKey& key, BytesView encrypted, const std::optional<OaepParameters>& oaep);

} // namespace qx5
