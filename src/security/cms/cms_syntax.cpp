/*
 * Translates between algorithms and their object identifiers, reads and writes algorithm
 * identifiers, and copies content in blocks. The tables serve both directions: reading accepts
 * every identifier listed, while writing takes the first one that fits. An unknown identifier in a
 * message gives an empty result for the caller to judge, but asking for the identifier of an
 * algorithm that is not in the table throws.
 */
#include "security/cms/cms_syntax.h"

#include <algorithm>

namespace qx5::cms {
namespace {

template <typename Algorithm>
struct Named {
    // In the dotted form that `Reader::ReadObjectId` produces, as the two are compared as text.
    std::string_view id;
    Algorithm algorithm;
};

using enum HashAlgorithm;

// The order matters: `DigestId` returns the first entry for an algorithm, so each digest has to
// stand before the signature identifiers that map to it. Sha1 is thus written as 1.3.14.3.2.26.
constexpr Named<HashAlgorithm> kDigests[] = {
    {"1.2.840.113549.2.5", Md5},
    {"1.3.14.3.2.26", Sha1},
    {"2.16.840.1.101.3.4.2.4", Sha224},
    {"2.16.840.1.101.3.4.2.1", Sha256},
    {"2.16.840.1.101.3.4.2.2", Sha384},
    {"2.16.840.1.101.3.4.2.3", Sha512},
    {"2.16.840.1.101.3.4.2.10", Sha3_512},
    // Some senders name the RSA signature where the digest belongs. These are read, never written.
    {"1.2.840.113549.1.1.5", Sha1},
    {"1.2.840.113549.1.1.11", Sha256},
    {"1.2.840.113549.1.1.12", Sha384},
    {"1.2.840.113549.1.1.13", Sha512},
};

// Searched by identifier only, so the two entries for Sha1 do not compete.
constexpr Named<HashAlgorithm> kMacs[] = {
    {"1.3.6.1.5.5.8.1.2", Sha1},    {"1.2.840.113549.2.7", Sha1},    {"1.2.840.113549.2.8", Sha224},
    {"1.2.840.113549.2.9", Sha256}, {"1.2.840.113549.2.10", Sha384}, {"1.2.840.113549.2.11", Sha512},
};

constexpr Named<CipherAlgorithm> kCiphers[] = {
    {"1.2.840.113549.3.7", CipherAlgorithm::TripleDes},
    {"2.16.840.1.101.3.4.1.2", CipherAlgorithm::Aes128},
    {"2.16.840.1.101.3.4.1.22", CipherAlgorithm::Aes192},
    {"2.16.840.1.101.3.4.1.42", CipherAlgorithm::Aes256},
    {"1.2.392.200011.61.1.1.1.4", CipherAlgorithm::Camellia256},
    {"1.3.14.3.2.7", CipherAlgorithm::Des},
    {"1.2.840.113549.3.2", CipherAlgorithm::Rc2},
    {"1.2.840.113549.3.4", CipherAlgorithm::Rc4},
};

template <typename Algorithm, std::size_t N>
std::optional<Algorithm> Find(const Named<Algorithm> (&table)[N], std::string_view id) {
    const auto found = std::ranges::find(table, id, &Named<Algorithm>::id);
    return found == std::end(table) ? std::nullopt : std::optional(found->algorithm);
}

template <typename Algorithm, std::size_t N>
std::string_view IdOf(const Named<Algorithm> (&table)[N], Algorithm algorithm) {
    // The view returned points to a literal in the table and stays valid.
    const auto found = std::ranges::find(table, algorithm, &Named<Algorithm>::algorithm);
    if (found == std::end(table))
        throw Exception("The algorithm cannot be used in a CMS message");
    return found->id;
}

} // namespace

void CheckRoom(std::size_t size) {
    // A size equal to the limit already throws, so a caller that passes the current size before
    // adding an entry ends with at most `kMaxListEntries`.
    if (size >= kMaxListEntries)
        throw ber::EBerError("A list of the message has too many entries");
}

AlgorithmIdentifier ReadAlgorithm(ber::Reader& reader, ber::Id id) {
    reader.Enter(id);
    AlgorithmIdentifier algorithm{reader.ReadObjectId()};
    // The parameters are kept as a whole element, header included, and stay empty when absent.
    // They may have any type, so interpreting them is left to the caller.
    if (!reader.AtEnd())
        algorithm.parameters = reader.ReadEncoded();
    reader.Leave();
    return algorithm;
}

Bytes EncodeAlgorithm(std::string_view id, BytesView parameters) {
    // `parameters` must already be encoded. When empty they are left out altogether, which is not
    // the same as the NULL (05 00) that `EncodeRsaAlgorithm` writes.
    return ber::Element(ber::kSequence, ber::ObjectId(id).append(parameters));
}

Bytes EncodeRsaAlgorithm() {
    return EncodeAlgorithm(kRsaEncryption, ber::Element(ber::kNull, {}));
}

std::string_view DigestId(HashAlgorithm algorithm) {
    return IdOf(kDigests, algorithm);
}

std::optional<HashAlgorithm> FindDigest(std::string_view id) {
    return Find(kDigests, id);
}

std::optional<HashAlgorithm> FindMacDigest(std::string_view id) {
    return Find(kMacs, id);
}

std::string_view CipherId(CipherAlgorithm algorithm) {
    return IdOf(kCiphers, algorithm);
}

std::optional<CipherAlgorithm> FindCipher(std::string_view id) {
    return Find(kCiphers, id);
}

std::optional<RsaDigests> ReadRsaDigests(const Bytes& parameters) try {
    // Both fields are optional and stand for SHA-1 when left out, so empty parameters give SHA-1
    // twice.
    std::optional<HashAlgorithm> digest = Sha1;
    std::optional<HashAlgorithm> mask = Sha1;
    MemoryStream stream(parameters);
    ber::Reader reader(stream);
    if (reader.TryEnter(ber::kSequence)) {
        if (reader.TryEnter(ber::Wrapper(0))) {
            digest = FindDigest(ReadAlgorithm(reader).id);
            // Steps out of [0], as the next field is its sibling. After [1] there is no such step,
            // because nothing more is read.
            reader.Leave();
        }
        if (reader.TryEnter(ber::Wrapper(1))) {
            reader.Enter(ber::kSequence);
            reader.Skip(); // MGF1, the only mask function there is
            mask = FindDigest(ReadAlgorithm(reader).id);
        }
    }
    // A digest that is named but unknown makes the whole result empty; it does not fall back to
    // SHA-1.
    return digest && mask ? std::optional(RsaDigests{*digest, *mask}) : std::nullopt;
} catch (const ber::EBerError&) {
    return std::nullopt;
}

void CopyContent(Source& content, Sink& target, const CmsProgress& progress,
                 const std::function<std::int64_t()>& position, std::int64_t total) {
    // A small input gets a small block, but never below 4096 bytes, even for a total of 0.
    Bytes block(static_cast<std::size_t>(std::clamp<std::int64_t>(total, 4096, kStreamBlockSize)), '\0');
    while (const std::size_t count = content.Read(block)) {
        target.Write(BytesView(block).substr(0, count));
        // Called after the block has been written, so a cancelling exception leaves that block in
        // the target. The position comes from a function because `content` may be unpacked data
        // whose own count says nothing about the input.
        if (progress)
            progress(position(), total);
    }
}

std::int64_t CopyContent(Stream& content, Sink& target, const CmsProgress& progress) {
    // Copying starts wherever the stream stands, so the result counts only the bytes read here,
    // while progress reports positions in the whole stream.
    const std::int64_t start = content.Position();
    CopyContent(
        content, target, progress, [&] { return content.Position(); }, content.Size());
    return content.Position() - start;
}

} // namespace qx5::cms
