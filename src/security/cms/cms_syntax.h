#pragma once

#include "platform/crypto.h"
#include "platform/pki/content_cipher.h"
#include "security/cms/ber_reader.h"
#include "security/cms/cms_result.h"

/// The pieces that several kinds of CMS message share (RFC 5652).
namespace qx5::cms {

inline constexpr std::string_view kData = "1.2.840.113549.1.7.1";
inline constexpr std::string_view kSignedData = "1.2.840.113549.1.7.2";
inline constexpr std::string_view kEnvelopedData = "1.2.840.113549.1.7.3";
inline constexpr std::string_view kAuthenticatedData = "1.2.840.113549.1.9.16.1.2";
inline constexpr std::string_view kCompressedData = "1.2.840.113549.1.9.16.1.9";
inline constexpr std::string_view kZlibCompress = "1.2.840.113549.1.9.16.3.8";

inline constexpr std::string_view kContentTypeAttribute = "1.2.840.113549.1.9.3";
inline constexpr std::string_view kMessageDigestAttribute = "1.2.840.113549.1.9.4";
inline constexpr std::string_view kSigningTimeAttribute = "1.2.840.113549.1.9.5";

inline constexpr std::string_view kRsaEncryption = "1.2.840.113549.1.1.1";
inline constexpr std::string_view kRsaOaep = "1.2.840.113549.1.1.7";
inline constexpr std::string_view kRsaPss = "1.2.840.113549.1.1.10";

/// Bounds the recipients, the signers and the certificates of one message, which are held in memory.
inline constexpr std::size_t kMaxListEntries = 256;

/// Throws `ber::EBerError` when a list of `size` entries is full.
void CheckRoom(std::size_t size);

struct AlgorithmIdentifier {
    std::string id;
    Bytes parameters; ///< encoded; empty when there are none
};

AlgorithmIdentifier ReadAlgorithm(ber::Reader& reader, ber::Id id = ber::kSequence);
Bytes EncodeAlgorithm(std::string_view id, BytesView parameters = {});
/// rsaEncryption with its NULL parameters.
Bytes EncodeRsaAlgorithm();

std::string_view DigestId(HashAlgorithm algorithm);
std::optional<HashAlgorithm> FindDigest(std::string_view id);
/// The digest of an HMAC algorithm.
std::optional<HashAlgorithm> FindMacDigest(std::string_view id);
std::string_view CipherId(CipherAlgorithm algorithm);
std::optional<CipherAlgorithm> FindCipher(std::string_view id);

/// The two digests with which the parameters of RSASSA-PSS and of RSAES-OAEP begin (RFC 4055).
struct RsaDigests {
    HashAlgorithm digest;
    HashAlgorithm mask;
};

/// None when the parameters are malformed or name an unknown digest.
std::optional<RsaDigests> ReadRsaDigests(const Bytes& parameters);

/// Copies all of `content` and reports after each block where `position` stands, out of `total`.
void CopyContent(Source& content, Sink& target, const CmsProgress& progress,
                 const std::function<std::int64_t()>& position, std::int64_t total);

/// `CopyContent` for the rest of a stream. Gives the count.
std::int64_t CopyContent(Stream& content, Sink& target, const CmsProgress& progress);

/// Passes what is written to several sinks; with none, it discards.
class FanOut final : public Sink {
public:
    void Add(Sink& sink) { sinks_.push_back(&sink); }

    void Write(BytesView data) override {
        for (Sink* sink : sinks_)
            sink->Write(data);
    }

private:
    std::vector<Sink*> sinks_;
};

} // namespace qx5::cms
