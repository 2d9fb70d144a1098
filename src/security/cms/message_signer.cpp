/*
 * Signs a stream with one key and writes the result as signed data. Sign chooses between two ways:
 * WriteStreamed hashes and writes in a single pass, while WriteDer hashes first and copies the
 * content in a second pass, because the definite lengths in the head depend on the signer info.
 * Both take the layout from MessageFrame and the signature from EncodeSignerInfo, which needs the
 * finished content digest.
 */
#include "security/cms/message_signer.h"

#include "platform/clock.h"
#include "platform/pki/key_operations.h"
#include "security/cms/cert_identifier.h"
#include "security/cms/cms_syntax.h"
#include "security/cms/signed_attributes.h"

namespace qx5 {
namespace {

Bytes EncodeSignatureAlgorithm(const Certificate& signer, HashAlgorithm digest) {
    // RSA keys get the plain rsaEncryption identifier, as the signer info names the digest
    // separately; for other keys the identifier depends on both key and digest.
    if (HasRsaKey(signer))
        return cms::EncodeRsaAlgorithm();
    const std::optional<std::string> id = SignatureAlgorithmId(*signer.Key(), digest);
    if (!id)
        throw Exception("The key cannot sign with this digest");
    return cms::EncodeAlgorithm(*id);
}

Bytes EncodeSignerInfo(const Certificate& signer, HashAlgorithm algorithm, BytesView contentDigest) {
    Bytes attributes = cms::SignedAttributes::Make(contentDigest, SystemNow()).encoded;
    // The signature covers the attributes, which carry the content digest, and not the content
    // directly. It is taken over their encoding as a SET; only afterwards does the first byte
    // change from 0x31 to 0xA0, the [0] tag used in the message. With the two steps swapped, the
    // signature would not verify.
    const Bytes signature = SignDigest(*signer.Key(), algorithm, Hash(algorithm, attributes));
    attributes[0] = static_cast<char>(ber::Wrapper(0));
    return ber::Element(ber::kSequence, ber::SmallInteger(1) + CertIdentifier::Encode(signer) +
                                            cms::EncodeAlgorithm(cms::DigestId(algorithm)) + attributes +
                                            EncodeSignatureAlgorithm(signer, algorithm) +
                                            ber::Element(ber::kOctetString, signature));
}

Bytes EncodeCertificates(const CertificateList& certificates) {
    Bytes all;
    for (const Certificate& certificate : certificates)
        all += certificate.ToDer();
    // The field is optional, so without certificates it is left out rather than written as an
    // empty element.
    return all.empty() ? all : ber::Element(ber::Wrapper(0), all);
}

/// The frame of the eContent; without a size, for chunks.
ber::Frame ContentFrame(std::optional<std::int64_t> size) {
    return ber::Frame(ber::kOctetString, size).Wrap(ber::Wrapper(0));
}

ber::Frame MessageFrame(ber::Frame content, const SignOptions& options, BytesView signerInfo) {
    // The digest algorithm stands ahead of the content, so that a reader can hash while it reads.
    const Bytes digests = ber::Element(ber::kSet, cms::EncodeAlgorithm(cms::DigestId(options.digest)));
    return content.Wrap(ber::kSequence, ber::ObjectId(cms::kData))
        .Wrap(ber::kSequence, ber::SmallInteger(1) + digests,
              EncodeCertificates(options.embed) + ber::Element(ber::kSet, signerInfo))
        .Wrap(ber::Wrapper(0))
        .Wrap(ber::kSequence, ber::ObjectId(cms::kSignedData));
}

} // namespace

CmsResult TMessageSigner::Sign(Stream& input, Sink& output) {
    errorInfo_.clear();
    if (!signer_.Key())
        return CmsResult::NoCertificate;
    try {
        if (options_.useUndefSize && !options_.detached)
            WriteStreamed(input, output);
        else
            WriteDer(input, output);
        return CmsResult::Ok;
    } catch (const std::exception& error) {
        errorInfo_ = error.what();
        return CmsResult::SigningFailed;
    }
}

void TMessageSigner::WriteStreamed(Stream& input, Sink& output) const {
    // With indefinite lengths the head does not depend on the signature.
    output.Write(MessageFrame(ContentFrame(std::nullopt), options_, {}).Head());
    ber::ChunkSink chunks(output);
    HashSink digest(options_.digest, &chunks);
    cms::CopyContent(input, digest, options_.progress);
    const Bytes signerInfo = EncodeSignerInfo(signer_, options_.digest, digest.Digest());
    // The same frame is built again, now with the signer info, and only its tail is written.
    output.Write(MessageFrame(ContentFrame(std::nullopt), options_, signerInfo).Tail());
}

void TMessageSigner::WriteDer(Stream& input, Sink& output) const {
    const std::int64_t start = input.Position();
    HashSink digest(options_.digest);
    const std::int64_t size = cms::CopyContent(input, digest, options_.progress);
    const ber::Frame frame = MessageFrame(options_.detached ? ber::Frame() : ContentFrame(size), options_,
                                          EncodeSignerInfo(signer_, options_.digest, digest.Digest()));
    output.Write(frame.Head());
    if (!options_.detached) {
        // The second pass needs an input that can seek. A shorter copy would contradict the
        // lengths already written in the head, hence the check of the count.
        input.Seek(start);
        if (CopyStream(input, output, size) != size)
            throw EStreamError("The data changed while it was being signed");
    }
    output.Write(frame.Tail());
}

} // namespace qx5
