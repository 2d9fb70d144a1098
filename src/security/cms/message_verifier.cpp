/*
 * Checks signed data, also with its content in a separate stream, and authenticated data. Run
 * picks the path by content type; both paths send the content through DigestContent, which feeds
 * the hashes and the caller's sink together, and then check the signatures or the MAC. The content
 * reaches the sink before that check, so a caller must wait for Ok before relying on it. Ids,
 * signing time, certificates and the error text gather in found_, which Run clears for each
 * message.
 */
#include "security/cms/message_verifier.h"

#include "platform/pki/hmac_sink.h"
#include "platform/pki/key_operations.h"
#include "platform/pki/pki_error.h"
#include "security/cms/recipient_infos.h"
#include "security/cms/signed_attributes.h"

#include <map>
#include <set>

namespace qx5 {
namespace {

// Together with the 256 entries of kMaxListEntries, this limits the embedded certificates of a
// message to 16 MiB of encoding.
constexpr std::size_t kMaxCertificateSize = 64 * 1024;

using DigestAlgorithms = std::set<HashAlgorithm>;
using DigestValues = std::map<HashAlgorithm, Bytes>;

struct SignerInfo {
    CertIdentifier id;
    std::optional<HashAlgorithm> digest; ///< none when we do not know it
    std::optional<cms::SignedAttributes> attributes;
    cms::AlgorithmIdentifier algorithm;
    Bytes signature;
};

/// The content of a message, as far as checking needs it.
struct Content {
    std::string type;
    DigestValues digests;
};

/// Reads an EncapsulatedContentInfo into `target` and gives its type. A missing content counts as an empty one.
std::string ReadContent(ber::Reader& reader, Sink& target, const CmsProgress& progress) {
    reader.Enter(ber::kSequence);
    std::string type = reader.ReadObjectId();
    if (reader.TryEnter(ber::Wrapper(0))) {
        ber::StringSource content(reader);
        cms::CopyContent(
            content, target, progress, [&] { return reader.Position(); }, reader.InputSize());
        reader.Leave();
    }
    reader.Leave();
    return type;
}

/// Digests the content of the message, or `detached` in its place, and copies it to `output` on the way.
Content DigestContent(ber::Reader& reader, const DigestAlgorithms& algorithms, Sink* output, Stream* detached,
                      const CmsProgress& progress) {
    // The fan-out holds pointers to these sinks. A std::map keeps its elements in place while more
    // are added; a growing vector would leave the pointers dangling.
    std::map<HashAlgorithm, HashSink> digests;
    cms::FanOut targets;
    for (const HashAlgorithm algorithm : algorithms)
        targets.Add(digests.try_emplace(algorithm, algorithm).first->second);
    if (output)
        targets.Add(*output);

    // With detached content, whatever the message itself contains is still read, to move the
    // reader past it, but is discarded.
    cms::FanOut nowhere;
    Content content{ReadContent(reader, detached ? nowhere : targets, progress)};
    if (detached)
        cms::CopyContent(*detached, targets, progress);
    for (auto& [algorithm, digest] : digests)
        content.digests[algorithm] = digest.Digest();
    return content;
}

DigestAlgorithms ReadDigestAlgorithms(ber::Reader& reader) {
    DigestAlgorithms algorithms;
    reader.Enter(ber::kSet);
    // Unknown digests are passed over here; a signer that uses one fails later with
    // UnsupportedAlgorithm.
    while (!reader.AtEnd())
        if (const auto algorithm = cms::FindDigest(cms::ReadAlgorithm(reader).id))
            algorithms.insert(*algorithm);
    reader.Leave();
    return algorithms;
}

CertificateList ReadEmbeddedCertificates(ber::Reader& reader) {
    CertificateList certificates;
    if (!reader.TryEnter(ber::Wrapper(0)))
        return certificates;
    // The count covers the entries read, not those kept, so skipped ones use up room too.
    for (std::size_t count = 0; !reader.AtEnd(); ++count) {
        cms::CheckRoom(count);
        try {
            // The element is read completely before it is parsed, so after an EPkiError the loop
            // goes on with the next one.
            certificates.push_back(Certificate::FromDer(reader.ReadEncoded(kMaxCertificateSize)));
        } catch (const EPkiError&) {
            // An attribute certificate, or a damaged one: neither can be a signer's.
        }
    }
    reader.Leave();
    return certificates;
}

std::vector<SignerInfo> ReadSignerInfos(ber::Reader& reader) {
    std::vector<SignerInfo> signers;
    reader.Enter(ber::kSet);
    while (!reader.AtEnd()) {
        cms::CheckRoom(signers.size());
        reader.Enter(ber::kSequence);
        reader.ReadInteger();
        // The initializers read from the message in the order in which they stand: braces
        // guarantee evaluation from left to right, which function arguments do not.
        SignerInfo signer{CertIdentifier::Read(reader), cms::FindDigest(cms::ReadAlgorithm(reader).id)};
        if (reader.Peek() == ber::Wrapper(0))
            signer.attributes = cms::SignedAttributes::Read(reader);
        signer.algorithm = cms::ReadAlgorithm(reader);
        signer.signature = reader.ReadString();
        reader.Leave();
        signers.push_back(std::move(signer));
    }
    reader.Leave();
    return signers;
}

std::optional<SignatureScheme> SchemeOf(const SignerInfo& signer) {
    if (!signer.digest)
        return std::nullopt;
    // Other algorithms take the digest from the signer info. PSS names it again in its parameters,
    // and the two must agree: SHA-256 in the signer info with SHA-1 in the parameters gives no
    // scheme.
    if (signer.algorithm.id != cms::kRsaPss)
        return SignatureScheme{*signer.digest};
    const std::optional<cms::RsaDigests> digests = cms::ReadRsaDigests(signer.algorithm.parameters);
    if (!digests || digests->digest != *signer.digest)
        return std::nullopt;
    return SignatureScheme{digests->digest, digests->mask};
}

bool Describes(const cms::SignedAttributes& attributes, const std::string& contentType, const Bytes& digest) {
    return attributes.messageDigest == digest && attributes.contentType.value_or(contentType) == contentType;
}

/// On success, adds the signer's certificate to `verified`.
CmsResult CheckSigner(const SignerInfo& signer, const Content& content, const CertificateList& candidates,
                      CertificateList& verified) {
    const std::optional<SignatureScheme> scheme = SchemeOf(signer);
    if (!scheme)
        return CmsResult::UnsupportedAlgorithm;
    // The entry exists because VerifySignedData has hashed the content with each known digest of
    // the signers, announced or not.
    const Bytes& contentDigest = content.digests.at(scheme->digest);
    // Signed attributes take the place of the content under the signature; Describes then ties
    // them to the content.
    const Bytes signedDigest = signer.attributes ? Hash(scheme->digest, signer.attributes->encoded) : contentDigest;

    // The result stays NoCertificate while no candidate matches the signer's id and becomes
    // InvalidSignature once one matches but does not verify. The search then goes on, since
    // another candidate may match the same id.
    CmsResult failure = CmsResult::NoCertificate;
    for (const Certificate& candidate : candidates) {
        if (!CertCorrespondsToIssuer(candidate, signer.id))
            continue;
        failure = CmsResult::InvalidSignature;
        if (!VerifyDigest(candidate, *scheme, signedDigest, signer.signature))
            continue;
        // The signature already fits the attributes at this point, so a mismatch concerns the
        // content, and another candidate would not help.
        if (signer.attributes && !Describes(*signer.attributes, content.type, contentDigest))
            return CmsResult::InvalidDigest;
        verified.push_back(candidate);
        return CmsResult::Ok;
    }
    return failure;
}

} // namespace

CmsResult TMessageVerifier::Verify(Stream& input, Sink* output) {
    return Run(input, output, nullptr);
}

CmsResult TMessageVerifier::VerifyDetached(Stream& signature, Stream& content) {
    return Run(signature, nullptr, &content);
}

CmsResult TMessageVerifier::Run(Stream& input, Sink* output, Stream* detachedContent) {
    found_ = {};
    try {
        ber::Reader reader(input);
        reader.Enter(ber::kSequence);
        const std::string type = reader.ReadObjectId();
        if (type == cms::kSignedData)
            return VerifySignedData(input, reader, output, detachedContent);
        // Authenticated data with detached content is not handled and ends in NoSignedData.
        if (type == cms::kAuthenticatedData && !detachedContent)
            return VerifyAuthenticatedData(reader, output);
        reader.LeaveAll();
        return CmsResult::NoSignedData;
    } catch (const ber::EBerError& error) {
        found_.errorInfo = error.what();
        return CmsResult::InvalidFormat;
    } catch (const std::exception& error) {
        found_.errorInfo = error.what();
        return CmsResult::VerificationFailed;
    }
}

CmsResult TMessageVerifier::VerifySignedData(Stream& input, ber::Reader& reader, Sink* output, Stream* detached) {
    reader.EnterAny();
    reader.Enter(ber::kSequence);
    reader.ReadInteger();
    const DigestAlgorithms announced = ReadDigestAlgorithms(reader);
    // Both starting points are noted before the content is consumed, for a possible second pass.
    const std::int64_t contentStart = reader.Position();
    const std::int64_t detachedStart = detached ? detached->Position() : 0;
    Content content = DigestContent(reader, announced, output, detached, options_.progress);
    found_.embedded = ReadEmbeddedCertificates(reader);
    reader.SkipIf(ber::Wrapper(1));
    const std::vector<SignerInfo> signers = ReadSignerInfos(reader);
    reader.LeaveAll();

    DigestAlgorithms unannounced;
    for (const SignerInfo& signer : signers) {
        // Ids and signing time are stored before the signatures are checked, so they are present
        // after a failure too. With several signers, the last signing time wins.
        found_.signerIds.push_back(signer.id);
        if (signer.attributes && signer.attributes->signingTime)
            found_.signingTime = signer.attributes->signingTime;
        if (signer.digest && !announced.contains(*signer.digest))
            unannounced.insert(*signer.digest);
    }
    if (signers.empty())
        return CmsResult::NoSignedData;
    if (!unannounced.empty()) {
        // The list in front of the content may be incomplete (RFC 5652, 5.1), at the price of a second pass.
        input.Seek(contentStart);
        if (detached)
            detached->Seek(detachedStart);
        // A fresh reader can start here because contentStart is where the sequence read by
        // ReadContent begins. The null sink and empty progress keep the content from being written
        // or reported twice. If the list names SHA-1 and a signer uses SHA-256, the first pass
        // gives the SHA-1 digest and this one adds SHA-256.
        ber::Reader again(input);
        content.digests.merge(DigestContent(again, unannounced, nullptr, detached, {}).digests);
    }

    // Own certificates stand first and are therefore tried before the embedded ones.
    CertificateList candidates = storage_;
    if (options_.useEmbeddedCertificates)
        candidates.insert(candidates.end(), found_.embedded.begin(), found_.embedded.end());
    CertificateList verified;
    // All signers must pass. The first failure ends the check, and found_.signers stays empty
    // because it is set only after the loop.
    for (const SignerInfo& signer : signers)
        if (const CmsResult result = CheckSigner(signer, content, candidates, verified); result != CmsResult::Ok)
            return result;
    found_.signers = std::move(verified);
    return CmsResult::Ok;
}

CmsResult TMessageVerifier::VerifyAuthenticatedData(ber::Reader& reader, Sink* output) {
    // The MAC key is encrypted for the recipients, so without own certificates there is nothing to
    // open it with.
    if (storage_.empty())
        return CmsResult::NoCertificate;
    reader.EnterAny();
    reader.Enter(ber::kSequence);
    reader.ReadInteger();
    reader.SkipIf(ber::Wrapper(0));
    const cms::RecipientInfos recipients = cms::RecipientInfos::Read(reader);
    // For this kind of message, signerIds holds the ids of the recipients.
    found_.signerIds = recipients.Ids();
    if (found_.signerIds.empty())
        return CmsResult::InvalidFormat;
    const cms::RecipientInfos::Opened opened = recipients.Open(storage_);
    if (opened.result != CmsResult::Ok)
        return opened.result;

    const std::optional<HashAlgorithm> macDigest = cms::FindMacDigest(cms::ReadAlgorithm(reader).id);
    if (!macDigest)
        return CmsResult::UnsupportedAlgorithm;
    DigestAlgorithms digests;
    if (reader.Peek() == ber::Wrapper(1))
        if (const auto digest = cms::FindDigest(cms::ReadAlgorithm(reader, ber::Wrapper(1)).id))
            digests.insert(*digest);

    HmacSink contentMac(*macDigest, opened.key);
    // DigestContent takes a single output, so the MAC and the caller's sink are joined to see the
    // content in the same pass.
    cms::FanOut targets;
    targets.Add(contentMac);
    if (output)
        targets.Add(*output);
    const Content content = DigestContent(reader, digests, &targets, nullptr, options_.progress);
    std::optional<cms::SignedAttributes> attributes;
    if (reader.Peek() == ber::Wrapper(2))
        attributes = cms::SignedAttributes::Read(reader);
    const Bytes mac = reader.ReadString();
    reader.LeaveAll();
    if (!attributes)
        return contentMac.Matches(mac) ? CmsResult::Ok : CmsResult::InvalidMac;

    found_.signingTime = attributes->signingTime;
    // When there are attributes, the MAC covers their encoding instead of the content, which is
    // tied in by the digest that they carry.
    HmacSink attributesMac(*macDigest, opened.key);
    attributesMac.Write(attributes->encoded);
    if (!attributesMac.Matches(mac))
        return CmsResult::InvalidMac;
    // Without a known digest algorithm, the attributes cannot be compared with the content.
    if (content.digests.empty())
        return CmsResult::UnsupportedAlgorithm;
    // At most one algorithm was inserted above, so the first entry is the only one.
    const bool intact = Describes(*attributes, content.type, content.digests.begin()->second);
    return intact ? CmsResult::Ok : CmsResult::InvalidDigest;
}

} // namespace qx5
