/*
 * Encrypts a stream for a list of RSA recipients. Encrypt turns down unusable settings before a
 * byte is written; then Write makes one random content key, encrypts it for each recipient and
 * sends the content through the cipher between the head and the tail of a BER frame. With a
 * definite length, the head states the size of the ciphertext in advance, so the input must not
 * change its size meanwhile.
 */
#include "security/cms/message_encryptor.h"

#include "platform/pki/key_operations.h"
#include "security/cms/cert_identifier.h"
#include "security/cms/cms_syntax.h"

#include <algorithm>

namespace qx5 {
namespace {

/// Ciphers that we still open for old partners, but never choose.
bool IsReadOnly(CipherAlgorithm cipher) {
    return cipher == CipherAlgorithm::Des || cipher == CipherAlgorithm::Rc2 || cipher == CipherAlgorithm::Rc4;
}

Bytes EncodeRecipientInfos(const CertificateList& recipients, const CipherKey& key) {
    Bytes infos;
    // Each entry carries the same content key, encrypted for one certificate. Version 0 goes with
    // recipients named by issuer and serial number.
    for (const Certificate& recipient : recipients)
        infos += ber::Element(ber::kSequence, ber::SmallInteger(0) + CertIdentifier::Encode(recipient) +
                                                  cms::EncodeRsaAlgorithm() +
                                                  ber::Element(ber::kOctetString, EncryptKey(recipient, key.key)));
    return ber::Element(ber::kSet, infos);
}

std::int64_t PaddedSize(std::int64_t size, CipherAlgorithm cipher) {
    const auto block = static_cast<std::int64_t>(CipherBlockSize(cipher));
    // Padding adds between one byte and a whole block: with blocks of 16, 15 bytes become 16, and
    // 16 become 32.
    return (size / block + 1) * block;
}

} // namespace

CmsResult TMessageEncryptor::Encrypt(Stream& input, Sink& output) {
    errorInfo_.clear();
    if (recipients_.empty())
        return CmsResult::NoCertificate;
    if (IsReadOnly(options_.cipher) || !std::ranges::all_of(recipients_, HasRsaKey))
        return CmsResult::UnsupportedAlgorithm;
    try {
        Write(input, output);
        return CmsResult::Ok;
    } catch (const std::exception& error) {
        errorInfo_ = error.what();
        return CmsResult::EncryptionFailed;
    }
}

void TMessageEncryptor::Write(Stream& input, Sink& output) const {
    const CipherKey key = CipherKey::Random(options_.cipher);
    const std::int64_t size = input.Size() - input.Position();
    const Bytes algorithm = cms::EncodeAlgorithm(cms::CipherId(key.algorithm), ber::Element(ber::kOctetString, key.iv));

    ber::Frame frame(ber::Context(0),
                     options_.useUndefSize ? std::nullopt : std::optional(PaddedSize(size, key.algorithm)));
    // Wrapped from the inside out: encrypted content info, enveloped data, the [0] tag, content
    // info.
    frame.Wrap(ber::kSequence, ber::ObjectId(cms::kData) + algorithm)
        .Wrap(ber::kSequence, ber::SmallInteger(0) + EncodeRecipientInfos(recipients_, key))
        .Wrap(ber::Wrapper(0))
        .Wrap(ber::kSequence, ber::ObjectId(cms::kEnvelopedData));

    output.Write(frame.Head());
    ber::ChunkSink chunks(output);
    ContentCipher cipher(ContentCipher::Direction::Encrypt, key, options_.useUndefSize ? chunks : output);
    if (cms::CopyContent(input, cipher, options_.progress) != size)
        throw EStreamError("The data changed while it was being encrypted");
    // The final padded block belongs to the content, so this must come before the tail.
    cipher.Finish();
    output.Write(frame.Tail());
}

} // namespace qx5
