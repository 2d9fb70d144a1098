#pragma once

#include "platform/crypto.h"
#include "platform/pki/content_cipher.h"

#include <optional>
#include <string>

namespace qx5 {

/// The content-encryption codes that partner records store.
enum class TAS2Cipher {
    TripleDes = 28675,
    Aes128 = 28677,
    Aes256 = 28679,
    Twofish256 = 28696,
    Camellia256 = 28699,
    Serpent256 = 28702,
};

/// The digest numbers that partner records store, for signing and for the MIC.
enum class TAS2Digest {
    sdaSHA1,
    sdaMD5,
    sdaSHA224,
    sdaSHA256,
    sdaSHA384,
    sdaSHA512,
    sdaSHA3_224,
    sdaSHA3_256,
    sdaSHA3_384,
    sdaSHA3_512,
    sdaBLAKE2S_128,
    sdaBLAKE2S_160,
    sdaBLAKE2S_224,
    sdaBLAKE2S_256,
    sdaBLAKE2B_160,
    sdaBLAKE2B_256,
    sdaBLAKE2B_384,
    sdaBLAKE2B_512,
};

/// The cipher for a stored code; none for those that OpenSSL lacks (Twofish, Serpent) and unknown codes.
std::optional<CipherAlgorithm> CipherOfCode(int code);
/// The name that partner pages show: "AES 256".
std::string CipherCodeName(int code);

/// The digest for a stored number; none for those that we cannot sign with.
std::optional<HashAlgorithm> DigestOfCode(int code);
std::string DigestCodeName(int code);

/// The name of RFC 5751, 3.4.3.2, for "micalg" and the MIC of an MDN: "sha-256".
std::string MicAlgName(HashAlgorithm algorithm);
/// The reverse, which also takes "sha256" and "sha1"; none for the unknown.
std::optional<HashAlgorithm> MicAlgOfName(std::string_view name);

} // namespace qx5
