/*
 * Decrypts an enveloped message while reading it once from front to back. Decrypt resets the
 * results and catches exceptions, ReadMessage checks the outer layers, and ReadEnvelopedData
 * obtains the content key from the recipients and streams the content through the cipher. Before a
 * part is read, malformed_ is set to the result that Decrypt returns if a BER error interrupts
 * that part, so these assignments must stay ahead of the reads they describe.
 */
#include "security/cms/message_decryptor.h"

#include "security/cms/recipient_infos.h"

namespace qx5 {
namespace {

/// The effective key bits that an RC2 parameter version stands for (RFC 3370, 5.2).
std::size_t Rc2KeyBits(std::optional<int> version) {
    switch (version.value_or(0)) {
    case 160: return 40;
    case 120: return 64;
    case 58: return 128;
    default: return 0;
    }
}

// The parameters are either a sequence of version and IV or the bare IV, which stands for 32
// effective bits. Version 58 gives 128 bits, so the key must then have 16 bytes.
Bytes Rc2Iv(const Bytes& parameters, std::size_t keySize) try {
    MemoryStream stream(parameters);
    ber::Reader reader(stream);
    const std::size_t keyBits = reader.TryEnter(ber::kSequence) ? Rc2KeyBits(reader.ReadInteger()) : 32;
    if (keyBits != keySize * 8)
        throw Exception("The RC2 parameters do not fit the key");
    return reader.ReadString();
} catch (const ber::EBerError&) {
    // The change of exception type makes Decrypt answer ContentDecryptionFailed instead of the
    // value in malformed_.
    throw Exception("The RC2 parameters are malformed");
}

CipherKey MakeCipherKey(const cms::AlgorithmIdentifier& algorithm, Bytes key) {
    const std::optional<CipherAlgorithm> cipher = cms::FindCipher(algorithm.id);
    if (!cipher)
        throw Exception("Unknown cipher " + algorithm.id);
    const Bytes& parameters = algorithm.parameters;
    // The IV is the tail of the encoded parameters: for AES, 18 bytes (tag, length and 16 bytes of
    // IV) leave the last 16. The minimum keeps the subtraction below from wrapping around when the
    // parameters are shorter than a block.
    const std::size_t ivSize = std::min(CipherBlockSize(*cipher), parameters.size());
    Bytes iv =
        cipher == CipherAlgorithm::Rc2 ? Rc2Iv(parameters, key.size()) : parameters.substr(parameters.size() - ivSize);
    return {*cipher, std::move(key), std::move(iv)};
}

} // namespace

CmsResult TMessageDecryptor::Decrypt(Stream& input, Sink& output) {
    used_.reset();
    recipientIds_.clear();
    errorInfo_.clear();
    try {
        ber::Reader reader(input);
        return ReadMessage(reader, output);
    } catch (const ber::EBerError& error) {
        errorInfo_ = error.what();
        return malformed_;
    } catch (const std::exception& error) {
        errorInfo_ = error.what();
        return CmsResult::ContentDecryptionFailed;
    }
}

bool TMessageDecryptor::IsEnvelopedData(Stream& input) {
    const std::int64_t start = input.Position();
    bool enveloped = false;
    try {
        ber::Reader reader(input);
        reader.Enter(ber::kSequence);
        enveloped = reader.ReadObjectId() == cms::kEnvelopedData;
    } catch (const std::exception&) {
        // Not even a content type: certainly not encrypted.
    }
    // This stands outside the try block, so the position is also restored after a failed parse.
    input.Seek(start);
    return enveloped;
}

CmsResult TMessageDecryptor::ReadMessage(ber::Reader& reader, Sink& output) {
    malformed_ = CmsResult::InvalidContentInfo;
    reader.Enter(ber::kSequence);
    if (reader.ReadObjectId() != cms::kEnvelopedData)
        return CmsResult::UnknownDataType;
    reader.EnterAny();

    malformed_ = CmsResult::InvalidEnvelopedData;
    reader.Enter(ber::kSequence);
    const std::optional<int> version = reader.ReadInteger();
    // An empty optional differs from both numbers, so a version without a value is refused here
    // too.
    if (version != 0 && version != 2)
        return CmsResult::InvalidEnvelopedDataVersion;
    reader.SkipIf(ber::Wrapper(0)); // the originator's certificates, which key transport does not need
    return ReadEnvelopedData(reader, output);
}

CmsResult TMessageDecryptor::ReadEnvelopedData(ber::Reader& reader, Sink& output) {
    malformed_ = CmsResult::InvalidRecipientInfos;
    const cms::RecipientInfos recipients = cms::RecipientInfos::Read(reader);
    // Stored before a key is sought, so the ids are available even if no own certificate fits.
    recipientIds_ = recipients.Ids();

    malformed_ = CmsResult::InvalidEnvelopedData;
    reader.Enter(ber::kSequence);
    malformed_ = CmsResult::InvalidEnvelopedDataContent;
    reader.ReadObjectId();
    const cms::AlgorithmIdentifier algorithm = cms::ReadAlgorithm(reader);
    const bool primitive = reader.Peek() == ber::Context(0);
    ber::StringSource content(reader, ber::Context(0));
    if (primitive && content.AtEnd())
        return CmsResult::InvalidEnvelopedDataContent;

    cms::RecipientInfos::Opened opened = recipients.Open(storage_);
    if (opened.result != CmsResult::Ok)
        return opened.result;
    CipherKey key = MakeCipherKey(algorithm, std::move(opened.key));
    cipher_ = key.algorithm;
    ContentCipher cipher(ContentCipher::Direction::Decrypt, key, output);
    cms::CopyContent(
        content, cipher, progress_, [&] { return reader.Position(); }, reader.InputSize());
    reader.Leave();

    malformed_ = CmsResult::InvalidEnvelopedData;
    if (!reader.AtEnd() && reader.Peek() != ber::Wrapper(1))
        return CmsResult::InvalidEnvelopedData;
    reader.LeaveAll();
    // The cipher is finished after the rest of the structure was read, so damage there is reported
    // as malformed data first. used_ is set last and thus stays empty after a failure.
    cipher.Finish();
    used_ = opened.certificate;
    return CmsResult::Ok;
}

} // namespace qx5
