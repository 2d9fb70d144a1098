/*
 * Translates between the numbers in partner records, the names shown or sent, and the algorithms
 * that the crypto layer offers, using three constant tables. Ciphers and MIC names are found by
 * searching, digests by using the number as an index. A missing algorithm is a normal result that
 * callers must handle.
 */
#include "as2/message/as2_algorithms.h"

#include "platform/text_match.h"

#include <array>

namespace qx5 {
namespace {

struct CipherRow {
    TAS2Cipher code;
    const char* name;
    std::optional<CipherAlgorithm> cipher;
};

// Rows without a cipher keep the display name available: 28696 shows as "Twofish 256" although
// CipherOfCode gives none for it.
constexpr std::array kCiphers{
    CipherRow{TAS2Cipher::TripleDes, "Triple DES", CipherAlgorithm::TripleDes},
    CipherRow{TAS2Cipher::Aes128, "AES 128", CipherAlgorithm::Aes128},
    CipherRow{TAS2Cipher::Aes256, "AES 256", CipherAlgorithm::Aes256},
    CipherRow{TAS2Cipher::Twofish256, "Twofish 256", std::nullopt},
    CipherRow{TAS2Cipher::Camellia256, "Camellia 256", CipherAlgorithm::Camellia256},
    CipherRow{TAS2Cipher::Serpent256, "Serpent 256", std::nullopt},
};

struct DigestRow {
    const char* name;
    std::optional<HashAlgorithm> digest;
};

using enum HashAlgorithm;
// The position is the stored number, so the order must follow TAS2Digest: 9 is SHA3-512. A row
// missing at the end would still compile and leave a null name.
constexpr std::array<DigestRow, 18> kDigests{{
    {"SHA1", Sha1},
    {"MD5", Md5},
    {"SHA-224", Sha224},
    {"SHA-256", Sha256},
    {"SHA-384", Sha384},
    {"SHA-512", Sha512},
    {"SHA3-224", std::nullopt},
    {"SHA3-256", std::nullopt},
    {"SHA3-384", std::nullopt},
    {"SHA3-512", Sha3_512},
    {"BLAKE2s-128", std::nullopt},
    {"BLAKE2s-160", std::nullopt},
    {"BLAKE2s-224", std::nullopt},
    {"BLAKE2s-256", std::nullopt},
    {"BLAKE2b-160", std::nullopt},
    {"BLAKE2b-256", std::nullopt},
    {"BLAKE2b-384", std::nullopt},
    {"BLAKE2b-512", std::nullopt},
}};

struct MicName {
    HashAlgorithm digest;
    const char* name;
    const char* alias;
};

// `name` is what we write; `alias` is only accepted when reading.
constexpr std::array kMicNames{
    MicName{Md5, "md5", "md5"},
    MicName{Sha1, "sha-1", "sha1"},
    MicName{Sha224, "sha-224", "sha224"},
    MicName{Sha256, "sha-256", "sha256"},
    MicName{Sha384, "sha-384", "sha384"},
    MicName{Sha512, "sha-512", "sha512"},
    MicName{Sha3_512, "sha3-512", "sha3512"},
};

} // namespace

std::optional<CipherAlgorithm> CipherOfCode(int code) {
    for (const CipherRow& row : kCiphers) {
        if (static_cast<int>(row.code) == code)
            return row.cipher;
    }
    return std::nullopt;
}

std::string CipherCodeName(int code) {
    for (const CipherRow& row : kCiphers) {
        if (static_cast<int>(row.code) == code)
            return row.name;
    }
    return std::to_string(code);
}

std::optional<HashAlgorithm> DigestOfCode(int code) {
    // Checked before the cast, which would turn -1 into a huge index. The last valid number is 17.
    if (code < 0 || code >= std::ssize(kDigests))
        return std::nullopt;
    return kDigests[static_cast<std::size_t>(code)].digest;
}

std::string DigestCodeName(int code) {
    if (code < 0 || code >= std::ssize(kDigests))
        return std::to_string(code);
    return kDigests[static_cast<std::size_t>(code)].name;
}

std::string MicAlgName(HashAlgorithm algorithm) {
    for (const MicName& row : kMicNames) {
        if (row.digest == algorithm)
            return row.name;
    }
    // Reached only by an algorithm without a row above. A digest newly enabled in kDigests needs a
    // row there too, or it would be announced as SHA-1.
    return "sha-1";
}

std::optional<HashAlgorithm> MicAlgOfName(std::string_view name) {
    for (const MicName& row : kMicNames) {
        if (SameText(name, row.name) || SameText(name, row.alias))
            return row.digest;
    }
    return std::nullopt;
}

} // namespace qx5
